#include "survey/survey_file.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "platform/stop_signals.h"

namespace fennowort {

std::string formatRecord(const SeedRecord& r)
{
    // The text of printf's "%u,%llu,...,%016llx,...\n" for these fields,
    // written by std::to_chars, which gives the same digits (a minus sign
    // included) without parsing a format for every line.
    char line[MAX_LINE];
    char* at = line;
    char* const end = line + sizeof line;
    const auto number = [&](auto value, char after) {
        at = std::to_chars(at, end - 1, value).ptr;  // a line fits (MAX_LINE): the room is never short
        *at++ = after;
    };
    number(r.seed, ',');
    number(r.ticks, ',');
    number(r.restarts, ',');
    number(r.run, ',');
    number(r.births, ',');
    number(r.cells, ',');
    number(r.width, ',');
    number(r.height, ',');
    // The hash in 16 hexadecimal digits, leading zeros kept.
    for (int shift = 60; shift >= 0; shift -= 4) *at++ = "0123456789abcdef"[(r.hash >> shift) & 0xF];
    *at++ = ',';
    number(r.colours, ',');
    number(r.symmetry, ',');
    number(r.half, ',');
    number(r.lz, '\n');
    return std::string(line, static_cast<size_t>(at - line));
}

namespace {

// Parses one field of `line` from `at` up to the next comma (or the end) in
// `base`; moves `at` past the comma.
template <typename Number>
bool field(std::string_view line, size_t& at, Number& value, int base = 10)
{
    if (at > line.size()) return false;
    const char* begin = line.data() + at;
    const char* end = line.data() + line.size();
    const auto [stop, error] = std::from_chars(begin, end, value, base);
    if (error != std::errc{} || stop == begin) return false;
    at = static_cast<size_t>(stop - line.data());
    if (at < line.size()) {
        if (line[at] != ',') return false;
        ++at;
    } else {
        at = line.size() + 1;  // the last field: nothing may follow
    }
    return true;
}

}  // namespace

std::optional<SeedRecord> parseRecord(std::string_view line)
{
    if (line.size() >= MAX_LINE) return std::nullopt;
    SeedRecord r;
    size_t at = 0;
    const bool parsed = field(line, at, r.seed) && field(line, at, r.ticks) && field(line, at, r.restarts) &&
                        field(line, at, r.run) && field(line, at, r.births) && field(line, at, r.cells) &&
                        field(line, at, r.width) && field(line, at, r.height) && field(line, at, r.hash, 16) &&
                        field(line, at, r.colours) && field(line, at, r.symmetry) && field(line, at, r.half) &&
                        field(line, at, r.lz) && at == line.size() + 1;
    if (!parsed) return std::nullopt;
    // Only the one spelling: no leading zeros or plus signs, a 16-digit hash.
    const std::string again = formatRecord(r);
    if (std::string_view(again).substr(0, again.size() - 1) != line) return std::nullopt;
    return r;
}

std::string impossibility(const SeedRecord& r)
{
    const std::string box = std::to_string(r.width) + " x " + std::to_string(r.height);
    if (r.births < 0 || r.cells != static_cast<uint64_t>(r.births) + 1)
        return "cells " + std::to_string(r.cells) + " is not births + 1 (" + std::to_string(r.births) + " + 1)";
    if (r.restarts > r.ticks / 3)
        return std::to_string(r.restarts) + " restarts do not fit in " + std::to_string(r.ticks) +
               " ticks (each ends a run of 3)";
    if (static_cast<uint32_t>(r.run) != static_cast<uint32_t>(r.ticks - 3 * r.restarts))
        return "run " + std::to_string(r.run) + " is not the ticks left after " + std::to_string(r.restarts) +
               " restarts of 3 ticks (" + std::to_string(r.ticks - 3 * r.restarts) + ")";
    if (r.width < 1 || r.width > 201 || r.height < 1 || r.height > 201)
        return "a colony's box is 1 to 201 squares each way, not " + box;
    if (r.cells > uint64_t{r.width} * r.height) return std::to_string(r.cells) + " cells do not fit in a " + box + " box";
    if (r.colours < 1 || r.colours > r.cells)
        return std::to_string(r.colours) + " colours for " + std::to_string(r.cells) + " cells";
    if (r.symmetry > 1000 || (r.cells == 1 && r.symmetry != 1000))
        return "symmetry " + std::to_string(r.symmetry) + " for " + std::to_string(r.cells) +
               (r.cells == 1 ? " cell (a lone cell is 1000)" : " cells (0 to 1000)");
    if (r.half < 0 || (r.run >= 0 && r.half > r.run))
        return "half " + std::to_string(r.half) + " is not a tick of a run of " + std::to_string(r.run);
    if (r.lz < 1 || r.lz > uint64_t{r.width} * r.height)
        return "lz " + std::to_string(r.lz) + " phrases for a " + box + " box (1 to one a square)";
    return {};
}

bool SurveyReader::fail(std::string what)
{
    if (error_.empty()) error_ = "line " + std::to_string(lineNumber_) + ": " + what;
    return false;
}

bool SurveyReader::takeLine(std::string_view line)
{
    ++lineNumber_;
    if (!headerSeen_) {
        for (const OlderHeader& older : OLDER_SURVEY_HEADERS)
            if (std::string(line) + '\n' == older.header)
                return fail("the columns of an older fennowort-sim, without " + std::string(older.lacking) +
                            " (run the survey again)");
        if (std::string(line) + '\n' != SURVEY_HEADER)
            return fail("not the header of a survey (" + std::string(SURVEY_HEADER.substr(0, SURVEY_HEADER.size() - 1)) + ")");
        headerSeen_ = true;
        wholeBytes_ += line.size() + 1;
        return true;
    }
    const std::optional<SeedRecord> record = parseRecord(line);
    if (!record) return fail("not a survey line");
    if (const std::string why = impossibility(*record); !why.empty())
        return fail("seed " + std::to_string(record->seed) + " cannot be: " + why);
    if (ticks_ && record->ticks != *ticks_)
        return fail("seed " + std::to_string(record->seed) + " ran " + std::to_string(record->ticks) +
                    " ticks, the lines before it " + std::to_string(*ticks_));
    if (last_ && static_cast<uint64_t>(record->seed) != static_cast<uint64_t>(*last_) + 1)
        return fail("seed " + std::to_string(record->seed) + " follows seed " + std::to_string(*last_) +
                    "; the seeds of a survey go up one by one");
    if (!first_) first_ = record->seed;
    last_ = record->seed;
    ticks_ = record->ticks;
    ++records_;
    wholeBytes_ += line.size() + 1;
    if (onRecord) onRecord(*record, std::string_view(line.data(), line.size() + 1));
    return true;
}

bool SurveyReader::feed(std::string_view bytes)
{
    if (!error_.empty()) return false;
    while (!bytes.empty()) {
        const size_t end = bytes.find('\n');
        const size_t take = end == std::string_view::npos ? bytes.size() : end;
        if (pending_.size() + take >= MAX_LINE) {
            ++lineNumber_;
            return fail("longer than any survey line");
        }
        if (end == std::string_view::npos) {
            pending_.append(bytes);
            return true;
        }
        bool good;
        if (pending_.empty()) {
            // The line with its '\n' lies within `bytes`, as onRecord wants it.
            good = takeLine(bytes.substr(0, end));
        } else {
            pending_.append(bytes.substr(0, end + 1));
            const std::string line = std::move(pending_);
            pending_.clear();
            good = takeLine(std::string_view(line).substr(0, line.size() - 1));
        }
        if (!good) return false;
        bytes.remove_prefix(end + 1);
    }
    return true;
}

bool SurveyReader::tornLineIsPlausible() const
{
    if (!headerSeen_) return SURVEY_HEADER.starts_with(pending_);
    for (const char c : pending_)
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || c == ',' || c == '-')) return false;
    return true;
}

bool SurveyReader::finish()
{
    if (!error_.empty()) return false;
    if (pending_.empty()) return true;
    ++lineNumber_;
    if (!tornLineIsPlausible()) return fail(headerSeen_ ? "not a survey line" : "not the header of a survey");
    torn_ = true;
    return true;
}

bool LineSink::write(std::string_view bytes)
{
    if (!error_.empty()) return false;
    size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t wrote = ::write(fd_, bytes.data() + done, bytes.size() - done);
        if (wrote < 0 && errno == EINTR) continue;
        if (wrote <= 0) {
            error_ = std::string("cannot write ") + name_ + ": " + (wrote < 0 ? std::strerror(errno) : "no room");
            if (isFile_ && done > 0 && ::ftruncate(fd_, static_cast<off_t>(size_)) == 0) {
                // Cut back to the last whole line.
                ::lseek(fd_, 0, SEEK_END);
            }
            return false;
        }
        done += static_cast<size_t>(wrote);
    }
    size_ += bytes.size();
    return true;
}

bool LineSink::sync()
{
    if (!isFile_ || !error_.empty()) return error_.empty();
    if (::fdatasync(fd_) != 0) error_ = "cannot write " + name_ + ": " + std::strerror(errno);
    return error_.empty();
}

// ---------------------------------------------------------------------------
// Reading a survey file that --resume, --merge or --report was given.

const char* fileKindOf(mode_t mode)
{
    if (S_ISFIFO(mode)) return "a pipe or FIFO";
    if (S_ISCHR(mode)) return "a character device";
    if (S_ISBLK(mode)) return "a block device";
    if (S_ISDIR(mode)) return "a folder";
    if (S_ISSOCK(mode)) return "a socket";
    return "not a regular file";
}

int unnamedFile(std::string& error)
{
    const char* tmpdir = std::getenv("TMPDIR");
    const std::string folder = tmpdir != nullptr && *tmpdir != '\0' ? tmpdir : "/tmp";
    int fd = ::open(folder.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
    if (fd < 0) {
        // A file system without O_TMPFILE: a named file, unlinked at once.
        std::string name = folder + "/fennowort-sim.XXXXXX";
        fd = ::mkostemp(name.data(), O_CLOEXEC);
        if (fd >= 0) ::unlink(name.c_str());
    }
    if (fd < 0) error = "cannot make a temporary file in " + folder + ": " + std::strerror(errno);
    return fd;
}

namespace {

// Writes all of `bytes` to `fd`; false with errno set when it cannot.
bool writeAll(int fd, std::string_view bytes)
{
    while (!bytes.empty()) {
        const ssize_t wrote = ::write(fd, bytes.data(), bytes.size());
        if (wrote < 0 && errno == EINTR) continue;
        if (wrote <= 0) {
            if (wrote == 0) errno = ENOSPC;
            return false;
        }
        bytes.remove_prefix(static_cast<size_t>(wrote));
    }
    return true;
}

}  // namespace

bool readSurveyFile(int fd, const std::string& name, SurveyReader& reader, std::string& error,
                    const std::function<void(std::string_view)>& onBytes, int copy)
{
    std::vector<char> buffer(1 << 16);
    for (;;) {
        if (stopSignalCaught() != 0) return false;
        const ssize_t got = ::read(fd, buffer.data(), buffer.size());
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) {
            error = "cannot read " + name + ": " + std::strerror(errno);
            return false;
        }
        if (got == 0) break;
        const std::string_view bytes(buffer.data(), static_cast<size_t>(got));
        if (copy >= 0 && !writeAll(copy, bytes)) {
            error = "cannot copy " + name + " to a temporary file: " + std::strerror(errno);
            return false;
        }
        if (onBytes) onBytes(bytes);
        if (!reader.feed(bytes)) break;
    }
    if (!reader.finish()) {
        error = name + ": " + reader.error();
        return false;
    }
    return true;
}


FileSummary summaryOf(const std::string& name, const SurveyReader& reader)
{
    return {name, reader.firstSeed(), reader.lastSeed(), reader.ticks(), reader.records(), reader.wholeBytes(), reader.torn()};
}

bool lockSurveyFile(int fd) { return ::flock(fd, LOCK_EX | LOCK_NB) == 0; }

}  // namespace fennowort
