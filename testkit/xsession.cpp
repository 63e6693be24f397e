/*
 * Runs child processes with an optional captured output, starts an X server as one of them, and
 * drives one window on that server through Xlib and XTest. The server's constructor returns once
 * the display number has arrived through a pipe, and that string is what a client connects with. A
 * client has to connect before the program under test creates its window. Its waits and queries
 * handle pending events through one shared step, which finds the window, notes that it is mapped
 * and collects titles. The calls that use the window need a successful wait for it first.
 */
#include "testkit/xsession.h"

#include <X11/Xatom.h>
#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <stdexcept>

extern char** environ;

namespace fennowort::harness {

namespace {

// Reads errno, so it has to be called straight after the failing call.
[[noreturn]] void fail(const std::string& what) { throw std::runtime_error(what + ": " + std::strerror(errno)); }

// Each change has to contain '='. The name compared includes it, so "A=1" replaces "A=0" but
// leaves "AB=0" alone, and a bare "A=" only removes the entry.
std::vector<std::string> mergedEnvironment(const std::vector<std::string>& changes)
{
    std::vector<std::string> env;
    for (char** entry = environ; *entry != nullptr; ++entry) env.emplace_back(*entry);
    for (const std::string& change : changes) {
        const std::string name = change.substr(0, change.find('=') + 1);
        std::erase_if(env, [&](const std::string& e) { return e.compare(0, name.size(), name) == 0; });
        if (change.size() > name.size()) env.push_back(change);
    }
    return env;
}

// The result points into `strings`, which must therefore outlive it and stay unchanged. The
// closing null is the end mark that execve looks for.
std::vector<char*> pointers(std::vector<std::string>& strings)
{
    std::vector<char*> result;
    for (std::string& s : strings) result.push_back(s.data());
    result.push_back(nullptr);
    return result;
}

}  // namespace

// The argument and environment arrays are built before the fork, because the child must not
// allocate: another thread may have held the heap's lock when the process was copied. A program
// that cannot be executed does not throw here; it shows up as exit status 127.
Process::Process(const Options& options)
{
    std::vector<std::string> argv = options.argv;
    std::vector<std::string> env = mergedEnvironment(options.env);
    std::vector<char*> argvPointers = pointers(argv);
    std::vector<char*> envPointers = pointers(env);
    int outPipe[2] = {-1, -1};
    int errPipe[2] = {-1, -1};
    // Close-on-exec keeps the pipe ends out of this and other children. The copies that dup2 makes
    // below do not inherit the flag, so the child's standard streams survive exec.
    if (options.captureStdout && pipe2(outPipe, O_CLOEXEC) != 0) fail("pipe");
    if (options.captureStderr && pipe2(errPipe, O_CLOEXEC) != 0) fail("pipe");
    const pid_t parent = getpid();
    pid_ = fork();
    if (pid_ < 0) fail("fork");
    if (pid_ == 0) {
        // Only async-signal-safe calls from here to exec.
        prctl(PR_SET_PDEATHSIG, SIGKILL);
        // If the parent died before prctl took effect, no death signal would ever come. The child
        // then has a different parent, which this check notices.
        if (getppid() != parent) _exit(127);
        if (outPipe[1] >= 0) dup2(outPipe[1], STDOUT_FILENO);
        if (errPipe[1] >= 0) dup2(errPipe[1], STDERR_FILENO);
        // Comes after the pipes, so a file takes precedence over captured standard error.
        if (!options.stderrFile.empty()) {
            const int fd = open(options.stderrFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            if (fd >= 0) dup2(fd, STDERR_FILENO);
        }
        // Clears close-on-exec, so that the descriptor stays open across exec under its own
        // number.
        if (options.passFd >= 0) fcntl(options.passFd, F_SETFD, 0);
        // Closing comes after the redirections, so a listed 1 or 2 really is closed when the
        // program starts.
        for (const int fd : options.closeFds) close(fd);
        execve(argvPointers[0], argvPointers.data(), envPointers.data());
        // Reached only when execve fails. _exit skips the exit handlers and the stdio buffers
        // copied from the parent, which would otherwise run or be written twice.
        _exit(127);
    }
    // While the parent held a write end, reading would never report the end of the output.
    if (outPipe[1] >= 0) close(outPipe[1]);
    if (errPipe[1] >= 0) close(errPipe[1]);
    stdout_ = outPipe[0];
    stderr_ = errPipe[0];
    // Only the parent's read end becomes non-blocking; the child's write end still blocks when the
    // pipe is full.
    if (stdout_ >= 0) fcntl(stdout_, F_SETFL, O_NONBLOCK);
    if (stderr_ >= 0) fcntl(stderr_, F_SETFL, O_NONBLOCK);
}

Process::~Process()
{
    stop();
    if (stdout_ >= 0) close(stdout_);
    if (stderr_ >= 0) close(stderr_);
}

// Takes the descriptor by reference: at the end of the output it becomes -1, so later calls return
// at once and the destructor does not close it again.
void Process::drain(int& fd, std::string& into)
{
    if (fd < 0) return;
    char buffer[4096];
    for (;;) {
        const ssize_t n = read(fd, buffer, sizeof buffer);
        if (n > 0) {
            into.append(buffer, static_cast<std::size_t>(n));
            continue;
        }
        if (n == 0) {  // the child closed it
            close(fd);
            fd = -1;
        }
        // Also the way out when read fails, which on a non-blocking pipe usually means that
        // nothing more has arrived yet.
        return;
    }
}

const std::string& Process::out()
{
    drain(stdout_, out_);
    return out_;
}

const std::string& Process::err()
{
    drain(stderr_, err_);
    return err_;
}

bool Process::waitExit(std::chrono::milliseconds timeout)
{
    return waitUntil(
        [&] {
            // A child can be reaped only once, so the result is remembered and later calls answer
            // from it.
            if (exited_) return true;
            int status = 0;
            if (waitpid(pid_, &status, WNOHANG) == pid_) {
                exited_ = true;
                status_ = status;
            }
            return exited_;
        },
        timeout);
}

void Process::stop()
{
    // Once the child is reaped its pid may belong to another process, so no signal is sent then.
    // Until that point the pid stays reserved, even if the child has already ended.
    if (pid_ <= 0 || exited_) return;
    kill(pid_, SIGTERM);
    if (!waitExit(std::chrono::seconds(5))) {
        kill(pid_, SIGKILL);
        waitExit(std::chrono::seconds(30));
    }
}

Xvfb::Xvfb()
{
    int ready[2];
    if (pipe2(ready, O_CLOEXEC) != 0) fail("pipe");
    const std::string log = "/tmp/fennowort-xvfb-" + std::to_string(getpid()) + ".log";
    Process::Options options;
    options.argv = {"/usr/bin/Xvfb", "-displayfd", std::to_string(ready[1]), "-screen", "0", "2560x1600x24",
                    "-nolisten", "tcp", "-noreset"};
    options.stderrFile = log;
    options.passFd = ready[1];
    server_ = std::make_unique<Process>(options);
    // Has to happen before the read below: with this copy of the write end open, a server that
    // died would leave the read waiting forever.
    close(ready[1]);
    // Xvfb writes the display number once it accepts connections, and the
    // pipe ends without one if it dies first.
    std::string number;
    // Blocks until the newline or the end of the pipe. "99\n" gives the number "99" and so the
    // display ":99".
    for (char c; read(ready[0], &c, 1) == 1 && c != '\n';) number.push_back(c);
    close(ready[0]);
    if (number.empty()) {
        server_->stop();
        throw std::runtime_error("Xvfb did not start (is /usr/bin/Xvfb installed?); its log is " + log);
    }
    // The log is kept only on failure, where the message names it. The running server can go on
    // writing to the unlinked file.
    unlink(log.c_str());
    display_ = ":" + number;
}

// Holds the Xlib types, so that users of the header do not get Xlib's macros.
struct XClient::Impl {
    Display* display = nullptr;
    Window root = 0;
    Window window = 0;
    bool mapped = false;
    // The title read when the window was found, until the first title event
    // has been handled.
    std::string foundTitle;
    bool awaitingFirstEvent = false;
};

// The destructor does not run when a constructor throws, so each failure below releases what was
// acquired up to there.
XClient::XClient(const std::string& display) : impl_(new Impl)
{
    impl_->display = XOpenDisplay(display.c_str());
    if (impl_->display == nullptr) {
        delete impl_;
        throw std::runtime_error("cannot open X display " + display);
    }
    int event, error, major, minor;
    if (!XTestQueryExtension(impl_->display, &event, &error, &major, &minor)) {
        XCloseDisplay(impl_->display);
        delete impl_;
        throw std::runtime_error("X display " + display + " has no XTEST extension");
    }
    impl_->root = DefaultRootWindow(impl_->display);
    XSelectInput(impl_->display, impl_->root, SubstructureNotifyMask);
    // Waits until the server has processed the selection, so that a window created after this
    // constructor returns is sure to be reported.
    XSync(impl_->display, False);
}

XClient::~XClient()
{
    XCloseDisplay(impl_->display);
    delete impl_;
}

// Appends the current WM_NAME; a window without one adds no entry.
void XClient::readTitle()
{
    char* name = nullptr;
    if (XFetchName(impl_->display, impl_->window, &name) && name != nullptr) {
        titles_.emplace_back(name);
        XFree(name);
    }
}

void XClient::pump()
{
    Display* d = impl_->display;
    // XPending sends buffered requests and counts the events that have arrived, so XNextEvent
    // never has to block here.
    while (XPending(d) > 0) {
        XEvent event;
        XNextEvent(d, &event);
        // Only the first direct child of the root is taken; windows created later are ignored.
        if (event.type == CreateNotify && impl_->window == 0 && event.xcreatewindow.parent == impl_->root) {
            impl_->window = event.xcreatewindow.window;
            // From here on every change of the title comes as an event; the
            // title set so far is read right after selecting them.
            XSelectInput(d, impl_->window, PropertyChangeMask | StructureNotifyMask);
            XSync(d, False);
            readTitle();
            impl_->awaitingFirstEvent = !titles_.empty();
            if (impl_->awaitingFirstEvent) impl_->foundTitle = titles_.back();
        } else if (event.type == MapNotify && event.xmap.window == impl_->window) {
            impl_->mapped = true;
        } else if (event.type == PropertyNotify && event.xproperty.window == impl_->window &&
                   event.xproperty.atom == XA_WM_NAME) {
            readTitle();
            // A title set between selecting the events and reading it comes
            // once more as an event: the first event that repeats the title
            // read then is that same setting, not a new one.
            if (impl_->awaitingFirstEvent && !titles_.empty() && titles_.back() == impl_->foundTitle &&
                titles_.size() == 2)
                titles_.pop_back();
            // Cleared by the first title event whether it matched or not. If "A" was found and two
            // events then read "A", the first is dropped and the second stays, giving two entries.
            impl_->awaitingFirstEvent = false;
        }
    }
}

bool XClient::waitForWindow(std::chrono::milliseconds timeout)
{
    return waitUntil(
        [&] {
            pump();
            if (impl_->window != 0 && !impl_->mapped) {
                XWindowAttributes attributes;
                if (XGetWindowAttributes(impl_->display, impl_->window, &attributes) &&
                    attributes.map_state == IsViewable)
                    impl_->mapped = true;
            }
            return impl_->mapped;
        },
        timeout);
}

const std::vector<std::string>& XClient::titles()
{
    pump();
    return titles_;
}

std::pair<int, int> XClient::position()
{
    pump();
    int x = 0, y = 0;
    Window child = 0;
    XTranslateCoordinates(impl_->display, impl_->window, impl_->root, 0, 0, &x, &y, &child);
    return {x, y};
}

namespace {

// The 32-bit items of a CARDINAL property of `window` (longs, as Xlib gives
// them); empty when it is not set.
std::vector<long> cardinals(Display* display, Window window, const char* name)
{
    Atom type = 0;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    std::vector<long> items;
    // Lengths count 32-bit units, so this reads up to 2^24 items, or 64 MiB. A property of another
    // type yields no items.
    if (XGetWindowProperty(display, window, XInternAtom(display, name, False), 0, 1L << 24, False, XA_CARDINAL, &type,
                           &format, &count, &after, &data) == Success &&
        data != nullptr && format == 32) {
        const long* values = reinterpret_cast<const long*>(data);
        items.assign(values, values + count);
    }
    if (data != nullptr) XFree(data);
    return items;
}

}  // namespace

std::pair<std::string, std::string> XClient::wmClass()
{
    pump();
    // Zeroed so that the pointers are null, and the frees below are skipped, when the window has
    // no class hint.
    XClassHint hint{};
    std::pair<std::string, std::string> names;
    if (XGetClassHint(impl_->display, impl_->window, &hint) != 0) {
        names = {hint.res_name != nullptr ? hint.res_name : "", hint.res_class != nullptr ? hint.res_class : ""};
    }
    if (hint.res_name != nullptr) XFree(hint.res_name);
    if (hint.res_class != nullptr) XFree(hint.res_class);
    return names;
}

long XClient::wmPid()
{
    pump();
    const std::vector<long> pid = cardinals(impl_->display, impl_->window, "_NET_WM_PID");
    return pid.size() == 1 ? pid[0] : -1;
}

std::vector<std::pair<long, long>> XClient::iconSizes()
{
    pump();
    const std::vector<long> icons = cardinals(impl_->display, impl_->window, "_NET_WM_ICON");
    std::vector<std::pair<long, long>> sizes;
    for (std::size_t at = 0; at + 2 <= icons.size();) {
        const long width = icons[at], height = icons[at + 1];
        // Each icon is its width, its height and then width * height pixels. A 16 x 16 icon takes
        // 2 + 256 = 258 items, so the next one starts at 258. An icon whose pixels are cut short
        // ends the list and is not reported.
        if (width <= 0 || height <= 0 || icons.size() - at - 2 < static_cast<std::size_t>(width * height)) break;
        sizes.emplace_back(width, height);
        at += 2 + static_cast<std::size_t>(width * height);
    }
    return sizes;
}

bool XClient::resize(int width, int height, std::chrono::milliseconds timeout)
{
    XResizeWindow(impl_->display, impl_->window, static_cast<unsigned>(width), static_cast<unsigned>(height));
    XSync(impl_->display, False);
    // False if the window does not reach exactly this size in time.
    return waitUntil(
        [&] {
            pump();
            XWindowAttributes attributes;
            return XGetWindowAttributes(impl_->display, impl_->window, &attributes) && attributes.width == width &&
                   attributes.height == height;
        },
        timeout);
}

Image XClient::capture()
{
    pump();
    Display* d = impl_->display;
    XWindowAttributes attributes;
    XGetWindowAttributes(d, impl_->window, &attributes);
    XImage* image = XGetImage(d, impl_->window, 0, 0, static_cast<unsigned>(attributes.width),
                              static_cast<unsigned>(attributes.height), AllPlanes, ZPixmap);
    if (image == nullptr) throw std::runtime_error("XGetImage failed");
    Image result;
    result.width = attributes.width;
    result.height = attributes.height;
    result.pixels.reserve(static_cast<std::size_t>(result.width) * static_cast<std::size_t>(result.height));
    // Masks of a TrueColor visual; shifts found from them.
    const auto channel = [](unsigned long pixel, unsigned long mask) {
        int shift = 0;
        while (mask != 0 && (mask & 1) == 0) {
            mask >>= 1;
            ++shift;
        }
        // The mask is now right-aligned: 0xff0000 becomes 0xff with a shift of 16, so pixel
        // 0x123456 gives 0x12. A zero mask gives 0.
        return static_cast<uint8_t>((pixel >> shift) & mask);
    };
    for (int y = 0; y < result.height; ++y) {
        for (int x = 0; x < result.width; ++x) {
            const unsigned long pixel = XGetPixel(image, x, y);
            result.pixels.push_back(
                {channel(pixel, image->red_mask), channel(pixel, image->green_mask), channel(pixel, image->blue_mask)});
        }
    }
    XDestroyImage(image);
    return result;
}

// XTest imitates the keyboard itself, so the key goes to whatever window the server's input focus
// selects. CurrentTime is 0, which XTest takes as no delay.
void XClient::key(unsigned long keysym)
{
    Display* d = impl_->display;
    const KeyCode code = XKeysymToKeycode(d, keysym);
    if (code == 0) throw std::runtime_error("no key for keysym " + std::to_string(keysym));
    // A keysym on the key's second level needs Shift held.
    const bool shifted = XkbKeycodeToKeysym(d, code, 0, 0) != keysym;
    const KeyCode shift = XKeysymToKeycode(d, XK_Shift_L);
    if (shifted) XTestFakeKeyEvent(d, shift, True, CurrentTime);
    XTestFakeKeyEvent(d, code, True, CurrentTime);
    XTestFakeKeyEvent(d, code, False, CurrentTime);
    if (shifted) XTestFakeKeyEvent(d, shift, False, CurrentTime);
    XSync(d, False);
}

void XClient::moveTo(int x, int y)
{
    Display* d = impl_->display;
    int rootX = 0, rootY = 0;
    Window child;
    // XTest moves the pointer in screen coordinates: with the window at (100, 50), the point (10,
    // 20) becomes (110, 70).
    XTranslateCoordinates(d, impl_->window, impl_->root, x, y, &rootX, &rootY, &child);
    XTestFakeMotionEvent(d, DefaultScreen(d), rootX, rootY, CurrentTime);
    XSync(d, False);
}

// Acts wherever the pointer is at the time, so moveTo comes first.
void XClient::button(unsigned int xButton, bool down)
{
    XTestFakeButtonEvent(impl_->display, xButton, down ? True : False, CurrentTime);
    XSync(impl_->display, False);
}

void XClient::drag(unsigned int xButton, int fromX, int fromY, int toX, int toY, int steps)
{
    moveTo(fromX, fromY);
    button(xButton, true);
    // Multiplying before dividing keeps the steps even and ends exactly on the target: from 0 to
    // 10 in 4 steps visits 2, 5, 7 and 10. With `steps` at 0 the button is released where it was
    // pressed.
    for (int i = 1; i <= steps; ++i) moveTo(fromX + (toX - fromX) * i / steps, fromY + (toY - fromY) * i / steps);
    button(xButton, false);
}

}  // namespace fennowort::harness
