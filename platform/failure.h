// How the runner's work tells main that it failed. Nothing below main prints
// an error: each piece returns a Failure up to main, which prints its lines
// once, each after the program's name ("fennowort-sim: "), and exits with its
// status. Notes that are not errors (a closing note, a warning about what was
// left) go to standard error as they happen, through the Reporter that main
// hands down (platform/reporter.h).
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace fennowort {

/// What main writes before each line of a failure, and the work's notes
/// (platform/reporter.h) before each of theirs.
inline constexpr std::string_view PROGRAM_PREFIX = "fennowort-sim: ";

struct Failure {
    std::vector<std::string> lines;  // each one line; most often just one
    int status = 1;                  // the exit status: 1, or 128 + the signal that stopped the work

    friend bool operator==(const Failure&, const Failure&) = default;
};

/// What a piece of work ends with: nothing when it went well.
using Outcome = std::optional<Failure>;

/// A failure of one line.
inline Failure failure(std::string line, int status = 1) { return Failure{{std::move(line)}, status}; }

/// `f` with `context` written before its first line: how a caller names what
/// failed ("cannot write FILE: ") before a helper's reason.
inline Failure within(const std::string& context, Failure f)
{
    f.lines.front().insert(0, context);
    return f;
}

/// The text main prints for `f` on standard error.
inline std::string failureText(const Failure& f)
{
    std::string text;
    for (const std::string& line : f.lines) text.append(PROGRAM_PREFIX).append(line) += '\n';
    return text;
}

}  // namespace fennowort
