// Reading a survey file through SurveyReader in pieces of a given size, for
// the tests and the fuzz target of the reader (which link fennowort_survey).
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "survey/survey_file.h"

namespace fennowort::testkit {

/// What the reader made of a file.
struct SurveyRead {
    bool good = false;
    std::string error;
    uint64_t records = 0;
    uint64_t wholeBytes = 0;
    bool torn = false;
    std::string lines;  // the lines of the records read, in order
    bool operator==(const SurveyRead&) const = default;
};

/// Feeds `bytes` to a SurveyReader `piece` bytes at a time, then finishes it.
/// `onRecord`, when given, also sees each record and its line.
inline SurveyRead readInPieces(std::string_view bytes, size_t piece,
                               const std::function<void(const SeedRecord&, std::string_view)>& onRecord = {})
{
    SurveyReader reader;
    SurveyRead read;
    reader.onRecord = [&](const SeedRecord& record, std::string_view line) {
        if (onRecord) onRecord(record, line);
        read.lines += line;
    };
    bool good = true;
    for (size_t at = 0; at < bytes.size() && good; at += piece) good = reader.feed(bytes.substr(at, piece));
    good = reader.finish() && good;
    read.good = good;
    read.error = reader.error();
    read.records = reader.records();
    read.wholeBytes = reader.wholeBytes();
    read.torn = reader.torn();
    return read;
}

}  // namespace fennowort::testkit
