// Words of a command as a POSIX shell reads them back, for the commands that
// pictures, films and reports print to run them again.
#pragma once

#include <string>

namespace fennowort {

/// `word` as it is when it holds only characters no shell treats specially
/// (letters, digits and %+,-./:=@_), else in single quotes, each ' in it
/// written '\''.
inline std::string shellWord(const std::string& word)
{
    const bool plain = !word.empty() && word.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz"
                                                               "0123456789%+,-./:=@_") == std::string::npos;
    if (plain) return word;
    std::string quoted = "'";
    for (const char c : word) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return quoted + "'";
}

}  // namespace fennowort
