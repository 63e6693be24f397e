// The Python module `fennowort`: a World to tick and read as numpy arrays, its
// pictures, its dump and state hash, and the survey's runs on C++ threads.
//
// Everything handed to Python is a copy (a colony has at most MAX_COLONY
// cells), so no array keeps a World alive or sees it change. Long work (ticks,
// a survey's seeds) runs with the GIL let go; it takes the GIL back a few
// times a second to see whether Ctrl-C was pressed.
#include <pybind11/numpy.h>
#include <pybind11/operators.h>
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>
#include <pybind11/stl/filesystem.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <ctime>
#include <deque>
#include <filesystem>
#include <limits>
#include <mutex>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include <pthread.h>

#include "fennowort/check.h"
#include "fennowort/restart.h"
#include "fennowort/run.h"
#include "fennowort/state.h"
#include "fennowort/world.h"
#include "measures/measures.h"
#include "picture/framing.h"
#include "picture/picture.h"
#include "picture/png.h"
#include "platform/output.h"
#include "platform/parallel.h"
#include "survey/seed_run.h"
#include "survey/survey.h"
#include "survey/survey_engine.h"
#include "survey/survey_file.h"

namespace py = pybind11;
using namespace fennowort;

// An argument that must be a whole number: taken as whatever object it is, so
// that wholeNumber can say what is wrong with it, and named int in the
// signatures that help() shows.
struct Whole {
    py::object value;
};

namespace pybind11::detail {
template <>
struct type_caster<Whole> {
    PYBIND11_TYPE_CASTER(Whole, const_name("int"));
    bool load(handle source, bool)
    {
        value.value = reinterpret_borrow<object>(source);
        return true;
    }
    static handle cast(const Whole& whole, return_value_policy, handle) { return whole.value.inc_ref(); }
};
}  // namespace pybind11::detail

namespace {

constexpr uint64_t MAX_SEED = std::numeric_limits<uint32_t>::max();

// A whole number from Python in 0..max, or ValueError / TypeError naming
// `what`. Anything that is an integer (int, numpy's integers: whatever has
// __index__) is taken; bool and float are not.
uint64_t wholeNumber(const Whole& given, const char* what, uint64_t max)
{
    const py::handle value = given.value;
    if (!PyIndex_Check(value.ptr()) || PyBool_Check(value.ptr()))
        throw py::type_error(std::string(what) + " must be an int, not " +
                             std::string(py::str(py::type::of(value).attr("__name__"))));
    const auto number = py::reinterpret_steal<py::object>(PyNumber_Index(value.ptr()));
    if (!number) throw py::error_already_set();
    int overflow = 0;
    const long long whole = PyLong_AsLongLongAndOverflow(number.ptr(), &overflow);
    if (overflow < 0 || (overflow == 0 && whole < 0))
        throw py::value_error(std::string(what) + " must not be negative, got " + std::string(py::str(number)));
    if (overflow > 0 || static_cast<unsigned long long>(whole) > max)
        throw py::value_error(std::string(what) + " must be at most " + std::to_string(max) + ", got " +
                              std::string(py::str(number)));
    return static_cast<uint64_t>(whole);
}

// Runs Python's signal handlers, a few times a second, from code that runs
// without the GIL. True when one raised (KeyboardInterrupt for Ctrl-C): the
// error is set, for py::error_already_set once the GIL is back. Handlers run
// only in the main thread; elsewhere this never stops anything.
class InterruptCheck {
public:
    bool operator()()
    {
        const auto now = std::chrono::steady_clock::now();
        if (now - last_ < std::chrono::milliseconds(100)) return false;
        last_ = now;
        const py::gil_scoped_acquire gil;
        return PyErr_CheckSignals() != 0;
    }

private:
    std::chrono::steady_clock::time_point last_ = std::chrono::steady_clock::now();
};

// A failure of the runner's as ValueError, with its text.
void raiseValueError(const Outcome& outcome)
{
    if (outcome) throw py::value_error(outcome->lines.front());
}

// The framing of `fennowort-sim --png` with the same options, held to the
// same rules (checkFraming), or ValueError with the command line's words.
Framing pictureFraming(const Whole& width, const Whole& height, bool fit, const std::optional<Whole>& scale)
{
    constexpr uint64_t MAX_INT = std::numeric_limits<int>::max();
    Framing framing;
    framing.fit = fit;
    framing.width = static_cast<int>(wholeNumber(width, "width", MAX_INT));
    framing.height = static_cast<int>(wholeNumber(height, "height", MAX_INT));
    if (scale) framing.scale = static_cast<int>(wholeNumber(*scale, "scale", MAX_INT));
    raiseValueError(checkFraming(framing));
    return framing;
}

// The picture that `framing` gives of `w`, or ValueError when the colony does
// not fit at the scale asked for.
Picture framedPicture(const Framing& framing, const World& w)
{
    ViewState view;
    raiseValueError(framingOf(framing, w.colony(), view));
    Picture picture;
    Picture enlarged;
    const Picture& drawn = drawFramed(framing, w.colony(), view, picture, enlarged);
    return std::move(&drawn == &picture ? picture : enlarged);
}

// ---------------------------------------------------------------------------
// fennowort.World

// What a fork() finds. The forking thread holds the GIL; every other thread
// of the parent is missing in the child, the ones that were ticking a World
// included. So that such a World is whole in the child, a fork waits until
// every tick under way has ended, and no tick starts before it is done:
// ticks begin and end through the counter below (a Dekker handshake on
// sequentially consistent atomics), and the child finds each World between
// two ticks.
std::atomic<bool> forkPending{false};
std::atomic<int> ticksUnderWay{0};
// Bumped in the child of every fork: what was in use in the parent (a tick,
// a copy under way, a survey's threads) is not in use here.
std::atomic<unsigned> forkGeneration{0};

void beforeFork()
{
    forkPending.store(true);
    for (int underWay; (underWay = ticksUnderWay.load()) != 0;) ticksUnderWay.wait(underWay);
}

void afterForkInParent()
{
    forkPending.store(false);
    forkPending.notify_all();
}

void afterForkInChild()
{
    forkGeneration.fetch_add(1);
    ticksUnderWay.store(0);
    forkPending.store(false);
}

// One thread's ticks, as the fork handshake sees them: begin() before a
// tick, end() after it; end() on destruction if a tick is still under way.
class TicksUnderWay {
public:
    TicksUnderWay() { begin(); }
    ~TicksUnderWay() { end(); }
    TicksUnderWay(const TicksUnderWay&) = delete;
    TicksUnderWay& operator=(const TicksUnderWay&) = delete;

    void begin()
    {
        for (;;) {
            ticksUnderWay.fetch_add(1);
            if (!forkPending.load()) break;
            ticksUnderWay.fetch_sub(1);
            ticksUnderWay.notify_all();
            forkPending.wait(true);
        }
        underWay_ = true;
    }

    void end()
    {
        if (!underWay_) return;
        underWay_ = false;
        ticksUnderWay.fetch_sub(1);
        if (forkPending.load()) ticksUnderWay.notify_all();
    }

private:
    bool underWay_ = false;
};

class PyWorld {
public:
    explicit PyWorld(const std::optional<Whole>& seed)
    {
        seed_ = seed ? static_cast<uint32_t>(wholeNumber(*seed, "seed", MAX_SEED))
                     : static_cast<uint32_t>(std::time(nullptr));
        // A fresh World draws the start-up genome, as fennowort-sim's does.
        startUp(world_, seed_);
        growth_.observe(world_);
    }

    PyWorld(const PyWorld& other)
        : world_(other.world_), growth_(other.growth_), seed_(other.seed_), lost_(other.lost_)
    {
    }

    uint32_t seed() const { return seed_; }

    /// The World to read while the GIL is held throughout, or RuntimeError
    /// while another thread ticks it.
    const World& world() const
    {
        if (use().ticking) throw std::runtime_error("this World is ticking in another thread");
        if (lost_)
            throw std::runtime_error("this World ran out of memory in the middle of a tick, which left it incomplete; "
                                     "start another");
        return world_;
    }

    /// Holds the World for a read that may run Python code on the way (making
    /// a numpy array can, and another thread may take the GIL then): until
    /// it ends, a tick or restart in another thread is refused.
    class Reading {
    public:
        explicit Reading(const PyWorld& w) : w_(w), generation_(forkGeneration.load())
        {
            w.world();
            ++w.use().readers;
        }
        ~Reading()
        {
            if (generation_ == forkGeneration.load()) --w_.use().readers;
        }
        Reading(const Reading&) = delete;
        Reading& operator=(const Reading&) = delete;
        const World& world() const { return w_.world_; }

    private:
        const PyWorld& w_;
        unsigned generation_;
    };

    uint64_t tick(const Whole& n)
    {
        const uint64_t ticks = wholeNumber(n, "the number of ticks", std::numeric_limits<int64_t>::max());
        changing();
        // Cleared on every way out, a MemoryError or KeyboardInterrupt too;
        // declared before noGil, so it runs with the GIL taken back.
        struct Ticking {
            Use& use;
            unsigned generation = forkGeneration.load();
            ~Ticking()
            {
                if (generation == forkGeneration.load()) use.ticking = false;
            }
        } ticking{use()};
        ticking.use.ticking = true;
        RunOutcome outcome;
        {
            const py::gil_scoped_release noGil;
            InterruptCheck interrupted;
            TicksUnderWay underWay;
            TickObserver observer;
            observer.afterTick = [&](const World& now, uint64_t) {
                growth_.observe(now);
                underWay.end();
                const bool stop = interrupted();
                underWay.begin();
                return stop ? "interrupted" : "";
            };
            try {
                outcome = runTicks(world_, ticks, false, observer);
            } catch (...) {
                // A tick stopped part way (std::bad_alloc: MemoryError)
                // leaves some cells ticked and others not.
                lost_ = true;
                throw;
            }
        }
        if (!outcome.failed.empty()) throw py::error_already_set();
        return outcome.restarts;
    }

    PyWorld copy() const
    {
        world();
        return *this;
    }

    void setGenome(const Genome& genome)
    {
        changing();
        fennowort::setGenome(world_, genome);
    }

    void restart(bool sameGenome)
    {
        changing();
        fennowort::restart(world_, !sameGenome);
        growth_.observe(world_);
    }

    const GrowthLog& growth() const
    {
        world();
        return growth_;
    }

private:
    struct Use {
        bool ticking = false;  // a tick runs without the GIL
        int readers = 0;       // Readings under way
        unsigned generation = 0;
    };

    // What is in use in this process: a child of fork() finds nothing in
    // use, whatever its parent was doing.
    Use& use() const
    {
        const unsigned now = forkGeneration.load();
        if (use_.generation != now) use_ = Use{false, 0, now};
        return use_;
    }

    void changing() const
    {
        world();
        if (use().readers > 0) throw std::runtime_error("this World is being read in another thread");
    }

    World world_;
    GrowthLog growth_;  // the current run's size at the ticks it grew, for half()
    uint32_t seed_ = 0;
    bool lost_ = false;  // a tick ended part way
    // Read and written only with the GIL.
    mutable Use use_;
};

template <typename T, size_t Columns>
py::array_t<T> cellArray(const PyWorld& w, auto&& fill)
{
    const PyWorld::Reading reading(w);
    const auto& colony = reading.world().colony();
    std::vector<py::ssize_t> shape{static_cast<py::ssize_t>(colony.size())};
    if constexpr (Columns > 1) shape.push_back(static_cast<py::ssize_t>(Columns));
    py::array_t<T> array(shape);
    T* out = array.mutable_data();
    for (const Cell& cell : colony) {
        fill(cell, out);
        out += Columns;
    }
    return array;
}

py::array_t<uint8_t> pictureArray(const Picture& picture)
{
    py::array_t<uint8_t> array({static_cast<py::ssize_t>(picture.height), static_cast<py::ssize_t>(picture.width),
                                py::ssize_t{3}});
    std::copy(picture.rgb.begin(), picture.rgb.end(), array.mutable_data());
    return array;
}

// ---------------------------------------------------------------------------
// fennowort.survey

// The survey's columns, in the CSV's order.
std::vector<std::string> surveyColumns()
{
    std::vector<std::string> names;
    std::string_view header = SURVEY_HEADER.substr(0, SURVEY_HEADER.size() - 1);
    for (size_t comma; (comma = header.find(',')) != std::string_view::npos; header.remove_prefix(comma + 1))
        names.emplace_back(header.substr(0, comma));
    names.emplace_back(header);
    return names;
}

// One row as a dict of the CSV's columns and values, read off the survey's
// line (without its '\n') so that the two cannot differ; the hash is an int,
// as World.state_hash() gives it.
py::dict surveyRow(const std::vector<std::string>& columns, std::string_view line)
{
    py::dict row;
    for (const std::string& name : columns) {
        const size_t comma = std::min(line.find(','), line.size());
        const std::string field(line.substr(0, comma));
        row[py::str(name)] = py::reinterpret_steal<py::object>(
            PyLong_FromString(field.c_str(), nullptr, name == "hash" ? 16 : 10));
        line.remove_prefix(std::min(comma + 1, line.size()));
    }
    return row;
}

// The survey's engine (the runner's pool and ordered ring) on a thread of its
// own, its lines handed to the reader through a short queue. The engine
// writes on only when the queue has room, so at most its ring and the queue
// are run ahead of the reader, however slowly the rows are read.
class SurveyThreads {
public:
    SurveyThreads(uint32_t first, uint32_t last, uint64_t ticks, unsigned threads)
        : columns_(surveyColumns()),
          limit_(16 * size_t{threads}),
          engine_(first, uint64_t{last} - first + 1, threads, 16 * size_t{threads},
                  [this, ticks](uint32_t seed) { return runOne(seed, ticks); },
                  [this](std::string_view lines) { return take(lines); })
    {
        thread_ = std::thread([this] {
            std::string error;
            std::exception_ptr thrown;
            try {
                if (Outcome failed = engine_.run([this] { return cancelled_.load(); }, {}, {}))
                    error = failed->lines.front();
            } catch (...) {
                thrown = std::current_exception();  // std::bad_alloc, for MemoryError
            }
            const std::lock_guard<std::mutex> lock(mutex_);
            error_ = std::move(error);
            thrown_ = thrown;
            ended_ = true;
            changed_.notify_all();
        });
    }

    ~SurveyThreads() { stop(); }

    py::dict next()
    {
        std::optional<std::string> line;
        bool interruptedNow = false;
        {
            const py::gil_scoped_release noGil;
            InterruptCheck interrupted;
            std::unique_lock<std::mutex> lock(mutex_);
            while (lines_.empty() && !ended_ && !stopped_) {
                changed_.wait_for(lock, std::chrono::milliseconds(100));
                lock.unlock();
                interruptedNow = interrupted();
                lock.lock();
                if (interruptedNow) break;
            }
            if (!interruptedNow && !lines_.empty()) {
                line = std::move(lines_.front());
                lines_.pop_front();
            }
        }
        if (interruptedNow) throw py::error_already_set();
        if (!line) {
            stop();
            if (thrown_) std::rethrow_exception(thrown_);
            if (!error_.empty()) throw std::runtime_error(error_);
            throw py::stop_iteration();
        }
        changed_.notify_all();
        return surveyRow(columns_, *line);
    }

    /// Stops the engine, the seeds it is running between two ticks; no more
    /// rows.
    void stop()
    {
        {
            const std::lock_guard<std::mutex> lock(mutex_);
            stopped_ = true;
            lines_.clear();
        }
        cancelled_.store(true);
        changed_.notify_all();
        const py::gil_scoped_release noGil;
        // Once, however many Python threads stop it at the same time.
        std::call_once(joined_, [this] { thread_.join(); });
    }

private:
    SeedLine runOne(uint32_t seed, uint64_t ticks)
    {
        // A stopped survey leaves the seeds it is running between two ticks:
        // the exception unwinds the run's own World and nothing else, and the
        // fault stops the engine.
        struct Cancelled {};
        SeedWatch watch;
        watch.afterTick = [this](const World&, uint64_t) {
            if (cancelled_.load(std::memory_order_relaxed)) throw Cancelled{};
        };
        SeedLine result;
        try {
            runSeed(seed, ticks, false, result.record, result.fault, watch);
        } catch (const Cancelled&) {
            result.fault = "stopped";
            return result;
        }
        result.line = formatRecord(result.record);
        return result;
    }

    // The engine's writer: waits for room in the queue, then queues the lines.
    bool take(std::string_view lines)
    {
        std::unique_lock<std::mutex> lock(mutex_);
        changed_.wait(lock, [this] { return stopped_ || lines_.size() < limit_; });
        if (stopped_) return false;
        for (size_t end; (end = lines.find('\n')) != std::string_view::npos; lines.remove_prefix(end + 1))
            lines_.emplace_back(lines.substr(0, end));
        changed_.notify_all();
        return true;
    }

    std::vector<std::string> columns_;
    size_t limit_;
    std::mutex mutex_;
    std::condition_variable changed_;  // lines queued or taken, the engine ended, or stop
    std::deque<std::string> lines_;    // the next rows' lines, in seed order
    bool ended_ = false;
    bool stopped_ = false;
    std::string error_;                   // why the engine could not start its threads
    std::exception_ptr thrown_;           // what the engine threw
    std::atomic<bool> cancelled_{false};  // stopped_, read without the lock
    SurveyEngine engine_;
    std::thread thread_;
    std::once_flag joined_;
};

// A survey as Python holds it. In the child of a fork() its threads are
// missing (they run on in the parent) and its locks may be held by them: it
// says so, and its state is left as it is, never waited for or freed.
class SurveyRun {
public:
    SurveyRun(uint32_t first, uint32_t last, uint64_t ticks, unsigned threads)
        : generation_(forkGeneration.load()), threads_(std::make_unique<SurveyThreads>(first, last, ticks, threads))
    {
    }

    ~SurveyRun()
    {
        if (forked()) static_cast<void>(threads_.release());
    }

    SurveyRun(const SurveyRun&) = delete;
    SurveyRun& operator=(const SurveyRun&) = delete;

    py::dict next()
    {
        if (forked())
            throw std::runtime_error("this survey was started before os.fork(): its threads run in the parent process");
        return threads_->next();
    }

    void stop()
    {
        if (!forked()) threads_->stop();
    }

private:
    bool forked() const { return generation_ != forkGeneration.load(); }

    unsigned generation_;
    std::unique_ptr<SurveyThreads> threads_;
};

}  // namespace

PYBIND11_MODULE(fennowort, m)
{
    m.doc() = R"(A colony of coloured square cells grown by a random genome.

A World is one run, as `fennowort-sim --seed S` makes it: a genome of 90
rules shared by every cell, and a colony grown from one seed cell. Tick it,
then read it as numpy arrays (copies), draw it, or dump it:

    >>> import fennowort
    >>> w = fennowort.World(seed=1129)
    >>> w.tick(300)
    1
    >>> len(w), w.birth_count
    (31985, 31984)
    >>> w.positions().shape
    (31985, 2)
    >>> w.save_png("colony.png", fit=True)

survey(first, last, ticks) runs many seeds on C++ threads and yields one row
per seed, in seed order, with the columns of `fennowort-sim --survey`.

After os.fork(), the child finds every World between two ticks and free to
use; a survey started before the fork runs on in the parent, and in the child
its next() raises RuntimeError.)";
    m.attr("__version__") = FENNOWORT_VERSION;

    // numpy now, while nothing else of this module runs: making the first
    // array would import it, and an import runs Python code, during which
    // another thread may take the GIL.
    py::module_::import("numpy");
    static_cast<void>(py::array_t<int32_t>(0));
    static std::once_flag forkHandlers;
    std::call_once(forkHandlers, [] { pthread_atfork(beforeFork, afterForkInParent, afterForkInChild); });

    m.attr("DIVIDE") = codeOf(Action::Divide);
    m.attr("MODIFY") = codeOf(Action::Modify);
    m.attr("AT_MOST") = codeOf(ConditionKind::AtMost);
    m.attr("AT_LEAST") = codeOf(ConditionKind::AtLeast);
    m.attr("SUBTRACT") = codeOf(Op::Subtract);
    m.attr("ADD") = codeOf(Op::Add);
    m.attr("MULTIPLY") = codeOf(Op::Multiply);
    m.attr("VIEW_WIDTH") = VIEW_WIDTH;
    m.attr("VIEW_HEIGHT") = VIEW_HEIGHT;
    m.attr("MAX_PICTURE_SIDE") = MAX_PICTURE_SIDE;
    m.attr("MAX_COLONY") = MAX_COLONY;

    py::class_<Condition>(m, "Condition", "One comparison of a rule: entry slot_a against entry slot_b of the "
                                          "54-entry neighbourhood, AT_MOST or AT_LEAST.")
        .def(py::init([](int32_t slotA, int32_t slotB, int32_t kind) { return Condition{slotA, slotB, ConditionKind{kind}}; }),
             py::arg("slot_a") = 0, py::arg("slot_b") = 0, py::arg("kind") = 0)
        .def_readwrite("slot_a", &Condition::slotA, "0..53")
        .def_readwrite("slot_b", &Condition::slotB, "0..53")
        .def_property("kind", [](const Condition& c) { return codeOf(c.kind); },
                      [](Condition& c, int32_t kind) { c.kind = ConditionKind{kind}; }, "AT_MOST (0) or AT_LEAST (1)")
        .def(py::self == py::self)
        .def("__repr__", [](const Condition& c) {
            return "Condition(slot_a=" + std::to_string(c.slotA) + ", slot_b=" + std::to_string(c.slotB) +
                   ", kind=" + std::to_string(codeOf(c.kind)) + ")";
        });

    // A rule's conditions and child delta from Python lists, or ValueError.
    auto conditionsOf = [](const std::vector<Condition>& list) {
        if (list.size() > MAX_CONDITIONS)
            throw py::value_error("a rule holds at most 3 conditions, got " + std::to_string(list.size()));
        Conditions conditions;
        for (const Condition& condition : list) conditions.push_back(condition);
        return conditions;
    };
    auto childDeltaOf = [](const std::vector<float>& list) {
        if (list.size() != STATE_SIZE)
            throw py::value_error("child_delta holds 6 values, got " + std::to_string(list.size()));
        std::array<float, STATE_SIZE> delta{};
        std::copy(list.begin(), list.end(), delta.begin());
        return delta;
    };

    py::class_<Rule>(m, "Rule", "One rule of the genome, with every field the dump prints. The codes are the ints "
                                "the dump prints: action DIVIDE (0) or MODIFY (2), op SUBTRACT (0), ADD (1) or "
                                "MULTIPLY (2). Any 32-bit code may be set; a rule with a code the generator never "
                                "draws does nothing.")
        .def(py::init([=](int32_t action, int32_t direction, const std::vector<float>& childDelta, int32_t stateIndex,
                          int32_t op, float amount, const std::vector<Condition>& conditions) {
                 Rule rule;
                 rule.action = Action{action};
                 rule.direction = direction;
                 rule.childDelta = childDeltaOf(childDelta);
                 rule.stateIndex = stateIndex;
                 rule.op = Op{op};
                 rule.amount = amount;
                 rule.conditions = conditionsOf(conditions);
                 return rule;
             }),
             py::arg("action") = codeOf(Action::Modify), py::arg("direction") = 0,
             py::arg("child_delta") = std::vector<float>(STATE_SIZE, 0.0f), py::arg("state_index") = 0,
             py::arg("op") = codeOf(Op::Subtract), py::arg("amount") = 0.0f,
             py::arg("conditions") = std::vector<Condition>{})
        .def_property("action", [](const Rule& r) { return codeOf(r.action); },
                      [](Rule& r, int32_t action) { r.action = Action{action}; }, "DIVIDE or MODIFY")
        .def_readwrite("direction", &Rule::direction, "Divide: the row of the direction table, 0..7")
        .def_readwrite("state_index", &Rule::stateIndex, "Modify: which state value")
        .def_property("op", [](const Rule& r) { return codeOf(r.op); }, [](Rule& r, int32_t op) { r.op = Op{op}; },
                      "Modify: SUBTRACT, ADD or MULTIPLY")
        .def_readwrite("amount", &Rule::amount, "Modify: the operand (a float32 value)")
        .def_property("child_delta",
                      [](const Rule& r) { return std::vector<float>(r.childDelta.begin(), r.childDelta.end()); },
                      [=](Rule& r, const std::vector<float>& delta) { r.childDelta = childDeltaOf(delta); },
                      "Divide: six values added to the state a child inherits (a copy; set a new list to change it)")
        .def_property("conditions",
                      [](const Rule& r) { return std::vector<Condition>(r.conditions.begin(), r.conditions.end()); },
                      [=](Rule& r, const std::vector<Condition>& conditions) { r.conditions = conditionsOf(conditions); },
                      "The conditions, all of which must hold: at most 3 (a copy; set a new list to change them)")
        .def(py::self == py::self)
        .def("__repr__", [](const Rule& r) {
            return "Rule(action=" + std::to_string(codeOf(r.action)) + ", direction=" + std::to_string(r.direction) +
                   ", state_index=" + std::to_string(r.stateIndex) + ", op=" + std::to_string(codeOf(r.op)) +
                   ", conditions=" + std::to_string(r.conditions.size()) + ")";
        });

    py::class_<PyWorld>(m, "World", R"(One run of the simulation.

World(seed=None) starts a run as fennowort-sim does: the start-up genome, then
the generator seeded with `seed` (0..2**32-1; from the clock when None) and the
seed cell. The same seed always gives the same run.)")
        .def(py::init<const std::optional<Whole>&>(), py::arg("seed") = py::none())
        .def_property_readonly("seed", &PyWorld::seed, "The seed this run started from.")
        .def("tick", &PyWorld::tick, py::arg("n") = 1, R"(Runs n ticks (n >= 0) and returns how many restarts the stall
check made among them (a genome that placed no child in its first three ticks
is replaced). Runs without the GIL, so worlds in other threads tick at the same
time; Ctrl-C stops it between two ticks.)")
        .def("restart", &PyWorld::restart, py::arg("same_genome") = false, R"(Ends the run and starts another
from a new seed cell: with a new genome (the window program's r key), or with
this one when same_genome (its e key). The generator goes on from where it is.)")
        .def("__len__", [](const PyWorld& w) { return w.world().cellCount(); }, "The number of cells.")
        .def_property_readonly("tick_count", [](const PyWorld& w) { return w.world().tickCount; },
                               "Ticks of the current run (since the last restart).")
        .def_property_readonly("birth_count", [](const PyWorld& w) { return w.world().birthCount; },
                               "Children placed in the current run.")
        .def("positions", [](const PyWorld& w) {
            return cellArray<int32_t, 2>(w, [](const Cell& c, int32_t* out) { out[0] = c.x; out[1] = c.y; });
        }, "(N, 2) int32: every cell's x and y in grid squares, in colony order (the order of the tick and the "
           "drawing).")
        .def("states", [](const PyWorld& w) {
            return cellArray<float, STATE_SIZE>(w, [](const Cell& c, float* out) {
                std::copy(c.state.begin(), c.state.end(), out);
            });
        }, "(N, 6) float32: every cell's six state values; the first three are its colour.")
        .def("generations_left", [](const PyWorld& w) {
            return cellArray<int32_t, 1>(w, [](const Cell& c, int32_t* out) { *out = c.generationsLeft; });
        }, "(N,) int32: how many more generations each cell's line may bud.")
        .def("has_divided", [](const PyWorld& w) {
            return cellArray<bool, 1>(w, [](const Cell& c, bool* out) { *out = c.hasDivided; });
        }, "(N,) bool: whether each cell budded a child in the last tick.")
        .def("colours", [](const PyWorld& w) {
            return cellArray<uint8_t, 3>(w, [](const Cell& c, uint8_t* out) {
                for (int i = 0; i < 3; ++i) out[i] = colourByte(c.state[static_cast<size_t>(i)]);
            });
        }, "(N, 3) uint8: every cell's colour as drawn (state values 0..2 clamped and scaled to 0..255).")
        .def_property("genome", [](const PyWorld& w) { return w.world().genome.rules(); }, &PyWorld::setGenome,
                      "The genome: a list of Rule (90 from the generator), in the order they are applied (a copy). "
                      "Set a list of Rule to change it: the colony, the counters and the generator stay, and the "
                      "next tick applies the new rules.")
        .def("picture", [](const PyWorld& w, const Whole& width, const Whole& height, bool fit,
                           const std::optional<Whole>& scale) {
            return pictureArray(framedPicture(pictureFraming(width, height, fit, scale), w.world()));
        }, py::arg("width") = VIEW_WIDTH, py::arg("height") = VIEW_HEIGHT, py::arg("fit") = false,
        py::arg("scale") = py::none(),
        R"((height, width, 3) uint8: the pixels that `fennowort-sim --png` writes with the same options.
Without fit, the window's view of 1800 x 1000, or with `scale` (1 to 9) that
picture `scale` times over; with fit=True, framed on the colony in a
width x height picture (1 to 16384 each), each square a whole number of
pixels: the largest that fits, or `scale` (1 to 1000) when given, and then
ValueError when the colony does not fit. ValueError for options that
`fennowort-sim --png` refuses, in its words.)")
        .def("save_png", [](const PyWorld& w, const std::filesystem::path& path, const Whole& width,
                            const Whole& height, bool fit, const std::optional<Whole>& scale) {
            const Picture picture = framedPicture(pictureFraming(width, height, fit, scale), w.world());
            std::vector<uint8_t> png;
            Outcome error = encodePng(picture, png);
            if (!error) error = writeFileWhole(path.string(), png);
            if (error) {
                const std::string line = within("cannot write " + path.string() + ": ", std::move(*error)).lines.front();
                PyErr_SetString(PyExc_OSError, line.c_str());
                throw py::error_already_set();
            }
        }, py::arg("path"), py::arg("width") = VIEW_WIDTH, py::arg("height") = VIEW_HEIGHT, py::arg("fit") = false,
        py::arg("scale") = py::none(),
        "Writes picture(width, height, fit, scale) to the PNG file `path` as --png does, whole or not at all; "
        "OSError if it cannot.")
        .def("dump", [](const PyWorld& w) { return dumpText(w.world()); },
             "The text that `fennowort-sim --dump` prints after its summary line: a line per rule, then a line per "
             "cell.")
        .def("state_hash", [](const PyWorld& w) { return stateHash(w.world()); },
             "The 64-bit hash of the genome and the colony that the survey's hash column holds.")
        .def("symmetry", [](const PyWorld& w) { return symmetry(w.world().colony()); },
             "The shape's best symmetry now, 0 to 1000: of the mirrors and turns that map the colony's bounding "
             "box onto itself, the most cells sent onto cells, as floor(1000 * count / cells).")
        .def("half", [](const PyWorld& w) { return w.growth().half(); },
             "The first tick of the current run at which the colony held at least ceil(cells / 2) of the cells "
             "it holds now (tick 0 is the lone seed cell).")
        .def("lz", [](const PyWorld& w) { return lzPhrases(w.world().colony()); },
             "The phrases of the LZ78 parse of the shape now: its bounding box row by row from the smallest y, "
             "1 for a cell, 0 for an empty square.")
        .def("__copy__", [](const PyWorld& w) { return w.copy(); }, "An independent copy of the run.")
        .def("__deepcopy__", [](const PyWorld& w, const py::dict&) { return w.copy(); })
        .def("__repr__", [](const PyWorld& w) {
            const World& world = w.world();
            return "<fennowort.World seed=" + std::to_string(w.seed()) + " tick_count=" +
                   std::to_string(world.tickCount) + " cells=" + std::to_string(world.cellCount()) + ">";
        });

    py::class_<SurveyRun>(m, "Survey", "The rows of survey(): an iterator; close() stops its threads.")
        .def("__iter__", [](SurveyRun& s) -> SurveyRun& { return s; })
        .def("__next__", &SurveyRun::next)
        .def("close", &SurveyRun::stop, "Stops the survey and its threads at once; no more rows.")
        .def("__enter__", [](SurveyRun& s) -> SurveyRun& { return s; })
        .def("__exit__", [](SurveyRun& s, const py::args&) { s.stop(); });

    m.def("survey", [](const Whole& first, const Whole& last, const Whole& ticks, const std::optional<Whole>& threads) {
        const uint64_t from = wholeNumber(first, "first", MAX_SEED);
        const uint64_t to = wholeNumber(last, "last", MAX_SEED);
        if (from > to)
            throw py::value_error("first (" + std::to_string(from) + ") must not be after last (" +
                                  std::to_string(to) + ")");
        const uint64_t count = wholeNumber(ticks, "ticks", std::numeric_limits<int64_t>::max());
        unsigned workers = usableCpus();
        if (threads) {
            workers = static_cast<unsigned>(wholeNumber(*threads, "threads", 1024));
            if (workers == 0) throw py::value_error("threads must be at least 1");
        }
        return std::make_unique<SurveyRun>(static_cast<uint32_t>(from), static_cast<uint32_t>(to), count, workers);
    }, py::arg("first"), py::arg("last"), py::arg("ticks") = 1000, py::arg("threads") = py::none(),
    R"(Runs seeds first..last (inclusive), each for `ticks` ticks from start-up as
World(seed).tick(ticks) does, on `threads` C++ threads (default: the CPUs this
process may use), and yields one dict per seed in seed order, with the columns
and values of `fennowort-sim --survey` (the hash as an int, as state_hash()
gives it). Rows are computed ahead of the reader, a bounded number of them.)");
}
