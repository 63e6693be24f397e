/*
 * Sends prefixed notes and plain texts through one fputs.
 */
#include "platform/reporter.h"

#include "platform/failure.h"

namespace fennowort {

void Reporter::note(const std::string& line) const { text(std::string(PROGRAM_PREFIX) + line + "\n"); }

// No format string here, so a % prints as itself.
void Reporter::text(const std::string& text) const { std::fputs(text.c_str(), stream_); }

}  // namespace fennowort
