// Machine code made at run time for one genome: for the batches of eight
// turns in which a lane may bud, the search for each lane's first passing
// Divide rule and, where no lane buds, their Modify rules; for the batches
// in which no lane can bud, their Modify rules and the search for whether
// some Divide rule passes (sim/detail/lanes.h). Private to the tick.
//
// It does what the generic eight-lane code of those batches does (lanes.cpp,
// modifyByStateValue), rule by rule: each Modify rule's conditions tested
// against the eight snapshots, then its multiply, add and two bounds on its
// state value, kept in the lanes where the conditions pass. Which rules,
// offsets and constants there are is known when the code is made, so the
// offsets are written into the instructions, the tests of rules with several
// conditions are made in registers (not stored and read back), and the steps
// that change no float are left out: x * 1 before an add, x + (-0.0) after a
// multiply, max with -infinity and min with +infinity (emitted.cpp says why
// each is exact, NaN and signed zeros included). The rules run in genome
// order, each lane's result to the bit what the one-cell turn gives. Where
// the processor has AVX-512VL, the Modify rules test into a mask register
// and write their last step under it in place of the blend, with the same
// operands in the same order.
//
// The search does what the generic search in genome order does (lanes.cpp,
// searchRun): each Divide rule's tests in genome order, the lanes still
// searching that pass it taking its index (with the slot it aims at), until
// no lane is searching.
//
// What it costs: a few tens of kilobytes per genome, made the first time a
// tick takes its turns eight at a time under that genome (a colony of 50
// cells or more), in some tens of microseconds (bench/tick_bench.cpp,
// BM_EmitModifyCode); the memory is that of earlier genomes' code that no
// world runs any more, where there is some (emitted.cpp, CodeBuffers). The
// memory is writable while the code is written and executable afterwards,
// never both.
#pragma once

#include <cstdint>
#include <memory>

#include "detail/compiled.h"
#include "detail/lane_program.h"

// The builds that make code: x86-64 with the eight-lane turns and xbyak
// (FENNOWORT_JIT=ON at configure time). Elsewhere the generic code runs.
#if FENNOWORT_EIGHT_LANES && defined(FENNOWORT_HAVE_XBYAK)
#define FENNOWORT_EMITTED 1
#else
#define FENNOWORT_EMITTED 0
#endif

namespace fennowort::detail {

/// Machine code made for one genome (sim/detail/emitted.h). Both functions
/// read the snapshots of eight lanes (LaneProgram::snapshots, entries 0 to
/// TEST_VALUES - 1) and their present slots (eight 32-bit masks), and write
/// the state values after the Modify rules of a batch that buds nothing:
/// the six rows of eight state values at `state` (32-byte aligned), from
/// the lanes' own snapshot entries.
struct EmittedFunctions {
    /// The whole of a batch in which some lane may bud, after its snapshots
    /// are gathered. First the search for each lane's first passing Divide
    /// rule in genome order: search[0] holds the lanes still searching
    /// (every bit set) and search[1] each lane's rule found so far
    /// (LaneProgram::divideFound: its index into CompiledGenome::divides and
    /// the slot it aims at); a lane that finds its rule d gets
    /// divideFound[d] and stops searching (a lane that finds none is left
    /// with any value there). Then, where no lane of search[2]
    /// (the lanes that may bud, every bit set) found a rule aimed at a
    /// square not present, the Modify rules on `state`, and 0; else 1, with
    /// `state` unwritten, for the caller to take the Modify rules in genome
    /// order with the children budded.
    uint32_t (*budTurns)(const LaneRow* snapshots, float* state, const void* present, LaneRow* search);
    /// The whole of a batch in which no lane can bud, after its snapshots
    /// are gathered: the Modify rules on `state`, then whether some Divide
    /// rule passes, in any order, for the lanes still searching in
    /// `searching` (every bit set), which keeps those of them for which none
    /// passes. It does what the generic search of those batches does
    /// (lanes.cpp: the cheap-first order, one-comparison rules four at a
    /// time). The present slots are read only where some rule tests
    /// presence.
    void (*quietTurns)(const LaneRow* snapshots, float* state, const void* present, LaneRow* searching);
    /// The state values after only the first `count` Modify rules (genome
    /// order), as budTurns and quietTurns make them after all: the state a
    /// child is budded from, where its Divide rule comes after those rules.
    void (*modifyPrefix)(const LaneRow* snapshots, float* state, const void* present, uint32_t count);
};

/// Sixteen floats, 64 bytes: one snapshot entry of sixteen cells, or one of
/// their state values, for the sixteen-lane turns (sim/detail/lanes16.h).
struct alignas(64) WideRow {
    float values[16];
};

/// Machine code made for one genome, for sixteen lanes with AVX-512
/// (sim/detail/lanes16.h): what a batch of sixteen turns does after its
/// snapshots are gathered, where no lane buds, with the search that tells
/// whether a lane buds. The same rules in the same order as
/// EmittedFunctions, each rule's tests made into a mask register and its
/// last step written under that mask in place of the blend.
struct SixteenLaneFunctions {
    /// Snapshots: entries 0 to TEST_VALUES - 1 of sixteen lanes (64-byte
    /// aligned); present: sixteen 32-bit masks of present slots (read only
    /// where some rule tests presence or some lane searches in genome
    /// order); state: the six rows of sixteen state values (64-byte
    /// aligned), written with their values after the Modify rules, from the
    /// lanes' own snapshot entries, as EmittedFunctions::modify does. Lanes:
    /// in the low 16 bits, those that ask only whether some Divide rule
    /// passes, in any order (bit j: lane j); in the high 16, those that find
    /// their first passing Divide rule in genome order, as
    /// EmittedFunctions::budTurns finds it, and from it whether their child
    /// would be made: that rule's direction aims at a slot that is not
    /// present. Returns, in the low 16 bits, the lanes of either kind for
    /// which no Divide rule passes, and in the high 16 those whose child
    /// would be made. Where some lane searches in genome order, a seventh
    /// row after the state values holds each such lane's rule found
    /// (LaneProgram::divideFound; any value for the others).
    uint32_t (*turns)(const WideRow* snapshots, float* state, const uint32_t* present, uint32_t lanes);
    /// The state values after only the first `count` Modify rules (genome
    /// order), as turns makes them: the state a child is budded from, where
    /// its Divide rule comes after those rules.
    void (*modifyPrefix)(const WideRow* snapshots, float* state, const uint32_t* present, uint32_t count);
};

class EmittedCode {
public:
    /// Forgets the code, for a changed genome.
    void clear();

    /// The code for `compiled` and `program` (built from it), made on the
    /// first call since the last clear(); null when emittedCodeAvailable() is
    /// false or the code could not be made (then the generic code runs).
    const EmittedFunctions* emit(const CompiledGenome& compiled, const LaneProgram& program);

    /// The same for sixteen lanes, made apart on its first call since the
    /// last clear(): null when sixteenLanesAvailable() is false or the code
    /// could not be made (then the turns go eight at a time).
    const SixteenLaneFunctions* emitSixteen(const CompiledGenome& compiled, const LaneProgram& program);

private:
    struct Code;
    struct WideCode;
    // Never written after it is made, so copies of a world share it, on any
    // thread.
    std::shared_ptr<const Code> code_;
    const EmittedFunctions* functions_ = nullptr;
    bool tried_ = false;
    std::shared_ptr<const WideCode> wideCode_;
    const SixteenLaneFunctions* wideFunctions_ = nullptr;
    bool wideTried_ = false;
};

/// Whether this process makes code: the build has it, the processor has
/// AVX2, FENNOWORT_JIT is not set to 0, and the system gave executable
/// memory to a first small function that was made and run. Settled once.
bool emittedCodeAvailable();

/// Why the code is not made, or null when it is: for hosts that say which
/// code takes the turns.
const char* emittedCodeAbsence();

/// Whether this process takes sixteen-lane turns: it makes code
/// (emittedCodeAvailable()), the processor has AVX512F, AVX512BW and
/// AVX512VL, and the system saves and restores their registers (XCR0 has the
/// SSE, AVX, opmask and both ZMM state bits). Settled once.
bool sixteenLanesAvailable();

/// Why the turns do not go sixteen at a time, or null when they do.
const char* sixteenLanesAbsence();

}  // namespace fennowort::detail
