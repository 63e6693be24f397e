// Standard input, output and error held open, for both programs.
#pragma once

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

namespace fennowort {

/// Opens /dev/null on each of file descriptors 0, 1 and 2 that the process
/// was started without (`>&-`), so that no file it opens later takes that
/// number and receives what is meant for the console. It is opened for
/// reading only, so that writing to standard output or error still fails
/// (EBADF) as it would have: a survey's CSV or a dump sent there is an error,
/// not output thrown away. Call it first in main. A process that cannot open
/// /dev/null there ends with status 1.
inline void holdStandardStreamsOpen()
{
    for (int fd = STDIN_FILENO; fd <= STDERR_FILENO; ++fd) {
        if (::fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
        // The lowest free number: fd itself, as every lower one is open.
        const int opened = ::open("/dev/null", O_RDONLY);
        if (opened != fd) std::_Exit(1);
    }
}

}  // namespace fennowort
