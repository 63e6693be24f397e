// Fuzz target: the reader of the survey files that --resume and --merge are
// given, which are outside input.
//
// The first byte chooses the size of the pieces the rest is fed in. Checks:
// the answer is the same as for the whole input at once; a good file's
// records print back to exactly its bytes after the header, its whole bytes
// end at a line end, and what is left (a torn line) holds no line end; a bad
// file is named by a line number within the input.
#include <cstdint>
#include <string>
#include <string_view>

#include "fuzz/fuzz_support.h"
#include "survey/survey_file.h"
#include "testkit/survey_read.h"

using namespace fennowort;

namespace {

// Every record the reader gives prints back as its line.
void checkRecord(const SeedRecord& record, std::string_view line)
{
    if (formatRecord(record) != line) fuzz::fail("a record does not print back as its line");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0) return 0;
    const size_t piece = 1 + data[0] % 97;
    const std::string_view bytes(reinterpret_cast<const char*>(data) + 1, size - 1);

    const testkit::SurveyRead whole = testkit::readInPieces(bytes, bytes.size() + 1, checkRecord);
    const testkit::SurveyRead pieces = testkit::readInPieces(bytes, piece, checkRecord);
    if (pieces != whole)
        fuzz::fail("the answer depends on the pieces the file came in");

    if (!whole.good) {
        if (whole.error.rfind("line ", 0) != 0) fuzz::fail("an error without its line: " + whole.error);
        return 0;
    }
    if (whole.wholeBytes > bytes.size()) fuzz::fail("more whole bytes than bytes");
    if (whole.wholeBytes > 0 && bytes[whole.wholeBytes - 1] != '\n') fuzz::fail("the whole bytes end inside a line");
    const std::string_view rest = bytes.substr(whole.wholeBytes);
    if (rest.find('\n') != std::string_view::npos) fuzz::fail("a line end after the whole bytes");
    if (whole.torn != !rest.empty()) fuzz::fail("torn does not say whether bytes were left");
    if (whole.wholeBytes > 0) {
        if (bytes.substr(0, SURVEY_HEADER.size()) != SURVEY_HEADER) fuzz::fail("a good file without the header");
        if (bytes.substr(SURVEY_HEADER.size(), whole.wholeBytes - SURVEY_HEADER.size()) != whole.lines)
            fuzz::fail("the records are not the file's lines");
    }
    return 0;
}
