#include "detail/emitted.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <map>
#include <utility>
#include <vector>

#include "fennowort/rules.h"

#if FENNOWORT_EMITTED
#include <cpuid.h>
#include <sys/mman.h>
#include <unistd.h>

#include <mutex>
#include <new>

#include <xbyak/xbyak.h>
#endif

namespace fennowort::detail {

#if FENNOWORT_EMITTED

namespace {

constexpr uint32_t bitsOf(float value) { return std::bit_cast<uint32_t>(value); }

// _CMP_LE_OQ: ordered less-or-equal, false when either side is NaN, as the
// generic code's comparisons.
constexpr uint8_t LESS_OR_EQUAL = 0x12;

// Bytes of int3 before the entry: the code never starts at the first byte of
// its mapping, so a sanitizer that reads a few bytes ahead of a function it
// calls through a pointer reads these.
constexpr int LEAD = 16;

// Which steps of a Modify action's multiply, add and two bounds can change a
// value (the comment on GenomeCode says why the others are left out).
struct Steps {
    bool multiply;
    bool add;
    bool low;
    bool high;
};

Steps stepsOf(const ModifyAction& action)
{
    const bool multiply = bitsOf(action.factor) != bitsOf(1.0f) || bitsOf(action.addend) == bitsOf(-0.0f);
    return {multiply, !(multiply && bitsOf(action.addend) == bitsOf(-0.0f)),
            bitsOf(action.low) != bitsOf(-std::numeric_limits<float>::infinity()),
            bitsOf(action.high) != bitsOf(std::numeric_limits<float>::infinity())};
}

// The memory of the machine code, kept from genome to genome for the whole
// process: a survey makes code for a new genome every few seeds, and memory
// mapped afresh each time costs a mapping, a page fault for each page the
// code is written to and an unmapping, where kept memory costs only the two
// changes of protection that any code takes (writable while it is written,
// executable afterwards, never both). A buffer comes back when the last
// world running its code lets that go (copies of a world share their code,
// sim/detail/emitted.h), and is made writable, not executable, before it is
// kept, so no code that can still run is written over; one that cannot be
// made writable again is unmapped instead. Sizes go up to a power of two
// pages, so a kept buffer fits the next genome's code of its kind; at most
// KEPT buffers are kept, the rest unmapped. Each mapping's size is written
// in its first bytes, before the code, and the pool allocates nothing on the
// heap. The code's own protection is set by its maker (setProtectModeRE),
// so useProtect() is false.
class CodeBuffers final : public Xbyak::Allocator {
public:
    uint8_t* alloc(std::size_t size) override
    {
        std::size_t capacity = pageSize();
        while (capacity < size + HEADER) capacity *= 2;
        {
            const std::lock_guard lock(mutex_);
            for (std::size_t i = 0; i < count_; ++i) {
                if (capacityOf(kept_[i]) != capacity) continue;
                uint8_t* const mapping = kept_[i];
                kept_[i] = kept_[--count_];
                return mapping + HEADER;
            }
        }
        void* const mapped = mmap(nullptr, capacity, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (mapped == MAP_FAILED) throw Xbyak::Error(Xbyak::ERR_CANT_ALLOC);
        auto* const mapping = static_cast<uint8_t*>(mapped);
        std::memcpy(mapping, &capacity, sizeof capacity);
        return mapping + HEADER;
    }

    void free(uint8_t* code) override
    {
        if (code == nullptr) return;
        uint8_t* const mapping = code - HEADER;
        const std::size_t capacity = capacityOf(mapping);
        const std::lock_guard lock(mutex_);
        if (count_ < KEPT && mprotect(mapping, capacity, PROT_READ | PROT_WRITE) == 0) kept_[count_++] = mapping;
        else munmap(mapping, capacity);
    }

    bool useProtect() const override { return false; }

private:
    static constexpr std::size_t KEPT = 64;
    // The mapping's size, then the code from the next cache line.
    static constexpr std::size_t HEADER = 64;
    static std::size_t pageSize()
    {
        static const auto page = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
        return page;
    }
    static std::size_t capacityOf(const uint8_t* mapping)
    {
        std::size_t capacity = 0;
        std::memcpy(&capacity, mapping, sizeof capacity);
        return capacity;
    }
    std::mutex mutex_;
    std::array<uint8_t*, KEPT> kept_{};  // the first count_: writable and not executable, running nothing
    std::size_t count_ = 0;
};

// Made in static storage and never destroyed: code held by a world that
// outlives the statics of this file still gives its memory back.
CodeBuffers& codeBuffers()
{
    alignas(CodeBuffers) static unsigned char storage[sizeof(CodeBuffers)];
    static CodeBuffers* const buffers = new (storage) CodeBuffers;
    return *buffers;
}

// The distinct constants that a function reads, in the order first asked
// for, to be placed after its code.
struct ConstantPool {
    std::size_t indexOf(uint32_t bits)
    {
        auto found = indexes.find(bits);
        if (found == indexes.end()) {
            found = indexes.emplace(bits, values.size()).first;
            values.push_back(bits);
        }
        return found->second;
    }
    std::map<uint32_t, std::size_t> indexes;
    std::vector<uint32_t> values;
};

// The code made for one genome: budTurns (emitBudTurns) and quietTurns
// (emitQuietTurns), in one mapping, with one pool of constants after them.
// Both end with the Modify rules of a batch that buds nothing (emitModify),
// in genome order, each the steps of modifyRun in lanes.cpp for one rule:
//
//   pass   = the rule's comparisons (ordered <=) and presence tests, and-ed
//   result = min(high, max(low, value * factor + addend))
//   value  = pass ? result : value
//
// with the operands in the same order (value first in the multiply and the
// add, the bound first in max and min), which decides the result when an
// operand is NaN or both are zeros. The steps left out change no value:
// - x * 1 is x for every x but a signalling NaN, which it quiets; the add
//   that follows quiets it too, and gives the same result from x as from
//   x * 1 (a NaN operand comes through first in both). So the multiply by 1
//   is left out only where the add is kept.
// - x + (-0.0) is x for every x (+0.0 + -0.0 is +0.0) but a signalling NaN;
//   it is left out only after a multiply, whose result is never one.
// - max(-infinity, x) is x and min(+infinity, x) is x for every x: the bound
//   is never greater (less) than x, so x comes through, NaN included.
// Rules of other state values in between change nothing that a rule reads:
// conditions read the snapshot, and a rule reads and writes only its own
// state value, which stays in its register.
class GenomeCode : public Xbyak::CodeGenerator {
public:
    // masks: the processor has AVX512F and VL (sixteenLanesAvailable()), so
    // the Modify rules test into a mask register, write their last step
    // under it in place of the blend, and keep more snapshot entries in
    // registers 16 to 31.
    GenomeCode(std::size_t size, const CompiledGenome& compiled, const LaneProgram& program, bool masks)
        : Xbyak::CodeGenerator(size, Xbyak::DontSetProtectRWE, &codeBuffers()), masks_(masks)
    {
        using namespace Xbyak;
        for (int i = 0; i < LEAD; ++i) db(0xCC);
        emitBudTurns(compiled, program);
        emitQuietTurns(compiled, program);
        emitModifyPrefix(compiled, program);

        align(32);
        L(pool_);
        for (const uint32_t bits : constants_.values) {
            for (int lane = 0; lane < 8; ++lane) dd(bits);
        }
    }

    const uint8_t* budEntry() const { return budEntry_.getAddress(); }
    const uint8_t* quietEntry() const { return quietEntry_.getAddress(); }
    const uint8_t* prefixEntry() const { return prefixEntry_.getAddress(); }

private:
    // The registers of the functions: the six state values (the Modify
    // rules), or the search's lanes and rules found (budTurns, before its
    // Modify rules) in the first two; the lanes still searching after the
    // Modify rules (quietTurns), in the first once the state values are
    // stored.
    const Xbyak::Ymm values_[STATE_SIZE] = {Xbyak::Ymm(0), Xbyak::Ymm(1), Xbyak::Ymm(2),
                                            Xbyak::Ymm(3), Xbyak::Ymm(4), Xbyak::Ymm(5)};
    const Xbyak::Ymm pass_{6};
    const Xbyak::Ymm result_{7};
    const Xbyak::Ymm test_{8};
    const Xbyak::Ymm bound_{9};
    const Xbyak::Ymm searching_{0};
    // Where budTurns and quietTurns keep the snapshot entries compared most
    // often (keepEntries).
    static constexpr int KEPT_FIRST = 10;
    static constexpr int KEPT_COUNT = 3;
    // With masks, also these, which only EVEX instructions reach.
    static constexpr int KEPT_HIGH_FIRST = 16;
    static constexpr int KEPT_HIGH_COUNT = 16;
    const bool masks_;
    // With masks: a Modify rule's lanes that pass.
    const Xbyak::Opmask passMask_{1};
    const Xbyak::Ymm presentSlots_{13};
    const Xbyak::Ymm zero_{14};
    const Xbyak::Ymm one_{15};

    // The Modify rules of a batch that buds nothing, to the state values
    // stored (snapshots = rdi, state = rsi, present = rdx); with `prologue`,
    // from the pool's address, the kept entries and the present slots on,
    // else after emitPrologue(). The state values start as the lanes' own
    // snapshot entries (slot SELF_SLOT's), which hold them: the generic code
    // starts from the same entries.
    // With `stop`, only the first ecx rules: the count is compared before
    // each.
    void emitModify(const CompiledGenome& compiled, const LaneProgram& program, bool prologue,
                    Xbyak::Label* stop = nullptr)
    {
        using namespace Xbyak;
        const Reg64 snapshots = rdi;
        const Reg64 state = rsi;
        if (prologue) emitPrologue(program, program.testsPresence);
        for (int k = 0; k < STATE_SIZE; ++k)
            vmovaps(values_[k], yword[snapshots + static_cast<int>(sizeof(LaneRow)) * (SELF_SLOT * STATE_SIZE + k)]);
        vxorps(zero_, zero_, zero_);
        vmovaps(one_, constant(bitsOf(1.0f)));

        for (std::size_t i = 0; i < compiled.modifies.size(); ++i) {
            if (stop != nullptr) {
                cmp(ecx, static_cast<uint32_t>(i));
                je(*stop, T_NEAR);
            }
            const ModifyAction& action = compiled.modifies[i];
            if (masks_) {
                emitMaskedModify(program, program.modifies[i], action);
                continue;
            }
            const bool masked = emitTests(program, program.modifies[i], pass_, test_, presentSlots_);

            const Ymm& value = values_[action.stateIndex];
            const Steps steps = stepsOf(action);
            const Ymm* from = &value;
            if (steps.multiply) {
                vmulps(result_, *from, constant(bitsOf(action.factor)));
                from = &result_;
            }
            if (steps.add) vaddps(result_, *from, constant(bitsOf(action.addend)));
            if (steps.low) vmaxps(result_, boundRegister(action.low, zero_, one_, bound_), result_);
            if (steps.high) vminps(result_, boundRegister(action.high, zero_, one_, bound_), result_);
            if (masked) vblendvps(value, value, result_, pass_);
            else vmovaps(value, result_);
        }

        if (stop != nullptr) L(*stop);
        for (int k = 0; k < STATE_SIZE; ++k) vmovaps(yword[state + 32 * k], values_[k]);
    }

    // modifyPrefix(snapshots = rdi, state = rsi, present = rdx, count =
    // ecx): the first `count` Modify rules only (emitModify).
    void emitModifyPrefix(const CompiledGenome& compiled, const LaneProgram& program)
    {
        using namespace Xbyak;
        Label stop;
        align(16);
        L(prefixEntry_);
        emitModify(compiled, program, true, &stop);
        vzeroupper();
        ret();
        kept_.clear();
    }

    // One Modify rule with masks: its tests into passMask_, its steps as
    // above, the last one written to the value under the mask, which keeps
    // the value in every other lane as the blend does. The same operands in
    // the same order as above, so the same result in every lane.
    void emitMaskedModify(const LaneProgram& program, const LaneProgram::Test& rule, const ModifyAction& action)
    {
        using namespace Xbyak;
        const bool masked = emitMaskedTests(program, rule);

        const Ymm& value = values_[action.stateIndex];
        const Steps steps = stepsOf(action);
        const int last = steps.high ? 3 : steps.low ? 2 : steps.add ? 1 : 0;
        // The last step writes the value, under the mask where the rule has
        // tests; the others write result_.
        auto to = [&](int step) { return step != last ? result_ : masked ? value | passMask_ : value; };
        const Ymm* from = &value;
        if (steps.multiply) {
            vmulps(to(0), *from, constant(bitsOf(action.factor)));
            from = &result_;
        }
        if (steps.add) {
            vaddps(to(1), *from, constant(bitsOf(action.addend)));
            from = &result_;
        }
        if (steps.low) {
            vmaxps(to(2), boundRegister(action.low, zero_, one_, bound_), *from);
            from = &result_;
        }
        if (steps.high) vminps(to(3), boundRegister(action.high, zero_, one_, bound_), *from);
    }

    // With masks: the rule of `test` tested against the snapshots (at rdi),
    // passMask_ set in the lanes where every comparison holds and every slot
    // it needs unread is present (presentSlots_, loaded). Returns false,
    // making no code, for a rule with no tests at all.
    bool emitMaskedTests(const LaneProgram& program, const LaneProgram::Test& rule)
    {
        using namespace Xbyak;
        const Reg64 snapshots = rdi;
        bool masked = false;
        // The first test is made in every lane, each later one within the
        // lanes that passed so far.
        auto into = [&]() {
            const Opmask mask = masked ? passMask_ | passMask_ : passMask_;
            masked = true;
            return mask;
        };
        for (uint32_t c = 0; c < rule.count; ++c) {
            const uint16_t lower = program.lowers[rule.first + c];
            const uint16_t upper = program.uppers[rule.first + c];
            const auto lowerKept = kept_.find(lower);
            const auto upperKept = kept_.find(upper);
            Ymm from = test_;
            if (lowerKept != kept_.end()) from = Ymm(lowerKept->second);
            else vmovaps(test_, yword[snapshots + lower]);
            if (upperKept != kept_.end()) vcmpps(into(), from, Ymm(upperKept->second), LESS_OR_EQUAL);
            else vcmpps(into(), from, yword[snapshots + upper], LESS_OR_EQUAL);
        }
        if (rule.unreadSlots != 0) {
            // Every slot of unreadSlots present: (present & slots) == slots.
            vpand(test_, presentSlots_, constant(rule.unreadSlots));
            vpcmpeqd(into(), test_, constant(rule.unreadSlots));
        }
        return masked;
    }

    // The pool's address, the kept entries (keepEntries) and, where asked
    // for, the present slots (at rdx).
    void emitPrologue(const LaneProgram& program, bool presentSlots)
    {
        using namespace Xbyak;
        lea(poolBase_, ptr[rip + pool_]);
        keepEntries(program);
        if (presentSlots) vmovdqu(presentSlots_, yword[rdx]);
    }

    // Loads the snapshot entries that the Modify rules compare first most
    // often (twice or more) into the registers from KEPT_FIRST on, so that
    // those comparisons read them there (the same values: the snapshots do
    // not change in a function) and need no load of their own. With masks,
    // the entries compared most often on either side, into those registers
    // and then the ones from KEPT_HIGH_FIRST on.
    void keepEntries(const LaneProgram& program)
    {
        using namespace Xbyak;
        kept_.clear();
        std::map<uint16_t, int> uses;
        for (const LaneProgram::Test& rule : program.modifies) {
            for (uint32_t c = 0; c < rule.count; ++c) {
                ++uses[program.lowers[rule.first + c]];
                if (masks_) ++uses[program.uppers[rule.first + c]];
            }
        }

        std::vector<std::pair<int, uint16_t>> byUses;
        for (const auto& [entry, times] : uses)
            if (times >= 2) byUses.emplace_back(-times, entry);
        std::sort(byUses.begin(), byUses.end());
        const std::size_t kept = KEPT_COUNT + (masks_ ? KEPT_HIGH_COUNT : 0);
        for (std::size_t i = 0; i < byUses.size() && i < kept; ++i) {
            const int index =
                i < KEPT_COUNT ? KEPT_FIRST + static_cast<int>(i) : KEPT_HIGH_FIRST + static_cast<int>(i - KEPT_COUNT);
            kept_.emplace(byUses[i].second, index);
            vmovaps(Ymm(index), yword[rdi + byUses[i].second]);
        }
    }

    // `lanes` set where snapshot entry `lower` <= entry `upper` (ordered),
    // reading an entry kept in a register below 16 there (the comparison
    // into a vector register has no form for the others).
    void emitCompare(const Xbyak::Ymm& lanes, uint16_t lower, uint16_t upper)
    {
        using namespace Xbyak;
        const Reg64 snapshots = rdi;
        auto keptLow = [&](uint16_t entry) {
            const auto found = kept_.find(entry);
            return found != kept_.end() && found->second < KEPT_HIGH_FIRST ? found : kept_.end();
        };
        const auto lowerKept = keptLow(lower);
        const auto upperKept = keptLow(upper);
        Ymm from = lanes;
        if (lowerKept != kept_.end()) from = Ymm(lowerKept->second);
        else vmovaps(lanes, yword[snapshots + lower]);
        if (upperKept != kept_.end()) vcmpps(lanes, from, Ymm(upperKept->second), LESS_OR_EQUAL);
        else vcmpps(lanes, from, yword[snapshots + upper], LESS_OR_EQUAL);
    }

    // quietTurns(snapshots = rdi, state = rsi, present = rdx, searching =
    // rcx): the Modify rules (emitModify), then whether some Divide rule passes for the
    // lanes of searching, in the order of dividesCheapFirst, four rules at a
    // time where they are one comparison each, as the generic search of the
    // batches that bud nothing does it (lanes.cpp, searchAnyOfOne and
    // searchRun): the lanes that pass one stop searching, until none is.
    // Which rule passes first does not matter there, so neither does the
    // order nor the grouping.
    void emitQuietTurns(const CompiledGenome& compiled, const LaneProgram& program)
    {
        using namespace Xbyak;
        const Reg64 search = rcx;
        Label done;
        Label body;

        align(16);
        L(quietEntry_);
        emitModify(compiled, program, true);
        vmovaps(searching_, yword[search]);
        jmp(body, T_NEAR);
        L(done);
        vmovaps(yword[search], searching_);
        vzeroupper();
        ret();

        L(body);
        vtestps(searching_, searching_);
        jz(done, T_NEAR);
        const std::vector<LaneProgram::Test>& tests = program.dividesCheapFirst;
        std::size_t d = 0;
        // The one-comparison tests, four at a time: their passes or-ed.
        for (; d + 4 <= tests.size() && tests[d].shape == 1 && tests[d + 3].shape == 1; d += 4) {
            for (std::size_t j = 0; j < 4; ++j) {
                const Ymm& lanes = j == 0 ? pass_ : test_;
                emitCompare(lanes, tests[d + j].lower[0], tests[d + j].upper[0]);
                if (j != 0) vorps(pass_, pass_, lanes);
            }
            vandnps(searching_, pass_, searching_);
            vtestps(searching_, searching_);
            jz(done, T_NEAR);
        }
        for (; d < tests.size(); ++d) {
            if (!emitTests(program, tests[d], pass_, test_, presentSlots_)) {
                // Passes everywhere: no lane searches on.
                vxorps(searching_, searching_, searching_);
                break;
            }
            vandnps(searching_, pass_, searching_);
            vtestps(searching_, searching_);
            jz(done, T_NEAR);
        }
        jmp(done, T_NEAR);
        kept_.clear();
    }

    // The rule of `test` tested against the snapshots (at rdi): `pass` set
    // in the lanes where every comparison holds and every slot it needs
    // unread is present (presentSlots, loaded). Returns false, making no
    // code, for a rule with no tests at all, which passes in every lane.
    bool emitTests(const LaneProgram& program, const LaneProgram::Test& rule, const Xbyak::Ymm& pass,
                   const Xbyak::Ymm& test, const Xbyak::Ymm& presentSlots)
    {
        using namespace Xbyak;
        bool masked = false;
        auto andInto = [&](const Ymm& lanes) {
            if (masked) vandps(pass, pass, lanes);
            masked = true;
        };
        for (uint32_t c = 0; c < rule.count; ++c) {
            const Ymm& lanes = masked ? test : pass;
            emitCompare(lanes, program.lowers[rule.first + c], program.uppers[rule.first + c]);
            andInto(lanes);
        }
        if (rule.unreadSlots != 0) {
            // Every slot of unreadSlots present: (present & slots) == slots.
            const Ymm& lanes = masked ? test : pass;
            vpand(lanes, presentSlots, constant(rule.unreadSlots));
            vpcmpeqd(lanes, lanes, constant(rule.unreadSlots));
            andInto(lanes);
        }
        return masked;
    }

    // budTurns(snapshots = rdi, state = rsi, present = rdx, search = rcx):
    // for each Divide rule d in genome order, divideOf = searching ?
    // divideFound[d] : divideOf, searching = searching & ~pass, and the end
    // once no lane is searching, as searchRun in lanes.cpp: a lane that
    // stops at d keeps divideFound[d], and one that never stops has no use
    // for its divideOf. Whether any lane is still searching is asked after
    // every fourth rule: up to three rules more are tested, with no lane
    // searching, which changes nothing. Then whether some lane buds, as
    // eightTurns finds it: a lane
    // of search[2] (those that may bud) that found a rule whose aimed slot
    // (divideOf >> FOUND_AIM_SHIFT) is not among its present slots. If none
    // does, the Modify rules (emitModify) and 0; else 1, the state values
    // not written. The search reads the kept entries too: they are loaded
    // first and stay in their registers.
    void emitBudTurns(const CompiledGenome& compiled, const LaneProgram& program)
    {
        using namespace Xbyak;
        const Reg64 search = rcx;
        const Ymm& searching = ymm0;
        const Ymm& divideOf = ymm1;
        Label done;
        Label body;
        Label modify;

        // The way out comes first, so that every jump to it goes back to a
        // place already made (xbyak resolves those at once, forward ones at
        // the end).
        L(budEntry_);
        emitPrologue(program, true);
        vmovaps(searching, yword[search]);
        vmovaps(divideOf, yword[search + 32]);
        jmp(body, T_NEAR);
        L(done);
        vmovaps(yword[search], searching);
        vmovaps(yword[search + 32], divideOf);
        vpsrld(test_, divideOf, LaneProgram::FOUND_AIM_SHIFT);
        vpand(test_, test_, presentSlots_);
        vpxor(pass_, pass_, pass_);
        vpcmpeqd(test_, test_, pass_);
        vandnps(test_, searching, test_);
        vandps(test_, test_, yword[search + 64]);
        vtestps(test_, test_);
        jz(modify, T_NEAR);
        mov(eax, 1);
        vzeroupper();
        ret();
        L(modify);
        emitModify(compiled, program, false);
        xor_(eax, eax);
        vzeroupper();
        ret();

        L(body);
        for (std::size_t d = 0; d < program.divides.size(); ++d) {
            const Address index = constant(program.divideFound[d]);
            if (!emitTests(program, program.divides[d], pass_, test_, presentSlots_)) {
                // Passes everywhere: every lane still searching takes d.
                vblendvps(divideOf, divideOf, index, searching);
                vxorps(searching, searching, searching);
                break;
            }
            vblendvps(divideOf, divideOf, index, searching);
            vandnps(searching, pass_, searching);
            if (d % 4 == 3) {
                vtestps(searching, searching);
                jz(done, T_NEAR);
            }
        }
        jmp(done, T_NEAR);
        kept_.clear();
    }

    // Each function first points this register (no argument's) at the pool,
    // so that every use of a constant is an offset from it: one reference to
    // the pool's label a function, which xbyak resolves when the pool is
    // placed, instead of one a use.
    const Xbyak::Reg64 poolBase_{Xbyak::Operand::R8};

    // Eight lanes of `bits`, from the pool after the code.
    Xbyak::Address constant(uint32_t bits)
    {
        return yword[poolBase_ + static_cast<int>(32 * constants_.indexOf(bits))];
    }

    // A register that holds `value` in every lane: the ones kept for 0.0 and
    // 1.0 (every bound the compiled genome makes), else `spare`, loaded.
    const Xbyak::Ymm& boundRegister(float value, const Xbyak::Ymm& zero, const Xbyak::Ymm& one,
                                    const Xbyak::Ymm& spare)
    {
        if (bitsOf(value) == bitsOf(0.0f)) return zero;
        if (bitsOf(value) == bitsOf(1.0f)) return one;
        vmovaps(spare, constant(bitsOf(value)));
        return spare;
    }

    Xbyak::Label budEntry_;
    Xbyak::Label quietEntry_;
    Xbyak::Label prefixEntry_;
    Xbyak::Label pool_;
    ConstantPool constants_;
    // Snapshot entries (byte offsets) kept in a register while a function
    // is made, by the register's number (keepEntries).
    std::map<uint16_t, int> kept_;
};

// Room enough for any rule: a comparison takes two instructions of at most
// ten bytes (twelve with masks), the rest of a rule eight; then the pool.
std::size_t codeSize(const CompiledGenome& compiled, const LaneProgram& program)
{
    // The Modify rules three times (budTurns, quietTurns and modifyPrefix,
    // with a comparison and a jump a rule there), the Divide rules in two
    // orders (the cheap-first one padded by up to three).
    return 4096 + 3 * compiled.modifies.size() * (8 * 12 + 2 * 12 + 32 * 4 + 32 + 12) +
           (2 * compiled.divides.size() + 3) * (8 * 10 + 2 * 10 + 32 * 2) + 2 * program.lowers.size() * 2 * 12;
}

// The code for sixteen lanes (SixteenLaneFunctions) for one genome, turns:
// for the lanes that search in genome order, each one's first passing
// Divide rule, as GenomeCode's budTurns finds it; then the Modify rules as
// GenomeCode's emitModify makes them, on zmm registers; then, for the lanes
// that search cheap-first, the Divide rules in the order of
// dividesCheapFirst, for whether some passes, as the generic eight-lane
// code's cheap-first search (lanes.cpp) finds it. Each rule's comparisons and
// presence tests are and-ed into a mask register as they are made (a compare under a mask clears the lanes
// outside it); a Modify rule's last step writes its value under that mask,
// which keeps every other lane's value as the blend of the eight-lane code
// does. Each step has the operands of GenomeCode's, in the same order, so
// each lane's result is the same to the bit. The constants are single floats
// in the pool, read with broadcast.
class WideGenomeCode : public Xbyak::CodeGenerator {
public:
    WideGenomeCode(std::size_t size, const CompiledGenome& compiled, const LaneProgram& program)
        : Xbyak::CodeGenerator(size, Xbyak::DontSetProtectRWE, &codeBuffers())
    {
        using namespace Xbyak;
        // turns(snapshots = rdi, state = rsi, present = rdx, lanes = ecx):
        // the lanes that search cheap-first in the low 16 bits of lanes,
        // those that search in genome order in the high 16.
        const Reg64 state = rsi;
        const Reg64 present = rdx;
        const Zmm& test = zmm7;
        const Zmm& absent = zmm13;
        // The search in genome order comes before the state values are
        // loaded, in their registers.
        const Zmm& presentSlots = zmm0;
        const Zmm& divideOf = zmm1;
        const Opmask& pass = k1;
        const Opmask& searching = k2;
        const Opmask& found = k3;
        const Opmask& searched = k4;
        const Opmask& buds = k5;
        const Opmask& inOrder = k6;
        Label done;
        Label search;
        Label modify;
        Label searchInOrder;
        Label searchedInOrder;

        for (int i = 0; i < LEAD; ++i) db(0xCC);
        L(entry_);
        lea(poolBase_, ptr[rip + pool_]);
        kmovw(searching, ecx);
        shr(ecx, 16);
        kmovw(inOrder, ecx);
        kxorw(buds, buds, buds);
        if (program.testsPresence) {
            // The slots that are not present: a rule needs none of its
            // unread slots among them.
            vmovdqu32(absent, zword[present]);
            vpternlogd(absent, absent, absent, 0x55);
        }
        keepEntries(program);
        kortestw(inOrder, inOrder);
        jnz(searchInOrder, T_NEAR);

        L(modify);
        emitModifyRules(compiled, program, nullptr);
        jmp(search, T_NEAR);

        L(done);
        kmovw(eax, searching);
        kmovw(ecx, inOrder);
        or_(eax, ecx);
        kmovw(ecx, buds);
        shl(ecx, 16);
        or_(eax, ecx);
        vzeroupper();
        ret();

        // Whether some Divide rule passes: the lanes still searching that
        // pass one stop searching, until none is. Each rule's tests are made
        // for every lane, so that they need not wait for the rules before
        // them. A padded copy of the test just made changes nothing and is
        // left out.
        L(search);
        kortestw(searching, searching);
        jz(done, T_NEAR);
        const LaneProgram::Test* previous = nullptr;
        for (const LaneProgram::Test& rule : program.dividesCheapFirst) {
            if (previous != nullptr && previous->first == rule.first && previous->count == rule.count &&
                previous->unreadSlots == rule.unreadSlots)
                continue;
            previous = &rule;
            if (!emitTests(program, rule, pass, test, absent)) {
                // Passes everywhere: no lane searches on.
                kxorw(searching, searching, searching);
                break;
            }
            kandnw(searching, pass, searching);
            kortestw(searching, searching);
            jz(done, T_NEAR);
        }
        jmp(done, T_NEAR);

        // The search in genome order for the lanes of inOrder, then those of
        // them that found a rule whose aimed slot is not present (buds), and
        // on to the Modify rules. The lanes that found no rule stay in
        // inOrder. Each lane's rule found (LaneProgram::divideFound) goes
        // after the state values.
        L(searchInOrder);
        kmovw(searched, inOrder);
        vmovdqu32(presentSlots, zword[present]);
        vpxord(divideOf, divideOf, divideOf);
        emitInOrder(program, inOrder, divideOf, pass, test, absent, searchedInOrder);
        L(searchedInOrder);
        kandnw(found, inOrder, searched);
        vpslld(presentSlots, presentSlots, LaneProgram::FOUND_AIM_SHIFT);
        vptestnmd(buds | found, presentSlots, divideOf);
        vmovdqa32(zword[state + 64 * STATE_SIZE], divideOf);
        jmp(modify, T_NEAR);

        // modifyPrefix(snapshots = rdi, state = rsi, present = rdx, count =
        // ecx): the first `count` Modify rules only.
        align(16);
        L(prefixEntry_);
        lea(poolBase_, ptr[rip + pool_]);
        if (program.testsPresence) {
            vmovdqu32(absent, zword[present]);
            vpternlogd(absent, absent, absent, 0x55);
        }
        kept_.clear();
        keepEntries(program);
        Label prefixDone;
        emitModifyRules(compiled, program, &prefixDone);
        vzeroupper();
        ret();

        align(4);
        L(pool_);
        for (const uint32_t bits : constants_.values) dd(bits);
    }

    const uint8_t* entry() const { return entry_.getAddress(); }
    const uint8_t* prefixEntry() const { return prefixEntry_.getAddress(); }

private:
    // The Modify rules on the state values, which start as the lanes' own
    // snapshot entries (slot SELF_SLOT's), which hold them, as GenomeCode's
    // Modify rules start; then the state values stored (at rsi). With
    // `stop`, only the first ecx rules: the count is compared before each.
    // Needs the pool's address, the kept entries and, where some rule tests
    // presence, the absent slots.
    void emitModifyRules(const CompiledGenome& compiled, const LaneProgram& program, Xbyak::Label* stop)
    {
        using namespace Xbyak;
        const Reg64 state = rsi;
        const Zmm values[STATE_SIZE] = {zmm0, zmm1, zmm2, zmm3, zmm4, zmm5};
        const Zmm& result = zmm6;
        const Zmm& test = zmm7;
        const Zmm& bound = zmm8;
        const Zmm& absent = zmm13;
        const Zmm& zero = zmm14;
        const Zmm& one = zmm15;
        const Opmask& pass = k1;
        for (int k = 0; k < STATE_SIZE; ++k)
            vmovaps(values[k], zword[rdi + static_cast<int>(sizeof(WideRow)) * (SELF_SLOT * STATE_SIZE + k)]);
        vpxord(zero, zero, zero);
        vbroadcastss(one, dword[poolBase_ + constant(bitsOf(1.0f))]);

        for (std::size_t i = 0; i < compiled.modifies.size(); ++i) {
            if (stop != nullptr) {
                cmp(ecx, static_cast<uint32_t>(i));
                je(*stop, T_NEAR);
            }
            const ModifyAction& action = compiled.modifies[i];
            const bool masked = emitTests(program, program.modifies[i], pass, test, absent);
            const Zmm& value = values[action.stateIndex];
            const Steps steps = stepsOf(action);
            const int last = steps.high ? 3 : steps.low ? 2 : steps.add ? 1 : 0;
            // The last step writes the value, under the mask where the rule
            // has tests; the others write `result`.
            auto into = [&](int step) { return step != last ? result : masked ? value | pass : value; };
            const Zmm* from = &value;
            if (steps.multiply) {
                vmulps(into(0), *from, ptr_b[poolBase_ + constant(bitsOf(action.factor))]);
                from = &result;
            }
            if (steps.add) {
                vaddps(into(1), *from, ptr_b[poolBase_ + constant(bitsOf(action.addend))]);
                from = &result;
            }
            if (steps.low) {
                vmaxps(into(2), boundRegister(action.low, zero, one, bound), *from);
                from = &result;
            }
            if (steps.high) vminps(into(3), boundRegister(action.high, zero, one, bound), *from);
        }
        if (stop != nullptr) L(*stop);
        for (int k = 0; k < STATE_SIZE; ++k) vmovaps(zword[state + 64 * k], values[k]);
    }

    // For each Divide rule d in genome order, the lanes of `searching` that
    // pass it find d first and stop searching; then to `end`, once no lane
    // is searching or after the last rule. Each lane still searching when d
    // is tested takes divideFound[d] (LaneProgram: d and the bit of the slot
    // that d's direction aims at) into `divideOf` (written under that mask),
    // so a lane that stops at d keeps d's, and one that never stops has no
    // use for its value. Each rule's
    // tests are made for every lane, not within the lanes still searching,
    // so that they need not wait for the rules before them: only the
    // and-not of the lanes searching goes from rule to rule. Whether any
    // lane is still searching is asked after every fourth rule: up to three
    // rules more are tested, with no lane searching, which changes nothing.
    // `searching` is not empty at the start.
    void emitInOrder(const LaneProgram& program, const Xbyak::Opmask& searching, const Xbyak::Zmm& divideOf,
                     const Xbyak::Opmask& pass, const Xbyak::Zmm& test, const Xbyak::Zmm& absent,
                     Xbyak::Label& end)
    {
        using namespace Xbyak;
        for (std::size_t d = 0; d < program.divides.size(); ++d) {
            vpbroadcastd(divideOf | searching, dword[poolBase_ + constant(program.divideFound[d])]);
            if (!emitTests(program, program.divides[d], pass, test, absent)) {
                // Passes everywhere: every lane still searching finds d.
                kxorw(searching, searching, searching);
                break;
            }
            kandnw(searching, pass, searching);
            if (d % 4 == 3) {
                kortestw(searching, searching);
                jz(end, T_NEAR);
            }
        }
        jmp(end, T_NEAR);
    }

    // The rule of `test` tested against the snapshots (at rdi, 64 bytes an
    // entry): `pass` set in the lanes where every comparison holds and no
    // slot it needs unread is absent. Returns false, making no code, for a
    // rule with no tests at all.
    bool emitTests(const LaneProgram& program, const LaneProgram::Test& rule, const Xbyak::Opmask& pass,
                   const Xbyak::Zmm& test, const Xbyak::Zmm& absent)
    {
        using namespace Xbyak;
        const Reg64 snapshots = rdi;
        bool masked = false;
        // The first test is made in every lane, each later one within the
        // lanes that passed so far.
        auto into = [&]() {
            const Opmask mask = masked ? pass | pass : pass;
            masked = true;
            return mask;
        };
        for (uint32_t c = 0; c < rule.count; ++c) {
            // The lane program's offsets are for 32-byte entries. An entry
            // kept in a register is read from it, else from the snapshots.
            const uint16_t lower = program.lowers[rule.first + c];
            const uint16_t upper = program.uppers[rule.first + c];
            const auto lowerKept = kept_.find(lower);
            const auto upperKept = kept_.find(upper);
            const Zmm lowerValues = lowerKept != kept_.end() ? Zmm(lowerKept->second) : test;
            if (lowerKept == kept_.end()) vmovaps(test, zword[snapshots + 2 * lower]);
            if (upperKept != kept_.end())
                vcmpps(into(), lowerValues, Zmm(upperKept->second), LESS_OR_EQUAL);
            else
                vcmpps(into(), lowerValues, zword[snapshots + 2 * upper], LESS_OR_EQUAL);
        }
        if (rule.unreadSlots != 0) vptestnmd(into(), absent, ptr_b[poolBase_ + constant(rule.unreadSlots)]);
        return masked;
    }

    // Loads the snapshot entries that the rules compare most often (twice
    // or more) into the registers that nothing else uses, at most one a
    // register, so that their comparisons read them there (the same values)
    // instead of from memory each time. Every Modify rule's comparisons
    // count, and the Divide rules' in the order the search makes them.
    void keepEntries(const LaneProgram& program)
    {
        using namespace Xbyak;
        constexpr int SPARE[] = {9, 10, 11, 12, 16, 17, 18, 19, 20, 21, 22, 23, 24, 25, 26, 27, 28, 29, 30, 31};
        std::map<uint16_t, int> uses;
        auto count = [&](const LaneProgram::Test& rule) {
            for (uint32_t c = 0; c < rule.count; ++c) {
                ++uses[program.lowers[rule.first + c]];
                ++uses[program.uppers[rule.first + c]];
            }
        };
        for (const LaneProgram::Test& rule : program.modifies) count(rule);
        for (const LaneProgram::Test& rule : program.dividesCheapFirst) count(rule);
        std::vector<std::pair<int, uint16_t>> byUses;
        for (const auto& [entry, times] : uses)
            if (times >= 2) byUses.emplace_back(-times, entry);
        std::sort(byUses.begin(), byUses.end());
        for (std::size_t i = 0; i < byUses.size() && i < std::size(SPARE); ++i) {
            kept_.emplace(byUses[i].second, SPARE[i]);
            vmovaps(Zmm(SPARE[i]), zword[rdi + 2 * byUses[i].second]);
        }
    }

    // The offset of `bits` in the pool after the code.
    int constant(uint32_t bits) { return static_cast<int>(4 * constants_.indexOf(bits)); }

    // A register that holds `value` in every lane: the ones kept for 0.0 and
    // 1.0, else `spare`, loaded.
    const Xbyak::Zmm& boundRegister(float value, const Xbyak::Zmm& zero, const Xbyak::Zmm& one,
                                    const Xbyak::Zmm& spare)
    {
        if (bitsOf(value) == bitsOf(0.0f)) return zero;
        if (bitsOf(value) == bitsOf(1.0f)) return one;
        vbroadcastss(spare, dword[poolBase_ + constant(bitsOf(value))]);
        return spare;
    }

    const Xbyak::Reg64 poolBase_{Xbyak::Operand::R8};
    Xbyak::Label entry_;
    Xbyak::Label prefixEntry_;
    Xbyak::Label pool_;
    ConstantPool constants_;
    // Snapshot entries (offsets as the lane program has them) kept in a
    // register, by the register's number (keepEntries).
    std::map<uint16_t, int> kept_;
};

// Room enough for the wide code: an EVEX instruction with a 32-bit
// displacement takes at most 12 bytes, a comparison two of them, and the
// Divide tests are made twice, cheap-first and in genome order.
std::size_t wideCodeSize(const CompiledGenome& compiled, const LaneProgram& program)
{
    return 4096 +
           (2 * compiled.modifies.size() + program.dividesCheapFirst.size() + program.divides.size()) * (12 * 8 + 4 * 4) +
           program.lowers.size() * 3 * 2 * 12;
}

// A first function that returns at once, made and run: whether this system
// lets the process make code at all.
bool systemRunsCode()
{
    try {
        struct Probe : Xbyak::CodeGenerator {
            Probe() : Xbyak::CodeGenerator(4096, Xbyak::DontSetProtectRWE)
            {
                for (int i = 0; i < LEAD; ++i) db(0xCC);
                L(entry);
                mov(eax, 1);
                ret();
            }
            Xbyak::Label entry;
        } probe;
        if (!probe.setProtectModeRE(false)) return false;
        const auto function = reinterpret_cast<int (*)()>(const_cast<uint8_t*>(probe.entry.getAddress()));
        return function() == 1;
    } catch (const std::exception&) {
        return false;
    }
}

const char* absence()
{
    if (!eightLanesAvailable()) return "this processor has no AVX2";
    const char* setting = std::getenv("FENNOWORT_JIT");
    if (setting != nullptr && std::strcmp(setting, "0") == 0) return "FENNOWORT_JIT=0";
    if (!systemRunsCode()) return "the system refused executable memory";
    return nullptr;
}

// The processor's AVX512F, BW and VL, with the system's word (XGETBV, XCR0)
// that it saves the SSE, AVX, opmask and ZMM registers: bits 1, 2, 5, 6, 7.
bool processorKeepsSixteenLanes()
{
    if (__builtin_cpu_supports("avx512f") == 0 || __builtin_cpu_supports("avx512bw") == 0 ||
        __builtin_cpu_supports("avx512vl") == 0)
        return false;
    unsigned eax = 0, ebx = 0, ecx = 0, edx = 0;
    if (__get_cpuid(1, &eax, &ebx, &ecx, &edx) == 0 || (ecx & bit_OSXSAVE) == 0) return false;
    uint32_t low = 0, high = 0;
    __asm__ volatile("xgetbv" : "=a"(low), "=d"(high) : "c"(0));
    constexpr uint32_t ZMM_STATE = 0xE6;
    return (low & ZMM_STATE) == ZMM_STATE;
}

const char* wideAbsence()
{
    if (const char* why = emittedCodeAbsence()) return why;
    if (!processorKeepsSixteenLanes()) return "this processor or system has no AVX-512 (AVX512F, BW and VL)";
    return nullptr;
}

}  // namespace

struct EmittedCode::Code {
    Code(const CompiledGenome& compiled, const LaneProgram& program)
        : code(codeSize(compiled, program), compiled, program, sixteenLanesAvailable())
    {
    }
    GenomeCode code;
    EmittedFunctions functions{};
};

struct EmittedCode::WideCode {
    WideCode(const CompiledGenome& compiled, const LaneProgram& program)
        : code(wideCodeSize(compiled, program), compiled, program)
    {
    }
    WideGenomeCode code;
    SixteenLaneFunctions functions{};
};

const char* sixteenLanesAbsence()
{
    static const char* const why = wideAbsence();
    return why;
}

const SixteenLaneFunctions* EmittedCode::emitSixteen(const CompiledGenome& compiled, const LaneProgram& program)
{
    if (wideTried_) return wideFunctions_;
    wideTried_ = true;
    if (!sixteenLanesAvailable()) return nullptr;
    try {
        auto code = std::make_unique<WideCode>(compiled, program);
        if (!code->code.setProtectModeRE(false)) return nullptr;
        code->functions.turns = reinterpret_cast<decltype(SixteenLaneFunctions::turns)>(const_cast<uint8_t*>(code->code.entry()));
        code->functions.modifyPrefix = reinterpret_cast<decltype(SixteenLaneFunctions::modifyPrefix)>(
            const_cast<uint8_t*>(code->code.prefixEntry()));
        wideFunctions_ = &code->functions;
        wideCode_ = std::move(code);
    } catch (const std::exception&) {
        wideFunctions_ = nullptr;
    }
    return wideFunctions_;
}

const char* emittedCodeAbsence()
{
    static const char* const why = absence();
    return why;
}

const EmittedFunctions* EmittedCode::emit(const CompiledGenome& compiled, const LaneProgram& program)
{
    if (tried_) return functions_;
    tried_ = true;
    if (!emittedCodeAvailable()) return nullptr;
    try {
        auto code = std::make_unique<Code>(compiled, program);
        if (!code->code.setProtectModeRE(false)) return nullptr;
        code->functions.budTurns =
            reinterpret_cast<decltype(EmittedFunctions::budTurns)>(const_cast<uint8_t*>(code->code.budEntry()));
        code->functions.quietTurns =
            reinterpret_cast<decltype(EmittedFunctions::quietTurns)>(const_cast<uint8_t*>(code->code.quietEntry()));
        code->functions.modifyPrefix =
            reinterpret_cast<decltype(EmittedFunctions::modifyPrefix)>(const_cast<uint8_t*>(code->code.prefixEntry()));
        functions_ = &code->functions;
        code_ = std::move(code);
    } catch (const std::exception&) {
        functions_ = nullptr;
    }
    return functions_;
}

#else

struct EmittedCode::Code {};

const char* emittedCodeAbsence()
{
#if FENNOWORT_EIGHT_LANES
    if (!eightLanesAvailable()) return "this processor has no AVX2";
    return "this build makes no machine code (FENNOWORT_JIT=OFF)";
#else
    return "this build has no vector code";
#endif
}

const EmittedFunctions* EmittedCode::emit(const CompiledGenome&, const LaneProgram&) { return nullptr; }

struct EmittedCode::WideCode {};

const char* sixteenLanesAbsence() { return emittedCodeAbsence(); }

const SixteenLaneFunctions* EmittedCode::emitSixteen(const CompiledGenome&, const LaneProgram&) { return nullptr; }

#endif

bool emittedCodeAvailable() { return emittedCodeAbsence() == nullptr; }

bool sixteenLanesAvailable() { return sixteenLanesAbsence() == nullptr; }

void EmittedCode::clear()
{
    code_.reset();
    functions_ = nullptr;
    tried_ = false;
    wideCode_.reset();
    wideFunctions_ = nullptr;
    wideTried_ = false;
}

}  // namespace fennowort::detail
