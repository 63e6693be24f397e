/*
 * Checks a survey from the record of one seed up to the joining of whole files. runSeed fills a
 * SeedRecord, formatRecord and parseRecord turn it into a line and back, and impossibility refuses
 * values that no run could give. The reader applies these rules to a stream that may arrive in
 * pieces or end in mid-line. Around them stand the splitting of a range into shards, the engine
 * that runs seeds on several threads but writes their lines in order, and the plan that puts
 * shards together again. surveyText supplies small valid files to the tests of the reader.
 */
#include <gtest/gtest.h>
#include <sched.h>
#include <xxhash.h>

#include <algorithm>
#include <bit>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <cmath>
#include <fstream>
#include <functional>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

#include "cli/options.h"
#include "fennowort/state.h"
#include "fennowort/tick.h"
#include "platform/parallel.h"
#include "survey/merge.h"
#include "survey/seed_run.h"
#include "survey/survey.h"
#include "survey/survey_engine.h"
#include "survey/survey_file.h"
#include "survey/top.h"
#include "testkit/scenarios.h"
#include "testkit/survey_read.h"

namespace fennowort {
namespace {

// The hash's byte layout as the README gives it, built from a golden dump's
// text (floats printed with nine digits read back exactly): the hash of the
// survey line must be the xxHash of exactly these bytes.
std::vector<uint8_t> layoutFromDump(const std::string& path)
{
    // A file that cannot be opened gives no lines, and the result is then two counts of 0, eight
    // zero bytes, whose hash fails the comparison in the test.
    std::ifstream in(path);
    // Rules and cells are gathered apart because each block is preceded by its count, which is
    // known only after the last line is read.
    std::vector<uint8_t> rules, cells;
    uint32_t ruleCount = 0, cellCount = 0;
    // Appends the lowest byte first, whatever the byte order of the machine: 0x01020304 becomes 04
    // 03 02 01.
    const auto u32 = [](std::vector<uint8_t>& out, uint32_t v) {
        for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(v >> (8 * i)));
    };
    const auto f32 = [&](std::vector<uint8_t>& out, const std::string& text) {
        // Stores the bits of the float, not its rounded value: 1.0 is 0x3f800000 and becomes 00 00
        // 80 3f.
        u32(out, std::bit_cast<uint32_t>(std::stof(text)));
    };
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream words(line);
        std::string kind, word;
        words >> kind;
        if (kind == "rule") {
            ++ruleCount;
            std::string index, action, direction, stateIndex, op, amount;
            // Each read into word only steps over a label of the dump; the values around it are
            // kept as text until they are written in the order of the hash.
            words >> index >> word >> action >> word >> direction >> word >> stateIndex >> word >> op >> word >> amount;
            words >> word;  // childDelta
            // The number of deltas is fixed, so reading six leaves the stream just before the next
            // label.
            std::vector<std::string> deltas(6);
            for (std::string& delta : deltas) words >> delta;
            words >> word;  // conditions
            std::vector<uint8_t> conditions;
            uint32_t conditionCount = 0;
            // The conditions run to the end of the line, so a rule without any simply ends here
            // with a count of 0.
            while (words >> word) {
                ++conditionCount;
                // A condition is one word of numbers joined by colons, and each number becomes
                // four bytes of its own.
                std::istringstream parts(word);
                for (std::string part; std::getline(parts, part, ':');)
                    u32(conditions, static_cast<uint32_t>(std::stoi(part)));
            }
            // The count goes in front of the conditions, which is why they were collected in a
            // buffer first.
            u32(rules, conditionCount);
            rules.insert(rules.end(), conditions.begin(), conditions.end());
            // From here the order differs from that of the dump: the six deltas come before the
            // state index, op and amount, though the dump prints them last. A negative number is
            // stored as two's complement, so -1 becomes ff ff ff ff.
            u32(rules, static_cast<uint32_t>(std::stoi(action)));
            u32(rules, static_cast<uint32_t>(std::stoi(direction)));
            for (const std::string& delta : deltas) f32(rules, delta);
            u32(rules, static_cast<uint32_t>(std::stoi(stateIndex)));
            u32(rules, static_cast<uint32_t>(std::stoi(op)));
            f32(rules, amount);
        } else if (kind == "cell") {
            ++cellCount;
            std::string x, y, generations, divided;
            words >> x >> y >> generations >> divided;
            u32(cells, static_cast<uint32_t>(std::stoi(x)));
            u32(cells, static_cast<uint32_t>(std::stoi(y)));
            u32(cells, static_cast<uint32_t>(std::stoi(generations)));
            // This flag takes a single byte, unlike the four of the numbers before it, and nothing
            // pads it.
            cells.push_back(static_cast<uint8_t>(std::stoi(divided)));
            while (words >> word) f32(cells, word);
        }
    }
    std::vector<uint8_t> bytes;
    u32(bytes, ruleCount);
    bytes.insert(bytes.end(), rules.begin(), rules.end());
    u32(bytes, cellCount);
    bytes.insert(bytes.end(), cells.begin(), cells.end());
    return bytes;
}

// The hash is reached by two ways that share no code here: runSeed takes it from the state in
// memory, and the test from the bytes that layoutFromDump builds out of a text file.
TEST(SurveyHash, IsTheDocumentedLayoutAndStaysPinned)
{
    struct Case {
        uint32_t seed;
        uint64_t ticks;
        // The dump to rebuild the bytes from, or nullptr when only the line is pinned.
        const char* golden;
        const char* line;
    };
    const Case cases[] = {
        {1, 120, "seed-1-ticks-120.txt", "1,120,22,54,54,55,55,55,b7d4af2eba5cf310,55,1000,27,109\n"},
        {2024, 0, "seed-2024-ticks-0.txt", "2024,0,0,0,0,1,1,1,d6db6964b7459c83,1,1000,0,1\n"},
        {1129, 150, nullptr, "1129,150,1,147,25786,25787,194,201,be0dac425006a495,16081,739,86,1155\n"},
    };
    for (const Case& c : cases) {
        SeedRecord record;
        std::string fault;
        // Stops at a failed run, as the record would hold nothing worth comparing.
        ASSERT_TRUE(runSeed(c.seed, c.ticks, true, record, fault)) << fault;
        EXPECT_EQ(formatRecord(record), c.line) << "seed " << c.seed;
        if (c.golden == nullptr) continue;
        const std::vector<uint8_t> bytes = layoutFromDump(std::string(GOLDEN_DIR) + "/" + c.golden);
        EXPECT_EQ(XXH64(bytes.data(), bytes.size(), 0), record.hash) << "seed " << c.seed;
    }
}

// Sets w's genome to a copy of it changed by `change`.
template <typename Change>
void changeGenome(World& w, Change change)
{
    // The change is made on a copy and handed over whole, so the world gets its new genome through
    // setGenome and is not edited behind its back.
    Genome genome = w.genome;
    change(genome);
    setGenome(w, std::move(genome));
}

// Leaving a field out of the hash would let two different states pass for the same one. Each
// change below touches one thing and must give another hash.
TEST(SurveyHash, SeesEveryFieldOfTheColonyAndTheGenome)
{
    const World base = testkit::startedWorld(3);
    const uint64_t hash = stateHash(base);
    using Change = void (*)(World&);
    // The lambdas capture nothing and so convert to plain function pointers. Changes are as small
    // as the type allows, such as one step of nextafter for a float. Enumerated fields are
    // switched to whichever of two values they do not hold, and -amount - 1 changes even an amount
    // of 0, to -1. The indexes need a genome of at least 90 rules.
    const Change changes[] = {
        [](World& w) { changeGenome(w, [](Genome& g) { g[5].conditions[0].slotB += 1; }); },
        [](World& w) { changeGenome(w, [](Genome& g) { g[89].conditions[0].kind = ConditionKind::AtLeast == g[89].conditions[0].kind ? ConditionKind::AtMost : ConditionKind::AtLeast; }); },
        [](World& w) { changeGenome(w, [](Genome& g) { g[0].conditions.pop_back(); }); },
        [](World& w) { changeGenome(w, [](Genome& g) { g[7].action = g[7].action == Action::Divide ? Action::Modify : Action::Divide; }); },
        [](World& w) { changeGenome(w, [](Genome& g) { g[7].direction += 1; }); },
        [](World& w) { changeGenome(w, [](Genome& g) { g[7].childDelta[5] = std::nextafter(g[7].childDelta[5], 1.0f); }); },
        [](World& w) { changeGenome(w, [](Genome& g) { g[7].stateIndex += 1; }); },
        [](World& w) { changeGenome(w, [](Genome& g) { g[7].op = g[7].op == Op::Add ? Op::Subtract : Op::Add; }); },
        [](World& w) { changeGenome(w, [](Genome& g) { g[7].amount = -g[7].amount - 1; }); },
        [](World& w) { changeGenome(w, [](Genome& g) { g.pop_back(); }); },
        [](World& w) { changeGenome(w, [](Genome& g) { std::swap(g[1], g[2]); }); },
        [](World& w) { addCell(w, testkit::cellAt(SEED_X + 1, SEED_Y)); },
        [](World& w) { replaceColony(w, {testkit::cellAt(SEED_X, SEED_Y + 1)}); },
        [](World& w) {
            // Works on a copy of the first cell and puts it back as the whole colony, so the
            // change goes through replaceColony.
            Cell cell = w.colony()[0];
            cell.generationsLeft -= 1;
            replaceColony(w, {cell});
        },
        [](World& w) {
            Cell cell = w.colony()[0];
            cell.hasDivided = true;
            replaceColony(w, {cell});
        },
        [](World& w) {
            Cell cell = w.colony()[0];
            // One step towards 0 changes only the last bits of the float. A state of exactly 0
            // would stay as it is, so the test relies on this one not being 0.
            cell.state[4] = std::nextafter(cell.state[4], 0.0f);
            replaceColony(w, {cell});
        },
    };
    for (size_t i = 0; i < std::size(changes); ++i) {
        // A fresh copy for each change, so that the changes do not add up and one that the hash
        // misses cannot hide behind an earlier one.
        World changed = base;
        changes[i](changed);
        EXPECT_NE(stateHash(changed), hash) << "change " << i;
    }
    // The order of the colony counts too.
    World two = base, swapped = base;
    addCell(two, testkit::cellAt(SEED_X + 1, SEED_Y));
    // The same two cells, the other way round; nothing else differs between the two worlds.
    replaceColony(swapped, {two.colony()[1], two.colony()[0]});
    EXPECT_NE(stateHash(two), stateHash(swapped));
}

TEST(SurveyFile, RecordsReadBackAsTheyWereWritten)
{
    // All zeros, the limits of each type, and a hash with leading zeros. The first could not come
    // from a run, having 0 births and 0 cells, but parseRecord judges only the spelling and leaves
    // that to impossibility. The smallest int is written as -2147483647 - 1 because 2147483648
    // does not fit in an int.
    const SeedRecord records[] = {
        {},
        {4294967295u, std::numeric_limits<uint64_t>::max(), std::numeric_limits<uint64_t>::max(), -2147483647 - 1,
         2147483647, std::numeric_limits<uint64_t>::max(), 4294967295u, 4294967295u, ~0ull, 4294967295u, 4294967295u,
         -2147483647 - 1, 4294967295u},
        {1129, 1000, 1, 997, 32292, 32293, 201, 201, 0x00000000000000abull, 1901, 850, 96, 900},
    };
    for (const SeedRecord& record : records) {
        const std::string line = formatRecord(record);
        ASSERT_EQ(line.back(), '\n');
        // The length includes the newline and still has to stay below the limit.
        EXPECT_LT(line.size(), MAX_LINE);
        // parseRecord takes the line without its newline, so the last character is cut off first.
        EXPECT_EQ(parseRecord(std::string_view(line).substr(0, line.size() - 1)), record) << line;
    }
    // The text is printf's for these fields: plain decimals, a minus sign, the
    // hash in 16 lower-case hexadecimal digits with its leading zeros.
    EXPECT_EQ(formatRecord(records[0]), "0,0,0,0,0,0,0,0,0000000000000000,0,0,0,0\n");
    EXPECT_EQ(formatRecord(records[1]),
              "4294967295,18446744073709551615,18446744073709551615,-2147483648,2147483647,18446744073709551615,"
              "4294967295,4294967295,ffffffffffffffff,4294967295,4294967295,-2147483648,4294967295\n");
    EXPECT_EQ(formatRecord(records[2]), "1129,1000,1,997,32292,32293,201,201,00000000000000ab,1901,850,96,900\n");
}

// With one spelling for each value, a line that parses is the very line formatRecord would write,
// and equal records mean equal bytes.
TEST(SurveyFile, OnlyTheOneSpellingIsARecord)
{
    // Most rows differ from a good line in one place. The numbers are one past the limit of their
    // field: 4294967296 for seed, colours and symmetry, and 2147483648 for the signed run and
    // half. Even -0 is refused, since 0 is written without a sign.
    const char* const bad[] = {
        "",
        "1,2,3,4,5,6,7,8,0000000000000009,1",             // the columns before symmetry, half and lz
        "1,2,3,4,5,6,7,8,0000000000000009,1,2,3",         // a field short
        "1,2,3,4,5,6,7,8,0000000000000009,1,2,3,4,5",     // a field more
        "01,2,3,4,5,6,7,8,0000000000000009,1,2,3,4",      // leading zero
        "+1,2,3,4,5,6,7,8,0000000000000009,1,2,3,4",
        "1,2,3,4,5,6,7,8,9,1,2,3,4",                      // a short hash
        "1,2,3,4,5,6,7,8,000000000000000A,1,2,3,4",       // upper case
        "1,2,3,4,5,6,7,8,0000000000000009,1,2,3,4 ",
        " 1,2,3,4,5,6,7,8,0000000000000009,1,2,3,4",
        "1,2,-3,4,5,6,7,8,0000000000000009,1,2,3,4",      // unsigned field
        "1,2,3,4,5,6,7,8,0000000000000009,-1,2,3,4",
        "1,2,3,4,5,6,7,8,0000000000000009,1,-2,3,4",
        "1,2,3,4,5,6,7,8,0000000000000009,1,2,3,-4",
        "1,2,3,4,5,6,7,8,0000000000000009,01,2,3,4",
        "1,2,3,4,5,6,7,8,0000000000000009,1,2,03,4",
        "4294967296,2,3,4,5,6,7,8,0000000000000009,1,2,3,4",
        "1,2,3,4,5,6,7,8,0000000000000009,4294967296,2,3,4",
        "1,2,3,4,5,6,7,8,0000000000000009,1,4294967296,3,4",
        "1,2,3,4,5,6,7,8,0000000000000009,1,2,2147483648,4",
        "1,2,3,2147483648,5,6,7,8,0000000000000009,1,2,3,4",
        "1,2,3,-0,5,6,7,8,0000000000000009,1,2,3,4",
        "1,,3,4,5,6,7,8,0000000000000009,1,2,3,4",
        "1,2,3,4,5,6,7,8,0000000000000009,1,2,3,",
        "1,2,3,4,5,6,7,8,0000000000000009,1,2,3,4\r",
    };
    for (const char* line : bad) EXPECT_FALSE(parseRecord(line).has_value()) << "'" << line << "'";
    // The counterpart to the rows with a minus: run and half are signed, so -4 and -3 are well
    // spelled here, though as values they may still be impossible.
    EXPECT_TRUE(parseRecord("1,2,3,-4,5,6,7,8,0000000000000009,1,2,-3,4").has_value());
}

using testkit::readInPieces;
using ReadResult = testkit::SurveyRead;

// The records have to pass the reader, so they follow its rules: seeds rise by one, all have the
// same ticks, and no field is impossible. That needs at least 3 ticks, at most 201 records, since
// the row of cells grows with each, and a last seed that does not wrap past 4294967295.
std::string surveyText(uint32_t first, uint32_t count, uint64_t ticks = 7)
{
    std::string text(SURVEY_HEADER);
    for (uint32_t i = 0; i < count; ++i) {
        // A run that restarted once and then grew a colony of i + 1 cells in a row.
        SeedRecord r;
        r.seed = first + i;
        r.ticks = ticks;
        r.restarts = 1;
        // One restart uses up three ticks, so the default of 7 leaves a run of 4. The reader
        // checks this sum.
        r.run = static_cast<int32_t>(ticks - 3);
        r.births = static_cast<int32_t>(i);
        r.cells = i + 1;
        r.width = i + 1;
        r.height = 1;
        // Gives each record a different hash; the product wraps modulo 2^64, which is well defined
        // for an unsigned type.
        r.hash = 0x9e3779b97f4a7c15ull * (i + 1);
        r.colours = 1;
        // A lone cell must have a symmetry of 1000, so the first record could hold no other value.
        r.symmetry = 1000;
        // The last tick of the run is the latest that half may be.
        r.half = r.run;
        // Also at its limit: a box of i + 1 squares allows at most i + 1 phrases.
        r.lz = i + 1;
        text += formatRecord(r);
    }
    return text;
}

// A caller may hand over the file in blocks of any size, so a line, or the header, can be cut at
// any byte. Neither the records nor the errors may depend on where the cuts fall.
TEST(SurveyFile, ReaderGivesTheSameAnswerForAnyPieces)
{
    const std::string good = surveyText(4294967290u, 6);
    // A good file, one cut in its last line, one cut within the header, one with junk after its
    // end, and one followed by itself, where a header stands in place of a record.
    const std::string inputs[] = {good, good.substr(0, good.size() - 5), good.substr(0, 20), good + "zz\n1", good + good};
    for (const std::string& input : inputs) {
        // One byte more than the input, so all of it fits in a single piece.
        const ReadResult whole = readInPieces(input, input.size() + 1);
        for (const size_t piece : {1, 2, 3, 7, 64, 100})
            EXPECT_EQ(readInPieces(input, piece), whole) << "pieces of " << piece << " of: " << input;
    }
    const ReadResult read = readInPieces(good, 5);
    EXPECT_TRUE(read.good);
    EXPECT_EQ(read.records, 6u);
    // The header counts towards wholeBytes, while the lines collected below leave it out.
    EXPECT_EQ(read.wholeBytes, good.size());
    EXPECT_EQ(read.lines, good.substr(SURVEY_HEADER.size()));
}

TEST(SurveyFile, ATornEndIsDroppedAnythingElseIsAnError)
{
    const std::string good = surveyText(10, 3);
    // Starts the search before the final newline and so finds the one that ends the line before;
    // the last line begins just after it.
    const size_t lastLine = good.rfind('\n', good.size() - 2) + 1;
    struct Case {
        std::string bytes;
        const char* error;  // nullptr: good
        uint64_t records;
        bool torn;
    };
    const Case cases[] = {
        {"", nullptr, 0, false},
        {std::string(SURVEY_HEADER.substr(0, 9)), nullptr, 0, true},
        {std::string(SURVEY_HEADER), nullptr, 0, false},
        {good, nullptr, 3, false},
        {good.substr(0, lastLine + 3), nullptr, 2, true},
        {good.substr(0, good.size() - 1), nullptr, 2, true},
        {"seed,tick", nullptr, 0, true},
        {"seed,tock", "line 1: not the header", 0, false},
        {"seed,ticks,restarts\n", "line 1: not the header", 0, false},
        {"\n", "line 1: not the header", 0, false},
        {std::string(OLDER_SURVEY_HEADERS[0].header) + "1,7,0,0,0,0,0,0,0000000000000000\n",
         "line 1: the columns of an older fennowort-sim, without colours, symmetry, half and lz", 0, false},
        {std::string(OLDER_SURVEY_HEADERS[1].header) + "1,7,0,0,0,0,0,0,0000000000000000,1\n",
         "line 1: the columns of an older fennowort-sim, without symmetry, half and lz", 0, false},
        {good + "13,7,1,4,2,3,3,1,0000000000000000,2,1000,0,3\nx", "line 6: not a survey line", 4, false},
        {good + "13,8,1,5,2,3,3,1,0000000000000000,2,1000,0,3\n", "line 5: seed 13 ran 8 ticks, the lines before it 7", 3, false},
        {good + "15,7,1,4,2,3,3,1,0000000000000000,2,1000,0,3\n", "line 5: seed 15 follows seed 12", 3, false},
        {good + "12,7,1,4,2,3,3,1,0000000000000000,2,1000,0,3\n", "line 5: seed 12 follows seed 12", 3, false},
        {good + std::string(200, '1'), "line 5: longer than any survey line", 3, false},
        {good + std::string(1, '\0'), "line 5: not a survey line", 3, false},
    };
    for (const Case& c : cases) {
        const ReadResult read = readInPieces(c.bytes, 4);
        EXPECT_EQ(read.good, c.error == nullptr) << c.bytes;
        if (c.error != nullptr) {
            // Compares only the beginning, so a message may go on after the part given in the
            // table.
            EXPECT_EQ(read.error.find(c.error), 0u) << read.error;
        }
        // Checked for errors too: the records before the faulty line still count.
        EXPECT_EQ(read.records, c.records) << c.bytes;
        if (c.error == nullptr) {
            EXPECT_EQ(read.torn, c.torn) << c.bytes;
            const size_t end = c.bytes.rfind('\n');
            // The whole part ends just after the last newline. Without any newline, as in a cut
            // header, it is 0.
            EXPECT_EQ(read.wholeBytes, end == std::string::npos ? 0 : end + 1) << c.bytes;
        }
    }
}

// The other side of the test that follows: a rule that is too strict would refuse a true survey.
// As a restart uses up three ticks, the counts from 2 to 4 lie around the first moment when one
// can appear.
TEST(SurveyFile, EveryRealRecordIsPossible)
{
    // Seeds that stall and restart, seeds that grow, and the first ticks of a run.
    for (const uint64_t ticks : {0u, 1u, 2u, 3u, 4u, 7u, 150u})
        for (uint32_t seed = 0; seed < 60; ++seed) {
            SeedRecord record;
            std::string fault;
            ASSERT_TRUE(runSeed(seed, ticks, false, record, fault));
            EXPECT_EQ(impossibility(record), "") << formatRecord(record);
        }
}

TEST(SurveyFile, ImpossibleRecordsAreRefusedAndNamed)
{
    // Each case changes a possible record: 2 restarts, then a run of 994
    // ticks that placed 40 children in a 9 x 7 box, in 3 colours; a
    // symmetry of 500, half its cells by tick 600 and 20 phrases.
    const SeedRecord possible{5, 1000, 2, 994, 40, 41, 9, 7, 0x1234, 3, 500, 600, 20};
    // If the unchanged record were refused, the cases below would say nothing about their own
    // change, so the test stops here.
    ASSERT_EQ(impossibility(possible), "");
    // Five ticks past 2^31, where a signed 32-bit run has wrapped: 2147483653 - 4294967296 is
    // -2147483643, the smallest int plus 5. Only this wrapped value is possible for such a run.
    const uint64_t wrapTicks = (uint64_t{1} << 31) + 5;
    struct Case {
        const char* name;
        // A std::function rather than a plain pointer, because some of the changes capture
        // wrapTicks.
        std::function<void(SeedRecord&)> change;
        const char* why;  // "" when the changed record is still possible
    };
    // Limits are tried on both sides. 334 restarts would need 1002 of the 1000 ticks. Cells lie
    // within 100 squares of the seed square, so a side is at most 2 x 100 + 1 = 201. A 5 x 8 box
    // has 40 squares for 41 cells, and the 9 x 7 box allows 63 phrases but not 64. In the last
    // row, with many fields wrong, the births are the ones reported.
    const Case cases[] = {
        {"a birth fewer", [](SeedRecord& r) { r.births = 39; }, "cells 41 is not births + 1 (39 + 1)"},
        {"no cells", [](SeedRecord& r) { r.births = -1, r.cells = 0; }, "cells 0 is not births + 1 (-1 + 1)"},
        {"cells past 32 bits", [](SeedRecord& r) { r.cells = 4294967296000; }, "is not births + 1"},
        {"restarts past the ticks", [](SeedRecord& r) { r.restarts = 334; }, "334 restarts do not fit in 1000 ticks"},
        {"a run longer than the ticks", [](SeedRecord& r) { r.run = 1001; }, "run 1001 is not the ticks left"},
        {"a negative run", [](SeedRecord& r) { r.run = -5; }, "run -5 is not the ticks left"},
        {"a run that ignores a restart", [](SeedRecord& r) { r.run = 997; }, "run 997 is not the ticks left"},
        {"a run wrapped past 2^31 ticks",
         [&](SeedRecord& r) { r.ticks = wrapTicks, r.restarts = 0, r.run = std::numeric_limits<int32_t>::min() + 5; }, ""},
        {"an unwrapped run past 2^31 ticks", [&](SeedRecord& r) { r.ticks = wrapTicks, r.restarts = 0, r.run = 5; },
         "run 5 is not the ticks left"},
        {"the widest box", [](SeedRecord& r) { r.width = 201, r.height = 201; }, ""},
        {"too wide", [](SeedRecord& r) { r.width = 202; }, "not 202 x 7"},
        {"too high", [](SeedRecord& r) { r.height = 999999; }, "not 9 x 999999"},
        {"an empty box", [](SeedRecord& r) { r.width = 0; }, "not 0 x 7"},
        {"more cells than squares", [](SeedRecord& r) { r.width = 5, r.height = 8; }, "41 cells do not fit in a 5 x 8 box"},
        {"no colour", [](SeedRecord& r) { r.colours = 0; }, "0 colours for 41 cells"},
        {"a colour per cell", [](SeedRecord& r) { r.colours = 41; }, ""},
        {"more colours than cells", [](SeedRecord& r) { r.colours = 42; }, "42 colours for 41 cells"},
        {"symmetry past 1000", [](SeedRecord& r) { r.symmetry = 1001; }, "symmetry 1001 for 41 cells (0 to 1000)"},
        {"no symmetry", [](SeedRecord& r) { r.symmetry = 0; }, ""},
        {"a lone cell short of 1000",
         [](SeedRecord& r) { r.births = 0, r.cells = 1, r.colours = 1, r.symmetry = 999; },
         "symmetry 999 for 1 cell (a lone cell is 1000)"},
        {"half at the last tick", [](SeedRecord& r) { r.half = 994; }, ""},
        {"half past the run", [](SeedRecord& r) { r.half = 995; }, "half 995 is not a tick of a run of 994"},
        {"a negative half", [](SeedRecord& r) { r.half = -1; }, "half -1 is not a tick"},
        {"half of a wrapped run",
         [&](SeedRecord& r) { r.ticks = wrapTicks, r.restarts = 0, r.run = std::numeric_limits<int32_t>::min() + 5,
                              r.half = 2000000000; }, ""},
        {"no phrase", [](SeedRecord& r) { r.lz = 0; }, "lz 0 phrases for a 9 x 7 box"},
        {"a phrase per square", [](SeedRecord& r) { r.lz = 63; }, ""},
        {"more phrases than squares", [](SeedRecord& r) { r.lz = 64; }, "lz 64 phrases for a 9 x 7 box"},
        {"every field wrong at once",
         [](SeedRecord& r) { r = {1, 100, 99999999999, -5, 7, 4294967296000, 0, 999999, ~0ull, 0, 5000, -3, 0}; },
         "is not births + 1"},
    };
    for (const Case& c : cases) {
        SeedRecord record = possible;
        c.change(record);
        const std::string why = impossibility(record);
        if (*c.why == '\0') {
            EXPECT_EQ(why, "") << c.name;
        } else {
            EXPECT_NE(why.find(c.why), std::string::npos) << c.name << ": " << why;
        }
    }

    // The reader names the line and the seed, and stops there.
    SeedRecord bad = possible;
    bad.seed = 12;
    bad.ticks = 7;
    bad.run = 1;
    bad.restarts = 1;
    const ReadResult read = readInPieces(surveyText(10, 2) + formatRecord(bad) + formatRecord(possible), 9);
    EXPECT_FALSE(read.good);
    EXPECT_EQ(read.error, "line 4: seed 12 cannot be: run 1 is not the ticks left after 1 restarts of 3 ticks (4)");
    EXPECT_EQ(read.records, 2u);
}

// The selection behind the survey's largest colonies and the report's
// galleries: the first n of a stream in an order, ties in the order added,
// the same as sorting the whole stream stably and keeping its head.
TEST(SurveyTop, KeepsTheHeadOfTheStreamSortedStably)
{
    // The key decides the order, and added tells entries with equal keys apart, so a wrong order
    // among ties shows in the comparison.
    struct Entry {
        int key;
        int added;
        bool operator==(const Entry&) const = default;
    };
    // Looks at the key alone. Comparing added too would leave no ties and nothing to test about
    // stability.
    const auto larger = [](const Entry& a, const Entry& b) { return a.key > b.key; };
    std::vector<Entry> stream;
    // 37 and 23 have no common factor, so the keys run through all of 0 to 22 in a mixed order.
    // The 200 entries give each key eight or nine times.
    for (int i = 0; i < 200; ++i) stream.push_back({(i * 37) % 23, i});
    // From a list that keeps nothing, through cuts inside a group of ties, to one larger than the
    // stream.
    for (const size_t n : {0, 1, 5, 23, 200, 300}) {
        TopN<Entry, decltype(larger)> top(n, larger);
        for (const Entry& e : stream) top.add(e);
        std::vector<Entry> sorted = stream;
        std::stable_sort(sorted.begin(), sorted.end(), larger);
        // The limit keeps resize from adding empty entries when n is larger than the stream.
        sorted.resize(std::min(n, sorted.size()));
        EXPECT_EQ(top.list(), sorted) << "n = " << n;
    }
}

TEST(SurveyShards, BlocksAreContiguousNearEqualAndCoverTheRange)
{
    struct Case {
        uint32_t first, last;
        uint64_t n;
    };
    // Includes more blocks than seeds (7-9 in five, so two of them are empty), a range that ends
    // at the largest seed, and all 2^32 seeds in nearly as many blocks.
    const Case cases[] = {
        {0, 39, 1}, {0, 39, 4}, {0, 39, 7}, {7, 9, 5}, {5, 5, 3}, {0, 4294967295u, 3}, {0, 4294967295u, 4294967295u},
        {4294967290u, 4294967295u, 4}, {100, 100099, 64},
    };
    for (const Case& c : cases) {
        // Widened before the subtraction and the + 1, because the full range holds 2^32 seeds,
        // which 32 bits would turn into 0.
        const uint64_t count = uint64_t{c.last} - c.first + 1;
        uint64_t next = c.first, smallest = ~0ull, largest = 0;
        // Every block for the small counts; the first, last and a middle one otherwise.
        const std::vector<uint64_t> ks = c.n <= 64 ? [&] {
            std::vector<uint64_t> all;
            for (uint64_t k = 0; k < c.n; ++k) all.push_back(k);
            return all;
        }() : std::vector<uint64_t>{0, c.n / 2, c.n - 1};
        for (const uint64_t k : ks) {
            const SeedBlock block = shardOf(c.first, c.last, k, c.n);
            if (c.n <= 64) {
                // Comparing with the end of the block before works only when all blocks are
                // visited; for the large counts the three sampled ones are not neighbours.
                EXPECT_EQ(block.first, next) << c.first << "-" << c.last << " block " << k << " of " << c.n;
            }
            next = block.first + block.count;
            smallest = std::min(smallest, block.count);
            largest = std::max(largest, block.count);
        }
        if (c.n <= 64) {
            EXPECT_EQ(next, uint64_t{c.last} + 1);
        }
        // Near equal means a difference of one at most: 40 seeds in 7 blocks are five of 6 and two
        // of 5.
        EXPECT_LE(largest - smallest, 1u);
        // Checks the end of the last block for the large counts too, where the walk above cannot.
        EXPECT_EQ(shardOf(c.first, c.last, c.n - 1, c.n).first + shardOf(c.first, c.last, c.n - 1, c.n).count,
                  uint64_t{c.last} + 1);
        EXPECT_EQ(shardOf(c.first, c.last, 0, 1), (SeedBlock{c.first, count}));
    }
}

// The default thread count follows the CPUs this process may use, as taskset
// and Slurm set them, not the machine's count.
TEST(SurveyThreads, FollowTheAffinityMask)
{
    // Kept to undo the change below, which would otherwise hold for the tests that run later in
    // this process.
    cpu_set_t saved;
    ASSERT_EQ(sched_getaffinity(0, sizeof saved, &saved), 0);
    // Uses a CPU the process already has; number 0 may not be among them, and asking for it could
    // then fail.
    int first = 0;
    while (!CPU_ISSET(first, &saved)) ++first;
    cpu_set_t one;
    CPU_ZERO(&one);
    CPU_SET(first, &one);
    ASSERT_EQ(sched_setaffinity(0, sizeof one, &one), 0);
    // Only the count is taken under the narrow mask. It is compared after the old mask is back, so
    // a wrong count cannot leave the process on one CPU.
    const unsigned counted = usableCpus();
    ASSERT_EQ(sched_setaffinity(0, sizeof saved, &saved), 0);
    EXPECT_EQ(counted, 1u);
    EXPECT_EQ(usableCpus(), static_cast<unsigned>(CPU_COUNT(&saved)));
}

// The ring bounds how far ahead of the first unwritten seed any seed starts,
// whatever the threads: here seed 0 holds its line back until the seeds
// after it that fit in the ring are done, and no seed may start beyond it.
TEST(SurveyEngine, NoSeedStartsBeyondTheRingAndLinesComeInOrder)
{
    constexpr size_t RING = 8;
    // Guards the counters and strings below, which the worker threads and the writing callback
    // share.
    std::mutex mutex;
    std::condition_variable changed;
    uint64_t written = 0, finishedAfterFirst = 0;
    // Breaches are collected as text and compared once the engine is done, rather than checked
    // inside the workers.
    std::vector<std::string> beyond;
    std::string out;
    // Seeds 100 to 159 on 4 threads with a ring of 8 places.
    SurveyEngine engine(
        100, 60, 4, RING,
        [&](uint32_t seed) {
            std::unique_lock<std::mutex> lock(mutex);
            // The seed's place in the survey must lie less than RING ahead of what is written:
            // with nothing written, seed 107 may start and 108 may not.
            if (seed - 100 >= written + RING) beyond.push_back("seed " + std::to_string(seed) + " started with " +
                                                               std::to_string(written) + " written");
            if (seed == 100) {
                // Waiting gives up the mutex, so the other threads can finish seeds 101 to 107. If
                // the engine let fewer than these seven start, this wait would not end, so the
                // test also shows that the ring is used in full.
                changed.wait(lock, [&] { return finishedAfterFirst == RING - 1; });
            } else if (seed - 100 < RING) {
                ++finishedAfterFirst;
                changed.notify_all();
            }
            SeedLine result;
            result.record.seed = seed;
            result.line = std::to_string(seed) + "\n";
            return result;
        },
        [&](std::string_view lines) {
            const std::lock_guard<std::mutex> lock(mutex);
            out += lines;
            // Counts newlines, not calls, since one call may bring several lines.
            written += static_cast<uint64_t>(std::count(lines.begin(), lines.end(), '\n'));
            return true;
        });
    uint64_t seen = 0;
    EXPECT_EQ(engine.run({}, [&](const SeedRecord&) { ++seen; }, {}), std::nullopt);
    EXPECT_EQ(beyond, std::vector<std::string>{});
    EXPECT_EQ(engine.written(), 60u);
    EXPECT_EQ(seen, 60u);
    std::string expected;
    // Seed 100 finished after the seven behind it, so this order can only come from the engine.
    for (int seed = 100; seed < 160; ++seed) expected += std::to_string(seed) + "\n";
    EXPECT_EQ(out, expected);
}

// Lines kept for batches: each write whole lines of at most the batch's
// bytes, in seed order; a seed counts as written only once its line is, and
// the lines before a seed's fault are written at the end.
TEST(SurveyEngine, BatchedWritesAreWholeLinesInOrderAndCountOnlyWhatWasWritten)
{
    struct Case {
        const char* what;
        int failingWrite;   // the write that fails (1 for the first), 0 for none
        uint32_t faultySeed;  // the seed whose run fails, 0 for none
        uint64_t written;
        uint64_t restarts;
    };
    // Lines of 4 bytes ("123\n"), 25 to a batch of 100 bytes; seed s has s % 3
    // restarts.
    const Case cases[] = {
        {"every seed", 0, 0, 200, 201},
        {"the third write fails", 3, 0, 50, 51},
        {"seed 217 fails", 0, 217, 117, 117},
    };
    for (const unsigned threads : {1u, 3u})
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.what) + ", " + std::to_string(threads) + " threads");
            std::vector<std::string> writes;
            SurveyEngine engine(
                100, 200, threads, 16,
                [&](uint32_t seed) {
                    SeedLine result;
                    result.record.seed = seed;
                    result.record.restarts = seed % 3;
                    result.line = std::to_string(seed) + "\n";
                    // The faulty seed has a line as well, so the test would notice if that line
                    // were written.
                    if (seed == c.faultySeed) result.fault = "broken";
                    return result;
                },
                [&](std::string_view lines) {
                    // writes holds only the calls that succeeded, so its size plus one is the
                    // number of this call. A failed call adds nothing, and a further one would
                    // fail too.
                    if (static_cast<int>(writes.size()) + 1 == c.failingWrite) return false;
                    writes.emplace_back(lines);
                    return true;
                });
            // The row with the failing write counts on the first two batches being full, so the
            // hour is far longer than the test takes.
            engine.writeInBatches(100, std::chrono::hours(1));
            // Gives nullopt in all three rows, even when a write or a seed fails, so a caller must
            // also look at written() and failure().
            EXPECT_EQ(engine.run({}, {}, {}), std::nullopt);
            std::string out, expected;
            for (const std::string& w : writes) {
                // A limit, not an exact size: the last batch may be smaller, like the 17 lines
                // that are left before seed 217.
                EXPECT_LE(w.size(), 100u);
                EXPECT_EQ(w.back(), '\n');
                out += w;
            }
            for (uint64_t seed = 100; seed < 100 + c.written; ++seed) expected += std::to_string(seed) + "\n";
            EXPECT_EQ(out, expected);
            EXPECT_EQ(engine.written(), c.written);
            EXPECT_EQ(engine.restarts(), c.restarts);
            // Only a seed's fault shows up here. A write that failed leaves failure() empty.
            EXPECT_EQ(engine.failure().has_value(), c.faultySeed != 0);
        }
}

// The merge's plan from the files' summaries alone: the order, or every
// problem named with its files.
TEST(MergePlan, OrdersTheShardsOrNamesEveryProblem)
{
    // A file holding seeds first..last of `ticks` ticks; an empty shard when
    // first > last.
    const auto file = [](const char* name, uint32_t first, uint32_t last, uint64_t ticks = 150) {
        FileSummary f;
        f.name = name;
        // With first > last the summary keeps its defaults and only gets a name, which is how a
        // file without seeds looks to the plan.
        if (first <= last) {
            f.first = first;
            f.last = last;
            f.ticks = ticks;
            // Widened first, so that a file with all 2^32 seeds would not count as 0.
            f.records = uint64_t{last} - first + 1;
        }
        return f;
    };
    struct Case {
        const char* what;
        std::vector<FileSummary> files;
        std::optional<std::pair<uint32_t, uint32_t>> range;
        std::optional<uint64_t> ticks;
        // Indexes into files, sorted by the seeds they hold; files without seeds do not appear.
        std::vector<size_t> order;
        std::vector<std::string> problems;
    };
    // The plan gives an order even when there are problems. Gaps and overlaps are found between
    // neighbours in that order, but "a shard inside another" needs more: c starts after b ends,
    // yet still lies within a, so the furthest seed so far has to be remembered. Without ticks
    // asked for, the 150 of the first file is the measure for the others.
    const Case cases[] = {
        {"shards given in any order", {file("c", 20, 29), file("a", 0, 9), file("b", 10, 19)}, std::pair{0u, 29u}, 150,
         {1, 2, 0}, {}},
        {"empty shards are left out", {file("a", 0, 9), file("e", 1, 0), file("b", 10, 19)}, std::nullopt, std::nullopt,
         {0, 2}, {}},
        {"a gap", {file("a", 0, 9), file("c", 20, 29)}, std::nullopt, std::nullopt, {0, 1}, {"seeds 10-19 are missing"}},
        {"an overlap names both files", {file("a", 0, 12), file("b", 10, 19)}, std::nullopt, std::nullopt, {0, 1},
         {"seeds 10-12 are in more than one file (a and b)"}},
        {"a file given twice", {file("a", 0, 9), file("a", 0, 9)}, std::nullopt, std::nullopt, {0, 1},
         {"seeds 0-9 are given twice (a)"}},
        {"a shard inside another", {file("a", 0, 29), file("b", 10, 12), file("c", 13, 19)}, std::nullopt, std::nullopt,
         {0, 1, 2}, {"seeds 10-12 are in more than one file (a and b)", "seeds 13-19 are in more than one file (a and c)"}},
        {"other ticks", {file("a", 0, 9), file("b", 10, 19, 200)}, std::nullopt, std::nullopt, {0, 1},
         {"b holds runs of 200 ticks, not 150"}},
        {"ticks asked for", {file("a", 0, 9)}, std::nullopt, 300, {0}, {"a holds runs of 150 ticks, not 300"}},
        {"the range's ends missing", {file("a", 5, 9)}, std::pair{0u, 12u}, std::nullopt, {0},
         {"seeds 0-4 are missing", "seeds 10-12 are missing"}},
        {"seeds outside the range", {file("a", 0, 9)}, std::pair{2u, 8u}, std::nullopt, {0},
         {"the files hold seeds before 2 (from 0)", "the files hold seeds after 8 (up to 9)"}},
        {"no seed at all", {file("e", 1, 0)}, std::pair{3u, 3u}, std::nullopt, {}, {"seed 3 is missing: the files hold no seed"}},
    };
    for (const Case& c : cases) {
        // Without a range in the row rangeGiven stays false, and the files alone decide which
        // seeds are expected.
        SurveyOptions range;
        if (c.range) {
            range.rangeGiven = true;
            range.first = c.range->first;
            range.last = c.range->second;
        }
        const MergePlan plan = planMerge(c.files, range, c.ticks);
        EXPECT_EQ(plan.order, c.order) << c.what;
        // The texts and their order are compared exactly, so a second problem must not be dropped
        // once the first is found.
        EXPECT_EQ(plan.problems, c.problems) << c.what;
    }
}

}  // namespace
}  // namespace fennowort
