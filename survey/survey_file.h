// The survey's CSV: one line per seed, the reader that --resume and --merge
// use on files they did not write, and the sink that writes lines whole.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace fennowort {

/// What a survey records about one seed's run of `ticks` ticks from start-up.
struct SeedRecord {
    uint32_t seed = 0;
    uint64_t ticks = 0;     // ticks run in all
    uint64_t restarts = 0;  // runs ended by the stall check
    int32_t run = 0;        // tickCount at the end: ticks of the current run
    int32_t births = 0;     // birthCount at the end
    uint64_t cells = 0;
    uint32_t width = 0;  // the colony's bounding box, in squares
    uint32_t height = 0;
    uint64_t hash = 0;  // stateHash (fennowort/state.h)
    uint32_t colours = 0;  // different colours of the cells as drawn (countDrawnColours)
    uint32_t symmetry = 0;  // the shape's best symmetry, 0 to 1000 (measures/measures.h)
    int32_t half = 0;       // the first tick of the final run with half its cells (GrowthLog::half)
    uint32_t lz = 0;        // phrases of the shape's LZ78 parse (lzPhrases)

    bool operator==(const SeedRecord&) const = default;
};

/// The header line, '\n' included.
inline constexpr std::string_view SURVEY_HEADER =
    "seed,ticks,restarts,run,births,cells,width,height,hash,colours,symmetry,half,lz\n";

/// The headers of the surveys of earlier versions, with the columns they
/// lacked: --resume, --merge and --report name them rather than call them no
/// survey.
struct OlderHeader {
    std::string_view header;
    std::string_view lacking;
};
inline constexpr OlderHeader OLDER_SURVEY_HEADERS[] = {
    {"seed,ticks,restarts,run,births,cells,width,height,hash\n", "colours, symmetry, half and lz"},
    {"seed,ticks,restarts,run,births,cells,width,height,hash,colours\n", "symmetry, half and lz"},
};

/// Longer lines are not survey lines: the longest a record can print is 192
/// bytes with its '\n'.
inline constexpr size_t MAX_LINE = 200;

/// One line, '\n' included: the numbers in decimal, the hash as 16 lowercase
/// hex digits (the colours after it).
std::string formatRecord(const SeedRecord& record);

/// The record of one line (without its '\n') exactly as formatRecord prints
/// it; nullopt for anything else, other spellings of the same numbers too, so
/// that a file read back and written again keeps its bytes.
std::optional<SeedRecord> parseRecord(std::string_view line);

/// Why no run can give `record`, or "" when one can. Every run keeps these:
/// the colony is the seed cell and the children placed since the last
/// restart, so cells = births + 1; every restart ends a run of exactly three
/// ticks that placed no child, so ticks = 3 x restarts + the ticks of the
/// current run, whose low 32 bits `run` holds (tickCount wraps); no cell lies
/// more than 100 squares from the seed either way, so the box is 1 to 201
/// squares wide and high, and it holds every cell; the cells have 1 to
/// cells different colours.
std::string impossibility(const SeedRecord& record);

/// Reads a survey file fed in pieces of any size, holding at most one line at
/// a time. A good file is the header, then whole lines of consecutive seeds
/// and one tick count, each a record some run can give (impossibility), then
/// at most one torn last line: the start of a line (or of the header) that a
/// crash cut short. Anything else is an error, named with its line number.
class SurveyReader {
public:
    /// Called for every whole record, in order, with its line ('\n' included).
    std::function<void(const SeedRecord&, std::string_view line)> onRecord;

    /// Takes the next bytes; false once the file is known to be bad.
    bool feed(std::string_view bytes);
    /// After the last bytes; false when the file is bad.
    bool finish();

    const std::string& error() const { return error_; }
    uint64_t records() const { return records_; }
    std::optional<uint32_t> firstSeed() const { return first_; }
    std::optional<uint32_t> lastSeed() const { return last_; }
    std::optional<uint64_t> ticks() const { return ticks_; }
    /// The bytes of the header and the whole lines: the file less its torn end.
    uint64_t wholeBytes() const { return wholeBytes_; }
    /// Whether the file ends in a torn line (or holds only part of the header).
    bool torn() const { return torn_; }
    /// Whether the whole header was read.
    bool headerSeen() const { return headerSeen_; }

private:
    bool fail(std::string what);
    bool takeLine(std::string_view line);
    bool tornLineIsPlausible() const;

    std::string pending_;
    std::string error_;
    uint64_t lineNumber_ = 0;
    uint64_t records_ = 0;
    bool headerSeen_ = false;
    std::optional<uint32_t> first_;
    std::optional<uint32_t> last_;
    std::optional<uint64_t> ticks_;
    uint64_t wholeBytes_ = 0;
    bool torn_ = false;
};

/// Where a survey's lines go: a file descriptor written with write(2) in
/// whole lines. After a failed write a file is cut back to its last whole
/// line, so that it holds only whole lines even then (if that fails too, the
/// torn end is what --resume drops).
class LineSink {
public:
    /// `size`: the bytes the file holds already (its whole lines).
    LineSink(int fd, std::string name, bool isFile, uint64_t size)
        : fd_(fd), name_(std::move(name)), isFile_(isFile), size_(size)
    {
    }

    /// Writes all of `bytes`; false, with error() set, when it cannot.
    bool write(std::string_view bytes);
    /// Flushes a file to the disk; false, with error() set, when it cannot.
    bool sync();
    /// "cannot write NAME: why", or "".
    const std::string& error() const { return error_; }

private:
    int fd_;
    std::string name_;
    bool isFile_;
    uint64_t size_;
    std::string error_;
};

/// What reading one survey file found.
struct FileSummary {
    std::string name;
    std::optional<uint32_t> first;
    std::optional<uint32_t> last;
    std::optional<uint64_t> ticks;
    uint64_t records = 0;
    uint64_t wholeBytes = 0;
    bool torn = false;
    int copy = -1;  // a pipe's bytes, read once into a file of no name; -1 for a regular file
};

FileSummary summaryOf(const std::string& name, const SurveyReader& reader);

/// What a file of `mode` that is not a regular one is ("a pipe or FIFO", "a
/// folder", ...), for the messages that refuse it.
const char* fileKindOf(mode_t mode);

/// A file of no name in $TMPDIR (or /tmp), open for reading and writing: it
/// goes when it is closed, however the process ends. -1, with `error` set,
/// when none can be made.
int unnamedFile(std::string& error);

/// Reads the whole file `fd` through `reader`, handing every piece read to
/// `onBytes` when set and writing it into `copy` unless that is -1; an error
/// names the file as `name`. Gives up, with an empty error, once a caught
/// signal (stopSignalCaught) asks it to.
bool readSurveyFile(int fd, const std::string& name, SurveyReader& reader, std::string& error,
                    const std::function<void(std::string_view)>& onBytes = {}, int copy = -1);

/// Takes the survey file's lock (flock, exclusive, not waiting): false when
/// another survey is writing it. Requeued Slurm tasks rely on the refusal.
bool lockSurveyFile(int fd);

}  // namespace fennowort
