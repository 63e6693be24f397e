#include "fennowort/state.h"

// The whole of xxHash compiled into this file: the core needs the header
// alone, not the library.
#define XXH_INLINE_ALL
#include <xxhash.h>

#include <bit>
#include <cstring>
#include <cstdio>

#include "detail/float_mode.h"

namespace fennowort {

namespace {

class DumpText {
public:
    std::string text;

    void genome(size_t) {}
    void rule(size_t index, const Rule& rule)
    {
        print("rule %zu action %d direction %d stateIndex %d op %d amount", index, codeOf(rule.action), rule.direction,
              rule.stateIndex, codeOf(rule.op));
        number(rule.amount);
        text += " childDelta";
        for (const float delta : rule.childDelta) number(delta);
        text += " conditions";
        for (const Condition& condition : rule.conditions)
            print(" %d:%d:%d", condition.slotA, condition.slotB, codeOf(condition.kind));
        text += '\n';
    }
    void colony(size_t cells) { text.reserve(text.size() + cells * 120); }
    void cell(const Cell& cell)
    {
        print("cell %d %d %d %d", cell.x, cell.y, cell.generationsLeft, cell.hasDivided ? 1 : 0);
        for (const float value : cell.state) number(value);
        text += '\n';
    }

private:
    template <typename... Args>
    void print(const char* format, Args... args)
    {
        char buffer[128];
        const int length = std::snprintf(buffer, sizeof buffer, format, args...);
        text.append(buffer, static_cast<size_t>(length));
    }
    void number(float value) { print(" %.9g", static_cast<double>(value)); }
};

// Streams the little-endian bytes into XXH64 through a small buffer; the
// hash equals XXH64 of all the bytes at once.
class HashBytes {
public:
    HashBytes() { XXH64_reset(&state_, 0); }

    void genome(size_t rules) { u32(static_cast<uint32_t>(rules)); }
    void rule(size_t, const Rule& rule)
    {
        u32(static_cast<uint32_t>(rule.conditions.size()));
        for (const Condition& condition : rule.conditions) {
            i32(condition.slotA);
            i32(condition.slotB);
            i32(codeOf(condition.kind));
        }
        i32(codeOf(rule.action));
        i32(rule.direction);
        for (const float delta : rule.childDelta) f32(delta);
        i32(rule.stateIndex);
        i32(codeOf(rule.op));
        f32(rule.amount);
    }
    void colony(size_t cells) { u32(static_cast<uint32_t>(cells)); }
    void cell(const Cell& cell)
    {
        // Where the cell's 37 bytes fit, on a little-endian host, they are
        // copied in four moves: the same bytes as the steps below.
        constexpr size_t CELL_BYTES = 3 * 4 + 1 + STATE_SIZE * 4;
        if (std::endian::native == std::endian::little && sizeof buffer_ - used_ >= CELL_BYTES) {
            uint8_t* const out = buffer_ + used_;
            std::memcpy(out, &cell.x, 4);
            std::memcpy(out + 4, &cell.y, 4);
            std::memcpy(out + 8, &cell.generationsLeft, 4);
            out[12] = cell.hasDivided ? 1 : 0;
            std::memcpy(out + 13, cell.state.data(), STATE_SIZE * 4);
            used_ += CELL_BYTES;
            return;
        }
        i32(cell.x);
        i32(cell.y);
        i32(cell.generationsLeft);
        u8(cell.hasDivided ? 1 : 0);
        for (const float value : cell.state) f32(value);
    }

    uint64_t hash()
    {
        flush();
        return XXH64_digest(&state_);
    }

private:
    void u8(uint8_t value)
    {
        if (used_ == sizeof buffer_) flush();
        buffer_[used_++] = value;
    }
    void u32(uint32_t value)
    {
        if (sizeof buffer_ - used_ < 4) flush();
        if constexpr (std::endian::native != std::endian::little) value = byteswap(value);
        std::memcpy(buffer_ + used_, &value, 4);
        used_ += 4;
    }
    static uint32_t byteswap(uint32_t v)
    {
        return (v >> 24) | ((v >> 8) & 0xFF00u) | ((v << 8) & 0xFF0000u) | (v << 24);
    }
    void i32(int32_t value) { u32(static_cast<uint32_t>(value)); }
    void f32(float value) { u32(std::bit_cast<uint32_t>(value)); }
    // Not inlined: once every 4096 bytes, and GCC's 32-bit build, seeing
    // the buffer's offsets inlined into XXH64_update, warns of overlaps that
    // cannot happen.
    [[gnu::noinline]] void flush()
    {
        XXH64_update(&state_, buffer_, used_);
        used_ = 0;
    }

    XXH64_state_t state_;
    uint8_t buffer_[4096];
    size_t used_ = 0;
};

}  // namespace

std::string dumpText(const World& w)
{
    // glibc prints a float in the current rounding mode, and with
    // denormals-are-zero a subnormal widens to 0: the text is the default
    // mode's, whatever the host's.
    const detail::IeeeDefaultLibraryMode mode;
    DumpText dump;
    walkState(w, dump);
    return std::move(dump.text);
}

uint64_t stateHash(const World& w)
{
    HashBytes bytes;
    walkState(w, bytes);
    return bytes.hash();
}

}  // namespace fennowort
