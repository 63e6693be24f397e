#include "picture/png.h"

#include <png.h>
#include <zlib.h>

#include <cstring>

namespace fennowort {

namespace {

struct Sink {
    std::vector<uint8_t>* out;
    char message[256];
};

// Running out of memory ends the process: noexcept turns a failed append into
// std::terminate instead of an exception thrown through libpng's C frames.
void writeData(png_structp png, png_bytep data, size_t length) noexcept
{
    auto* sink = static_cast<Sink*>(png_get_io_ptr(png));
    sink->out->insert(sink->out->end(), data, data + length);
}

void flushData(png_structp) noexcept {}

[[noreturn]] void onError(png_structp png, png_const_charp message)
{
    auto* sink = static_cast<Sink*>(png_get_error_ptr(png));
    std::strncpy(sink->message, message, sizeof sink->message - 1);
    sink->message[sizeof sink->message - 1] = '\0';
    png_longjmp(png, 1);
}

void onWarning(png_structp, png_const_charp) {}

int filterOf(PngSettings::Filter filter)
{
    switch (filter) {
    case PngSettings::Filter::None: return PNG_FILTER_NONE;
    case PngSettings::Filter::Sub: return PNG_FILTER_SUB;
    case PngSettings::Filter::Up: return PNG_FILTER_UP;
    case PngSettings::Filter::Paeth: return PNG_FILTER_PAETH;
    case PngSettings::Filter::Adaptive: return PNG_ALL_FILTERS;
    }
    return PNG_FILTER_SUB;
}

// Everything between setjmp and a possible longjmp is plain C data, so the
// jump skips no destructor.
bool encode(png_structp png, png_infop info, const Picture& picture, const PngSettings& settings)
{
    if (setjmp(png_jmpbuf(png))) return false;
    png_set_write_fn(png, png_get_io_ptr(png), writeData, flushData);
    png_set_IHDR(png, info, static_cast<png_uint_32>(picture.width), static_cast<png_uint_32>(picture.height), 8,
                 PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_set_filter(png, PNG_FILTER_TYPE_BASE, filterOf(settings.filter));
    png_set_compression_level(png, settings.level);
    png_set_compression_strategy(png, settings.rle ? Z_RLE : Z_DEFAULT_STRATEGY);
    // Larger IDAT chunks: fewer chunk headers and checksums to write.
    png_set_compression_buffer_size(png, 1 << 20);
    png_write_info(png, info);
    const std::size_t rowBytes = static_cast<std::size_t>(picture.width) * 3;
    for (int y = 0; y < picture.height; ++y)
        png_write_row(png, picture.rgb.data() + rowBytes * static_cast<std::size_t>(y));
    png_write_end(png, info);
    return true;
}

}  // namespace

bool encodePng(const Picture& picture, std::vector<uint8_t>& out, std::string& error, const PngSettings& settings)
{
    out.clear();
    Sink sink{&out, {}};
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, &sink, onError, onWarning);
    if (png == nullptr) {
        error = "libpng could not start";
        return false;
    }
    png_infop info = png_create_info_struct(png);
    if (info == nullptr) {
        png_destroy_write_struct(&png, nullptr);
        error = "libpng could not start";
        return false;
    }
    png_set_write_fn(png, &sink, writeData, flushData);
    const bool done = encode(png, info, picture, settings);
    png_destroy_write_struct(&png, &info);
    if (!done) {
        out.clear();
        error = std::string("PNG encoding failed: ") + sink.message;
    }
    return done;
}

}  // namespace fennowort
