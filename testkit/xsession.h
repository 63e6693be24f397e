// What the end-to-end test and the window benchmark need to run the window
// program for real: child processes that die with their parent, an Xvfb
// server on a free display, and an X client that sends input through XTest
// and reads a window's title and pixels back.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <memory>
#include <ostream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace fennowort::harness {

/// Polls `done` every few milliseconds until it returns true or `timeout` has
/// passed; returns its last answer.
template <typename Done>
bool waitUntil(Done&& done, std::chrono::milliseconds timeout)
{
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    for (;;) {
        if (done()) return true;
        if (std::chrono::steady_clock::now() >= deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

/// A child process. It is killed when this object goes, and also when the
/// process that started it dies (PR_SET_PDEATHSIG), so nothing outlives a
/// crashed or killed test.
class Process {
public:
    struct Options {
        std::vector<std::string> argv;
        std::vector<std::string> env;  // added to (or replacing) the parent's environment; "NAME=" clears NAME
        bool captureStdout = false;
        bool captureStderr = false;
        std::string stderrFile;  // when set, standard error goes there
        int passFd = -1;         // a descriptor the child keeps open under the same number
        std::vector<int> closeFds;  // descriptors the child starts without (`>&-`)
    };

    explicit Process(const Options& options);
    ~Process();
    Process(const Process&) = delete;
    Process& operator=(const Process&) = delete;

    pid_t pid() const { return pid_; }

    /// Everything the child has written to its captured standard output (or
    /// error) so far, read without blocking.
    const std::string& out();
    const std::string& err();

    /// Waits up to `timeout` for the child to end; true if it did. The wait
    /// status is then in status().
    bool waitExit(std::chrono::milliseconds timeout);
    bool exited() const { return exited_; }
    int status() const { return status_; }

    /// SIGTERM, then SIGKILL if it has not gone within a few seconds; reaps it.
    void stop();

private:
    void drain(int& fd, std::string& into);

    pid_t pid_ = -1;
    int stdout_ = -1;
    int stderr_ = -1;
    std::string out_;
    std::string err_;
    bool exited_ = false;
    int status_ = 0;
};

/// An Xvfb server on a display that it picks itself (-displayfd), with one
/// 2560 x 1600 x 24 screen, room for the 1800 x 1000 window to grow. Stopped when this object goes.
class Xvfb {
public:
    Xvfb();
    const std::string& display() const { return display_; }  // ":N"

private:
    std::string display_;
    std::unique_ptr<Process> server_;
};

struct Rgb {
    uint8_t r, g, b;
    bool operator==(const Rgb&) const = default;
};

inline std::ostream& operator<<(std::ostream& out, Rgb p)
{
    return out << "rgb(" << int{p.r} << ", " << int{p.g} << ", " << int{p.b} << ")";
}

struct Image {
    int width = 0;
    int height = 0;
    std::vector<Rgb> pixels;  // row by row from the top left
    Rgb at(int x, int y) const { return pixels[static_cast<std::size_t>(y) * static_cast<std::size_t>(width) + static_cast<std::size_t>(x)]; }
};

/// A connection to an X display that finds the next top-level window to be
/// created, follows its title, reads its pixels and sends input to it.
class XClient {
public:
    explicit XClient(const std::string& display);
    ~XClient();
    XClient(const XClient&) = delete;
    XClient& operator=(const XClient&) = delete;

    /// Waits for a top-level window created after this client connected and
    /// for it to be mapped; true once it has been.
    bool waitForWindow(std::chrono::milliseconds timeout);

    /// The window's title when it was found, then one entry for every time a
    /// title was set since, equal ones included: "FPS: 20" twice in a row
    /// is two changes (handles the events that have come in). The first title
    /// is not counted twice when its setting races with the window being found.
    const std::vector<std::string>& titles();

    /// The window's pixels now.
    Image capture();

    /// Where the window's top-left corner is on the screen.
    std::pair<int, int> position();

    /// The window's WM_CLASS (instance, class); empty strings when unset.
    std::pair<std::string, std::string> wmClass();
    /// The window's _NET_WM_PID, or -1 when unset.
    long wmPid();
    /// The width and height of each icon in the window's _NET_WM_ICON, in order.
    std::vector<std::pair<long, long>> iconSizes();

    /// Asks the X server to give the window a new size (with no window
    /// manager it does so at once) and waits until the window has it.
    bool resize(int width, int height, std::chrono::milliseconds timeout);

    /// Presses and releases the key of `keysym` (an X keysym, e.g. XK_a).
    void key(unsigned long keysym);
    /// Moves the pointer to (x, y) in window pixels.
    void moveTo(int x, int y);
    /// Presses or releases X pointer button 1, 2 or 3 (left, middle, right).
    void button(unsigned int xButton, bool down);
    /// Presses `xButton` at `from`, moves through `steps` even steps to `to`
    /// and releases it there.
    void drag(unsigned int xButton, int fromX, int fromY, int toX, int toY, int steps);

private:
    void pump();
    void readTitle();

    struct Impl;
    Impl* impl_;
    std::vector<std::string> titles_;
};

}  // namespace fennowort::harness
