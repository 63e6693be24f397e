#include "film/video.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string_view>
#include <system_error>

#include "platform/output.h"
#include "platform/stop_signals.h"

extern char** environ;

namespace fennowort {

namespace {

// ffmpeg's words on failure are kept up to this many bytes.
constexpr size_t MESSAGE_LIMIT = 4096;

bool isExecutableFile(const std::string& path)
{
    struct stat status {};
    return stat(path.c_str(), &status) == 0 && S_ISREG(status.st_mode) && access(path.c_str(), X_OK) == 0;
}

// ffmpeg's message as one line: its lines joined by "; ".
std::string oneLine(const std::string& text)
{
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

bool takesYuv420(FilmContainer container) { return container == FilmContainer::Mp4 || container == FilmContainer::Webm; }

std::string findFfmpeg()
{
    const char* path = std::getenv("PATH");
    std::string_view folders = path != nullptr ? path : "/usr/bin:/bin";
    while (true) {
        const size_t colon = folders.find(':');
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

std::string ffmpegFileName(const std::string& path)
{
    // ffmpeg reads a name as a protocol's URL ("tcp://...") or, with a dash
    // first, as an option; after "file:" it is a file's path, taken as it is.
    return "file:" + (path.starts_with('/') ? path : "./" + path);
}

std::vector<std::string> ffmpegArguments(const PictureSettings& settings, const VideoMetadata& metadata,
                                         const std::string& output)
{
    const FilmContainer container = settings.container().value_or(FilmContainer::Mp4);
    const std::string size =
        std::to_string(pictureWidth(settings.framing)) + "x" + std::to_string(pictureHeight(settings.framing));
    std::vector<std::string> args = {"-hide_banner", "-nostats", "-loglevel", "error", "-xerror",
                                     "-f", "rawvideo", "-pixel_format", takesYuv420(container) ? "yuv420p" : "rgb24",
                                     "-video_size", size,
                                     "-framerate", std::to_string(settings.framesPerSecond()), "-i", "pipe:0"};
    std::vector<std::string> codec;
    switch (container) {
    case FilmContainer::Mp4:
        // use_metadata_tags: keys of our own among the metadata, not only mp4's few.
        codec = {"-c:v", "libx264", "-preset", "veryfast", "-crf", "18", "-movflags", "+faststart+use_metadata_tags",
                 "-f", "mp4"};
        break;
    case FilmContainer::Webm:
        codec = {"-c:v", "libvpx-vp9", "-deadline", "realtime", "-cpu-used", "8", "-row-mt", "1",
                 "-crf", "32", "-b:v", "0", "-f", "webm"};
        break;
    case FilmContainer::Gif:
        // A palette for each frame, made from that frame alone: a palette for
        // the whole film would have ffmpeg hold every frame until the end. No
        // dithering: the squares are flat colours, and it is a third faster.
        codec = {"-filter:v", "split[a][b];[a]palettegen=stats_mode=single[p];[b][p]paletteuse=new=1:dither=none",
                 "-f", "gif"};
        break;
    case FilmContainer::Mkv:
        // Lossless: H.264 at quantiser 0 on the RGB itself. Measured on seed
        // 1129's 1000 ticks, a frame every 5th (201 frames of 1800 x 1000, 4
        // cores): 2.3 MB in 2.7 s, every frame decoding to its PNG's RGB;
        // FFV1 is lossless too but made 16.6 MB in 4.9 s; H.264 at quantiser 0
        // in yuv444p made 2.8 MB in 3.3 s, but its YUV rounds 0.76% of the
        // pixels off their colour (PSNR 73.4 dB).
        codec = {"-c:v", "libx264rgb", "-preset", "veryfast", "-qp", "0", "-f", "matroska"};
        break;
    }
    if (takesYuv420(container)) {
        // The colours rgbToYuv420 made, so that players turn them back right.
        args.insert(args.end(), {"-colorspace", "bt709", "-color_primaries", "bt709", "-color_trc", "bt709",
                                 "-color_range", "tv"});
    }
    args.insert(args.end(), codec.begin(), codec.end());
    if (container != FilmContainer::Gif)
        for (const auto& [key, value] : metadata) args.insert(args.end(), {"-metadata", key + "=" + value});
    args.insert(args.end(), {"-y", ffmpegFileName(output)});
    return args;
}

VideoEncoder::~VideoEncoder()
{
    if (pid_ > 0) {
        // ffmpeg and whatever it started: its own process group.
        kill(-pid_, SIGKILL);
        stop();
    }
    // A device or FIFO is written straight through: it is not ours to remove.
    if (!committed_ && !temporary_.empty() && temporary_ != file_) unlink(temporary_.c_str());
    if (held_ >= 0) close(held_);
}

Failure VideoEncoder::failed(Failure why) const { return within("cannot write " + file_ + ": ", std::move(why)); }

Failure VideoEncoder::failed(const std::string& why) const { return failed(failure(why)); }

Failure VideoEncoder::stoppedBySignal() const
{
    return failure(std::string("stopped by ") + stopSignalName(stopSignalCaught()) + " while ffmpeg was making " +
                   file_ + "; no video written");
}

Outcome VideoEncoder::start(const std::string& program, const PictureSettings& settings, const VideoMetadata& metadata)
{
    file_ = settings.file;
    if (Outcome unmade = temporaryFor(settings.file, held_, temporary_)) return failed(std::move(*unmade));
    program_ = program;
    container_ = settings.container().value_or(FilmContainer::Mp4);
    signal(SIGPIPE, SIG_IGN);
    return spawn(ffmpegArguments(settings, metadata, temporary_));
}

Outcome VideoEncoder::spawn(std::vector<std::string> args)
{
    const std::string& program = program_;
    messages_.clear();
    int input[2] = {-1, -1};
    int errors[2] = {-1, -1};
    int execError[2] = {-1, -1};
    if (pipe2(input, O_CLOEXEC) != 0 || pipe2(errors, O_CLOEXEC) != 0 || pipe2(execError, O_CLOEXEC) != 0) {
        const int why = errno;
        for (const int fd : {input[0], input[1], errors[0], errors[1]})
            if (fd >= 0) close(fd);
        return failed(std::strerror(why));
    }
    args.insert(args.begin(), program);
    std::vector<char*> argv;
    for (std::string& arg : args) argv.push_back(arg.data());
    argv.push_back(nullptr);

    // fork and exec rather than posix_spawn, for what the child does first:
    // its own process group, so that a Ctrl-C on the terminal reaches this
    // process, which decides what becomes of the video, and not ffmpeg
    // behind its back; and SIGKILL when this thread ends, so that a runner
    // killed outright leaves no ffmpeg writing on. Between fork and exec the
    // child makes only async-signal-safe calls.
    const pid_t parent = getpid();
    const pid_t child = fork();
    if (child == 0) {
        setpgid(0, 0);
        prctl(PR_SET_PDEATHSIG, SIGKILL);
        if (getppid() != parent) _exit(127);
        struct sigaction defaults {};
        defaults.sa_handler = SIG_DFL;
        sigaction(SIGPIPE, &defaults, nullptr);
        sigset_t none;
        sigemptyset(&none);
        sigprocmask(SIG_SETMASK, &none, nullptr);
        const int nothing = open("/dev/null", O_WRONLY | O_CLOEXEC);
        if (dup2(input[0], STDIN_FILENO) >= 0 && nothing >= 0 && dup2(nothing, STDOUT_FILENO) >= 0 &&
            dup2(errors[1], STDERR_FILENO) >= 0)
            execve(program.c_str(), argv.data(), environ);
        const int why = errno;
        [[maybe_unused]] const ssize_t told = ::write(execError[1], &why, sizeof why);
        _exit(127);
    }
    const int forkError = errno;
    close(input[0]);
    close(errors[1]);
    close(execError[1]);
    int why = child < 0 ? forkError : 0;
    if (child > 0) {
        // The exec's failure, or end of file once it has succeeded.
        ssize_t n;
        while ((n = read(execError[0], &why, sizeof why)) < 0 && errno == EINTR) {
        }
        if (n != static_cast<ssize_t>(sizeof why)) why = 0;
    }
    close(execError[0]);
    if (child > 0 && why != 0) {
        while (waitpid(child, nullptr, 0) < 0 && errno == EINTR) {
        }
    }
    if (why != 0) {
        close(input[1]);
        close(errors[0]);
        return failed("cannot run " + program + ": " + std::strerror(why));
    }
    pid_ = child;
    input_ = input[1];
    // Written without blocking, so that a stop signal is seen while ffmpeg
    // takes nothing in.
    fcntl(input_, F_SETFL, fcntl(input_, F_GETFL) | O_NONBLOCK);
    const int from = errors[0];
    try {
        reader_ = std::thread([this, from] {
            char buffer[1024];
            for (;;) {
                const ssize_t n = read(from, buffer, sizeof buffer);
                if (n < 0 && errno == EINTR) continue;
                if (n <= 0) break;
                if (messages_.size() < MESSAGE_LIMIT) messages_.append(buffer, static_cast<size_t>(n));
            }
            close(from);
        });
    } catch (const std::system_error& error) {
        close(from);
        return failed(std::string("cannot start a thread: ") + error.code().message());
    }
    return std::nullopt;
}

Outcome VideoEncoder::write(const std::vector<uint8_t>& rgb)
{
    for (size_t done = 0; done < rgb.size();) {
        if (stopSignalCaught() != 0) return stoppedBySignal();
        const ssize_t n = ::write(input_, rgb.data() + done, rgb.size() - done);
        if (n < 0) {
            if (errno == EINTR) continue;
            if (errno == EAGAIN) {
                pollfd room{input_, POLLOUT, 0};
                poll(&room, 1, 100);
                continue;
            }
            const int error = errno;
            // A closed pipe means ffmpeg gave up: its words say why.
            Outcome stopped = stop();
            return stopped ? stopped : failed(std::strerror(error));
        }
        done += static_cast<size_t>(n);
    }
    return std::nullopt;
}

Outcome VideoEncoder::stop()
{
    if (input_ >= 0) {
        close(input_);
        input_ = -1;
    }
    if (pid_ <= 0) return stopped_;
    // A stop signal ends the wait for ffmpeg within a tenth of a second,
    // whatever ffmpeg is doing.
    int status = 0;
    bool killed = false;
    for (;;) {
        const pid_t ended = waitpid(pid_, &status, killed ? 0 : WNOHANG);
        if (ended == pid_) break;
        if (ended < 0 && errno != EINTR) break;
        if (!killed && stopSignalCaught() != 0) {
            kill(-pid_, SIGKILL);
            killed = true;
            continue;
        }
        if (!killed) usleep(10'000);
    }
    pid_ = -1;
    if (reader_.joinable()) reader_.join();
    if (killed) return stopped_ = stoppedBySignal();
    // At -loglevel error whatever ffmpeg says is an error, and some of its
    // errors (a full disk when it writes the trailer) still end in status 0.
    std::string why = oneLine(messages_);
    if (WIFEXITED(status) && WEXITSTATUS(status) == 0 && why.empty()) return stopped_;
    if (why.empty()) {
        why = WIFEXITED(status) ? "exited with status " + std::to_string(WEXITSTATUS(status))
                                : "ended by signal " + std::to_string(WTERMSIG(status));
    }
    stopped_ = failed("ffmpeg: " + why);
    return stopped_;
}

void VideoEncoder::addLateMetadata(std::string key, std::string value)
{
    late_.emplace_back(std::move(key), std::move(value));
}

Outcome VideoEncoder::remux()
{
    // The streams copied as they are, the metadata with them, into a second
    // temporary file that takes the first one's place.
    int copyHeld = -1;
    std::string copy;
    if (Outcome unmade = temporaryFor(file_, copyHeld, copy)) return failed(std::move(*unmade));
    std::vector<std::string> args = {"-hide_banner", "-nostdin", "-nostats", "-loglevel", "error", "-xerror",
                                     "-i", ffmpegFileName(temporary_), "-map", "0", "-c", "copy"};
    if (container_ == FilmContainer::Mp4) args.insert(args.end(), {"-movflags", "+faststart+use_metadata_tags"});
    for (const auto& [key, value] : late_) args.insert(args.end(), {"-metadata", key + "=" + value});
    args.insert(args.end(), {"-f", container_ == FilmContainer::Mp4    ? "mp4"
                                   : container_ == FilmContainer::Webm ? "webm"
                                                                       : "matroska",
                             "-y", ffmpegFileName(copy)});
    const std::string first = temporary_;
    Outcome error = spawn(std::move(args));
    if (!error) error = stop();
    // From here on the copy is the temporary file, removed unless committed;
    // the first one is not needed either way.
    unlink(first.c_str());
    temporary_ = copy;
    if (held_ >= 0) close(held_);
    held_ = copyHeld;
    return error;
}

Outcome VideoEncoder::finish()
{
    Outcome error = stop();
    // A device or FIFO cannot be read back: the late metadata is left out there.
    if (!error && !late_.empty() && temporary_ != file_ && container_ != FilmContainer::Gif) error = remux();
    if (!error) {
        if (Outcome uncommitted = commitTemporary(temporary_, file_)) error = failed(std::move(*uncommitted));
    }
    committed_ = !error;
    return error;
}

}  // namespace fennowort
