/*
 * Pipes raw RGB frames into a child ffmpeg process, which encodes them into a temporary file that
 * takes the film's name only after a good end. start() spawns the child and a thread collecting
 * its standard error, write() feeds the frames, and finish() ends the stream, waits and commits. A
 * failed write(), finish() and the destructor all go through stop(), which keeps its verdict in
 * stopped_ so that a later call repeats it. These steps return an error message, empty on success.
 */
#include "runner/video.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string_view>

#include "runner/output.h"

extern char** environ;

namespace fennowort {

namespace {

// ffmpeg's words on failure are kept up to this many bytes.
constexpr size_t MESSAGE_LIMIT = 4096;

bool isExecutableFile(const std::string& path)
{
    // A folder can pass the X_OK test too, so the file type is checked as well.
    struct stat status {};
    return stat(path.c_str(), &status) == 0 && S_ISREG(status.st_mode) && access(path.c_str(), X_OK) == 0;
}

// ffmpeg's message as one line: its lines joined by "; ".
std::string oneLine(const std::string& text)
{
    // Blank lines are dropped: "a\r\n\nb" becomes "a; b".
    std::string line;
    size_t at = 0;
    while (at < text.size()) {
        size_t end = text.find('\n', at);
        if (end == std::string::npos) end = text.size();
        std::string_view part(text.data() + at, end - at);
        while (!part.empty() && (part.back() == '\r' || part.back() == ' ')) part.remove_suffix(1);
        if (!part.empty()) {
            if (!line.empty()) line += "; ";
            line += part;
        }
        at = end + 1;
    }
    return line;
}

}  // namespace

std::string findFfmpeg()
{
    const char* path = std::getenv("PATH");
    std::string_view folders = path != nullptr ? path : "/usr/bin:/bin";
    while (true) {
        const size_t colon = folders.find(':');
        // Without a colon the length is npos, so substr takes all that is left. "/a::/b" tries
        // /a/ffmpeg, ./ffmpeg and /b/ffmpeg in turn.
        const std::string_view folder = folders.substr(0, colon);
        // An empty entry is the working folder.
        const std::string candidate = (folder.empty() ? std::string(".") : std::string(folder)) + "/ffmpeg";
        if (isExecutableFile(candidate)) return candidate;
        if (colon == std::string_view::npos) return "";
        folders.remove_prefix(colon + 1);
    }
}

std::string ffmpegMissing()
{
    return "--film needs the ffmpeg program, which is not on PATH (Debian: apt-get install ffmpeg)";
}

std::vector<std::string> ffmpegArguments(const VideoSettings& settings, const std::string& output)
{
    // Raw video has no header, so size, pixel format and rate must be told, and before -i, where
    // options apply to the input.
    std::vector<std::string> args = {"-hide_banner", "-nostats", "-loglevel", "error", "-xerror",
                                     "-f", "rawvideo", "-pixel_format", "rgb24",
                                     "-video_size", std::to_string(settings.width) + "x" + std::to_string(settings.height),
                                     "-framerate", std::to_string(settings.fps), "-i", "pipe:0"};
    std::vector<std::string> codec;
    switch (settings.container) {
    case FilmContainer::Mp4:
        codec = {"-c:v", "libx264", "-preset", "veryfast", "-crf", "18", "-pix_fmt", "yuv420p",
                 "-movflags", "+faststart", "-f", "mp4"};
        break;
    case FilmContainer::Webm:
        codec = {"-c:v", "libvpx-vp9", "-deadline", "realtime", "-cpu-used", "8", "-row-mt", "1",
                 "-crf", "32", "-b:v", "0", "-pix_fmt", "yuv420p", "-f", "webm"};
        break;
    case FilmContainer::Gif:
        // A palette for each frame, made from that frame alone: a palette for
        // the whole film would have ffmpeg hold every frame until the end.
        codec = {"-filter:v", "split[a][b];[a]palettegen=stats_mode=single[p];[b][p]paletteuse=new=1", "-f", "gif"};
        break;
    }
    args.insert(args.end(), codec.begin(), codec.end());
    // -y overwrites an existing output without asking; standard input carries frames and could not
    // answer.
    args.insert(args.end(), {"-y", output});
    return args;
}

VideoEncoder::~VideoEncoder()
{
    // A child still running here was never finished, so it is killed first; otherwise stop() would
    // wait for it to encode what it has. The unlink comes after the child is gone.
    if (pid_ > 0) {
        kill(pid_, SIGKILL);
        stop();
    }
    if (!committed_ && !temporary_.empty()) unlink(temporary_.c_str());
}

std::string VideoEncoder::failure(const std::string& why) const { return "cannot write " + file_ + ": " + why; }

std::string VideoEncoder::start(const std::string& program, const VideoSettings& settings)
{
    file_ = settings.file;
    temporary_ = temporaryFor(settings.file);
    // Holds for the whole process: writing to an ffmpeg that has ended then fails with EPIPE,
    // which write() handles, instead of killing this process.
    signal(SIGPIPE, SIG_IGN);

    int input[2];
    int errors[2];
    // Close-on-exec keeps the original descriptors out of ffmpeg; the dup2 copies lose the flag.
    // If ffmpeg inherited the write end of its own input, it would never see the end of the
    // stream.
    if (pipe2(input, O_CLOEXEC) != 0) return failure(std::strerror(errno));
    if (pipe2(errors, O_CLOEXEC) != 0) {
        const int error = errno;
        close(input[0]);
        close(input[1]);
        return failure(std::strerror(error));
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, input[0], STDIN_FILENO);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, errors[1], STDERR_FILENO);
    // Its own process group: a Ctrl-C on the terminal reaches this process,
    // which decides what becomes of the video, and not ffmpeg behind its back.
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    // An ignored signal stays ignored across exec, so SIGPIPE is put back to its default for the
    // child.
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGDEF);
    posix_spawnattr_setpgroup(&attributes, 0);
    sigset_t defaults;
    sigemptyset(&defaults);
    sigaddset(&defaults, SIGPIPE);
    posix_spawnattr_setsigdefault(&attributes, &defaults);

    std::vector<std::string> args = ffmpegArguments(settings, temporary_);
    args.insert(args.begin(), program);
    std::vector<char*> argv;
    // These pointers lead into the strings of args, which must stay unchanged until posix_spawn
    // returns.
    for (std::string& arg : args) argv.push_back(arg.data());
    argv.push_back(nullptr);
    const int spawned = posix_spawn(&pid_, program.c_str(), &actions, &attributes, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    // The child's ends must be closed here: an open errors[1] would keep the reader thread from
    // ever seeing end of file, and an open input[0] would let write() block on a dead ffmpeg.
    close(input[0]);
    close(errors[1]);
    if (spawned != 0) {
        pid_ = -1;
        close(input[1]);
        close(errors[0]);
        return failure("cannot run " + program + ": " + std::strerror(spawned));
    }
    input_ = input[1];
    const int from = errors[0];
    // Draining standard error all the time keeps ffmpeg from blocking on a full pipe, which would
    // in turn block write(). messages_ needs no lock because stop() reads it only after joining.
    reader_ = std::thread([this, from] {
        char buffer[1024];
        for (;;) {
            const ssize_t n = read(from, buffer, sizeof buffer);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) break;
            // Past the limit the loop still reads but drops the bytes. The test comes before the
            // append, so up to 4095 + 1024 = 5119 bytes can be kept.
            if (messages_.size() < MESSAGE_LIMIT) messages_.append(buffer, static_cast<size_t>(n));
        }
        close(from);
    });
    return "";
}

std::string VideoEncoder::write(const std::vector<uint8_t>& rgb)
{
    // A pipe may take only part of a frame; done marks where the next write goes on.
    for (size_t done = 0; done < rgb.size();) {
        const ssize_t n = ::write(input_, rgb.data() + done, rgb.size() - done);
        if (n < 0) {
            if (errno == EINTR) continue;
            const int error = errno;
            // A closed pipe means ffmpeg gave up: its words say why.
            const std::string stopped = stop();
            return stopped.empty() ? failure(std::strerror(error)) : stopped;
        }
        done += static_cast<size_t>(n);
    }
    return "";
}

std::string VideoEncoder::stop()
{
    // End of file on its input tells ffmpeg to complete the film, so this must come before waitpid
    // or both sides would wait.
    if (input_ >= 0) {
        close(input_);
        input_ = -1;
    }
    if (pid_ <= 0) return stopped_;
    int status = 0;
    while (waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
    }
    pid_ = -1;
    // With the child gone its end of the error pipe is closed, so the reader runs out and the join
    // returns.
    if (reader_.joinable()) reader_.join();
    // At -loglevel error whatever ffmpeg says is an error, and some of its
    // errors (a full disk when it writes the trailer) still end in status 0.
    std::string why = oneLine(messages_);
    if (WIFEXITED(status) && WEXITSTATUS(status) == 0 && why.empty()) return stopped_;
    if (why.empty()) {
        why = WIFEXITED(status) ? "exited with status " + std::to_string(WEXITSTATUS(status))
                                : "ended by signal " + std::to_string(WTERMSIG(status));
    }
    stopped_ = failure("ffmpeg: " + why);
    return stopped_;
}

std::string VideoEncoder::finish()
{
    std::string error = stop();
    if (error.empty()) {
        // The commit waits until ffmpeg has exited without complaint; if it fails, committed_
        // stays false and the destructor removes the temporary file.
        error = commitTemporary(temporary_, file_);
        if (!error.empty()) error = failure(error);
    }
    committed_ = error.empty();
    return error;
}

}  // namespace fennowort
