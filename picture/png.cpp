#include "picture/png.h"

#include <libdeflate.h>
#include <png.h>
#include <zlib.h>

#include <cstring>
#include <memory>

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
bool encode(png_structp png, png_infop info, const Picture& picture, const PngSettings& settings,
            const std::vector<png_text>& texts)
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
    if (!texts.empty()) png_set_text(png, info, texts.data(), static_cast<int>(texts.size()));
    png_write_info(png, info);
    const std::size_t rowBytes = static_cast<std::size_t>(picture.width) * 3;
    for (int y = 0; y < picture.height; ++y)
        png_write_row(png, picture.rgb.data() + rowBytes * static_cast<std::size_t>(y));
    png_write_end(png, info);
    return true;
}

void appendU32(std::vector<uint8_t>& out, uint32_t value)
{
    for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<uint8_t>(value >> shift));
}

// Appends one chunk: length, type, data, and the CRC of type and data.
void appendChunk(std::vector<uint8_t>& out, const char (&type)[5], const uint8_t* data, size_t length)
{
    appendU32(out, static_cast<uint32_t>(length));
    const size_t start = out.size();
    out.insert(out.end(), type, type + 4);
    out.insert(out.end(), data, data + length);
    appendU32(out, static_cast<uint32_t>(libdeflate_crc32(0, out.data() + start, length + 4)));
}

bool isAscii(const std::string& text)
{
    for (const char c : text)
        if (static_cast<unsigned char>(c) >= 0x80) return false;
    return true;
}

// "" when `t` can be written as the header of png.h says, else why not.
std::string textProblem(const PngText& t)
{
    const std::string& k = t.keyword;
    bool printable = !k.empty() && k.size() <= 79 && k.front() != ' ' && k.back() != ' ' &&
                     k.find("  ") == std::string::npos;
    for (const char c : k) printable = printable && c >= ' ' && c <= '~';
    if (!printable) return "the keyword '" + k + "' is not 1 to 79 printable characters, single-spaced";
    if (t.text.find('\0') != std::string::npos) return "the text of " + k + " holds a NUL";
    return "";
}

// The chunks of the texts, tEXt (keyword, NUL, text) or iTXt (keyword, NUL,
// not compressed, no method, no language tag, no translated keyword, text).
void appendTexts(std::vector<uint8_t>& out, const std::vector<PngText>& texts)
{
    std::vector<uint8_t> data;
    for (const PngText& t : texts) {
        const bool latin1 = isAscii(t.text);
        data.assign(t.keyword.begin(), t.keyword.end());
        data.push_back(0);
        if (!latin1) data.insert(data.end(), {0, 0, 0, 0});
        data.insert(data.end(), t.text.begin(), t.text.end());
        appendChunk(out, latin1 ? "tEXt" : "iTXt", data.data(), data.size());
    }
}

struct CompressorDeleter {
    void operator()(libdeflate_compressor* compressor) const { libdeflate_free_compressor(compressor); }
};

// The file libpng writes with no filter: the signature, IHDR, the rows (each
// after its filter byte 0) as one zlib stream in one IDAT chunk, and IEND.
Outcome encodeWithLibdeflate(const Picture& picture, std::vector<uint8_t>& out, int level,
                             const std::vector<PngText>& texts)
{
    // Each thread keeps its compressor and buffers for its next picture.
    thread_local std::unique_ptr<libdeflate_compressor, CompressorDeleter> compressor;
    thread_local int compressorLevel = -1;
    thread_local std::vector<uint8_t> rows;
    thread_local std::vector<uint8_t> deflated;
    if (!compressor || compressorLevel != level) {
        compressor.reset(libdeflate_alloc_compressor(level));
        compressorLevel = level;
        if (!compressor) return failure("PNG encoding failed: libdeflate has no level " + std::to_string(level));
    }
    const std::size_t rowBytes = static_cast<std::size_t>(picture.width) * 3;
    rows.resize((rowBytes + 1) * static_cast<std::size_t>(picture.height));
    for (int y = 0; y < picture.height; ++y) {
        uint8_t* row = rows.data() + (rowBytes + 1) * static_cast<std::size_t>(y);
        row[0] = 0;
        std::memcpy(row + 1, picture.rgb.data() + rowBytes * static_cast<std::size_t>(y), rowBytes);
    }
    deflated.resize(libdeflate_zlib_compress_bound(compressor.get(), rows.size()));
    const size_t length =
        libdeflate_zlib_compress(compressor.get(), rows.data(), rows.size(), deflated.data(), deflated.size());
    if (length == 0) return failure("PNG encoding failed: libdeflate could not compress the rows");

    static const uint8_t signature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
    out.assign(signature, signature + 8);
    std::vector<uint8_t> header;
    appendU32(header, static_cast<uint32_t>(picture.width));
    appendU32(header, static_cast<uint32_t>(picture.height));
    header.insert(header.end(), {8, 2, 0, 0, 0});  // 8 bits, RGB, deflate, adaptive filtering, not interlaced
    appendChunk(out, "IHDR", header.data(), header.size());
    appendTexts(out, texts);
    appendChunk(out, "IDAT", deflated.data(), length);
    appendChunk(out, "IEND", nullptr, 0);
    return std::nullopt;
}

}  // namespace

Outcome encodePng(const Picture& picture, std::vector<uint8_t>& out, const PngSettings& settings,
                  const std::vector<PngText>& texts)
{
    for (const PngText& t : texts) {
        if (std::string problem = textProblem(t); !problem.empty()) {
            out.clear();
            return failure("PNG encoding failed: " + problem);
        }
    }
    if (settings.deflater == PngSettings::Deflater::Libdeflate && settings.filter == PngSettings::Filter::None)
        return encodeWithLibdeflate(picture, out, settings.level, texts);
    out.clear();
    Sink sink{&out, {}};
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, &sink, onError, onWarning);
    if (png == nullptr) return failure("libpng could not start");
    png_infop info = png_create_info_struct(png);
    if (info == nullptr) {
        png_destroy_write_struct(&png, nullptr);
        return failure("libpng could not start");
    }
    png_set_write_fn(png, &sink, writeData, flushData);
    // libpng's records point into `texts`, which outlives the encoding.
    std::vector<png_text> records(texts.size());
    for (size_t i = 0; i < texts.size(); ++i) {
        png_text& r = records[i];
        r.compression = isAscii(texts[i].text) ? PNG_TEXT_COMPRESSION_NONE : PNG_ITXT_COMPRESSION_NONE;
        r.key = const_cast<char*>(texts[i].keyword.c_str());
        r.text = const_cast<char*>(texts[i].text.c_str());
        r.text_length = texts[i].text.size();
        r.itxt_length = texts[i].text.size();
    }
    const bool done = encode(png, info, picture, settings, records);
    png_destroy_write_struct(&png, &info);
    if (done) return std::nullopt;
    out.clear();
    return failure(std::string("PNG encoding failed: ") + sink.message);
}

}  // namespace fennowort
