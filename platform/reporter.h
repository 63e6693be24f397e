// What the runner's work says on standard error as it goes: notes and
// warnings of one line each after the program's name, and closing notes in
// their own layout. main owns the one Reporter and hands it down to the work;
// errors are not said here but returned up to main as a Failure
// (platform/failure.h), which main prints.
#pragma once

#include <cstdio>
#include <string>

namespace fennowort {

class Reporter {
public:
    explicit Reporter(std::FILE* stream) : stream_(stream) {}

    /// "fennowort-sim: LINE" and a newline.
    void note(const std::string& line) const;

    /// `text` as it is: lines of a closing note, each with its newline.
    void text(const std::string& text) const;

private:
    std::FILE* stream_;
};

}  // namespace fennowort
