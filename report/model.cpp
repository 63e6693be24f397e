/*
 * Streams the survey's files once into the statistics and the file hashes, then reads them again
 * to group equal final hashes, because only a finished first pass can tell which hashes may
 * repeat. From the statistics it picks the gallery seeds and one scale for their pictures.
 * rerunSpecimens() works on those specimens and that scale, so it must follow a readSurvey() that
 * returned no problems. It runs the seeds again in parallel and fails when a result differs from
 * the survey's record.
 */
#include "report/model.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <span>
#include <string_view>

#include "film/recording.h"
#include "picture/picture.h"
#include "platform/parallel.h"
#include "platform/stop_signals.h"
#include "report/sha256.h"
#include "survey/merge.h"
#include "survey/seed_run.h"
#include "survey/survey.h"

namespace fennowort {

// reportFile() in report/publish.cpp recognises this pattern with at most ten digits, enough for
// 4294967295. If the two differed, checkReportFolder() would refuse an earlier report and
// removeReport() would leave its pictures behind.
std::string pictureName(uint32_t seed) { return "seed-" + std::to_string(seed) + ".png"; }

std::string linkFrom(const std::string& dir, const std::string& file)
{
    std::error_code error;
    const std::filesystem::path base = std::filesystem::weakly_canonical(std::filesystem::absolute(dir), error);
    const std::filesystem::path target = std::filesystem::weakly_canonical(std::filesystem::absolute(file), error);
    if (error) return {};
    // lexically_relative() compares only the names in the paths, so both are made absolute and
    // resolved first: from /a/out to /a/data/x the result is ../data/x.
    const std::string path = target.lexically_relative(base).generic_string();
    if (path.empty()) return {};
    // Percent-encoded but for the unreserved characters and the slashes, so
    // that no name reads as a scheme, a query or a fragment.
    std::string href;
    for (const char c : path) {
        // isalnum() is undefined for a negative char, and the shift below needs a value of 0 to
        // 255 to index HEX. A space, 0x20, becomes %20.
        const auto u = static_cast<unsigned char>(c);
        if (std::isalnum(u) || c == '-' || c == '.' || c == '_' || c == '~' || c == '/') {
            href += c;
        } else {
            static const char HEX[] = "0123456789ABCDEF";
            href += '%';
            href += HEX[u >> 4];
            href += HEX[u & 15];
        }
    }
    return href;
}

namespace {

// The second pass of SameEndings: the records whose hash bucket was met more
// than once, then the equal hashes among them.
std::string findSameEndings(ReportModel& model, const ShardSet& set)
{
    struct Candidate {
        uint64_t hash;
        uint32_t seed;
        uint16_t cells;  // at most 201 x 201
        uint8_t width, height;
    };
    // 8 + 4 + 2 + 1 + 1 bytes, without padding: a large survey can yield many candidates, all held
    // in memory at once.
    static_assert(sizeof(Candidate) == 16);
    std::vector<Candidate> candidates;
    const SameEndings& same = model.statistics.same;
    for (const FileSummary* file : set.order) {
        const Outcome failed = rereadShard(*file, [&](const SeedRecord& r, std::string_view) {
            if (same.maybeShared(r.hash))
                candidates.push_back({r.hash, r.seed, static_cast<uint16_t>(r.cells), static_cast<uint8_t>(r.width),
                                      static_cast<uint8_t>(r.height)});
        });
        if (failed) return failed->lines.front();
        if (stopSignalCaught() != 0) return "stopped by a signal";
    }
    // Equal hashes become neighbours for the scan below, and within a hash the lowest seed comes
    // first, which the group's seed list and the later tie-break rely on.
    std::sort(candidates.begin(), candidates.end(),
              [](const Candidate& a, const Candidate& b) { return a.hash != b.hash ? a.hash < b.hash : a.seed < b.seed; });
    std::vector<SameEnding> groups;
    // Each turn takes one run of equal hashes, [i, end). Hashes 5, 5, 7 give a group of two, then
    // a run of one, which is dropped: its seed only shared a bucket with another hash.
    for (size_t i = 0; i < candidates.size();) {
        size_t end = i + 1;
        while (end < candidates.size() && candidates[end].hash == candidates[i].hash) ++end;
        if (end - i >= 2) {
            // Counted here, before the list is cut to SHOWN_SAME_ENDINGS, so the totals cover the
            // groups that are not shown too.
            ++model.sameGroups;
            model.sameSeeds += end - i;
            SameEnding group{candidates[i].hash, end - i, {}, candidates[i].cells, candidates[i].width, candidates[i].height};
            for (size_t k = i; k < end && group.first.size() < SameEnding::SHOWN_SEEDS; ++k)
                group.first.push_back(candidates[k].seed);
            groups.push_back(std::move(group));
        }
        i = end;
    }
    std::stable_sort(groups.begin(), groups.end(), [](const SameEnding& a, const SameEnding& b) {
        return a.seeds != b.seeds ? a.seeds > b.seeds : a.first.front() < b.first.front();
    });
    if (groups.size() > SHOWN_SAME_ENDINGS) groups.resize(SHOWN_SAME_ENDINGS);
    model.same = std::move(groups);
    return {};
}

}  // namespace

std::vector<std::string> readSurvey(ReportModel& model)
{
    const ReportRequest& request = model.request;
    std::map<std::string, Sha256> hashes;
    const ShardSet set = readShards(
        request.files, request.range, request.ticks,
        [&](const SeedRecord& r, std::string_view) { model.statistics.add(r); },
        [&](const std::string& file, std::string_view bytes) { hashes[file].add(bytes); });
    std::vector<std::string> problems = set.problems;
    if (problems.empty() && model.statistics.seeds == 0) problems.push_back("the files hold no seed");
    if (!problems.empty()) return problems;
    // A file that delivered no bytes has no entry yet; operator[] then makes a fresh Sha256, whose
    // hex() is taken.
    for (const FileSummary& f : set.files)
        model.files.push_back({f.name, f.wholeBytes, hashes[f.name].hex(), f.copy >= 0 ? "" : linkFrom(request.dir, f.name)});
    if (std::string problem = findSameEndings(model, set); !problem.empty()) return {problem};
    model.diverse = model.statistics.diverse.choose(request.top);

    // The gallery seeds, each once, and the scale they share.
    uint64_t largestSide = 1;
    const auto show = [&](const SeedRecord& r) {
        model.specimens[r.seed].record = r;
        largestSide = std::max<uint64_t>({largestSide, r.width, r.height});
    };
    for (const GalleryTop& top : model.statistics.galleries)
        for (const SeedRecord& r : top.list()) show(r);
    for (const SeedRecord& r : model.diverse) show(r);
    // The margin counts on both sides of the widest or tallest colony, and the division rounds
    // down so that it still fits the card. With a card side of 400 and a margin of 2, say, a side
    // of 46 gives 400 / 50 = 8 pixels. A colony too large for the card still gets 1.
    model.squarePixels = static_cast<int>(
        std::max<uint64_t>(1, CARD_PICTURE_SIDE / (largestSide + 2 * FIT_MARGIN_SQUARES)));
    return {};
}

Outcome rerunSpecimens(ReportModel& model, unsigned threads, const std::string& folder)
{
    // Pointers into a std::map stay valid while no element is erased, and an index into this
    // vector gives each job its specimen.
    std::vector<Specimen*> specimens;
    for (auto& [seed, specimen] : model.specimens) specimens.push_back(&specimen);
    const int squarePixels = model.squarePixels;

    // Each re-run fills in its own specimen; nothing is left to deliver.
    struct Nothing {};
    const auto rerun = [&](uint64_t& index, Nothing&) -> Outcome {
        // A caught signal stops the re-runs before the next seed.
        if (stopSignalCaught() != 0) return failure("stopped by a signal");
        Specimen& s = *specimens[index];
        const SeedRecord& wanted = s.record;
        // Widened to 64 bits before the sum and product, so neither wraps before the cap applies.
        // The cap matters when the scale is already at its minimum of 1 and the colony is still
        // too large.
        s.pictureWidth = static_cast<int>(std::min<uint64_t>(MAX_PICTURE_SIDE, (uint64_t{wanted.width} + 2 * FIT_MARGIN_SQUARES) * static_cast<uint64_t>(squarePixels)));
        s.pictureHeight = static_cast<int>(std::min<uint64_t>(MAX_PICTURE_SIDE, (uint64_t{wanted.height} + 2 * FIT_MARGIN_SQUARES) * static_cast<uint64_t>(squarePixels)));
        PictureSettings settings;
        settings.file = folder + "/" + pictureName(wanted.seed);
        settings.framing = Framing{true, std::nullopt, s.pictureWidth, s.pictureHeight};
        // The picture says where it comes from, as the card's command's does.
        s.pictureCommand = repeatCommand(wanted.seed, wanted.ticks, settings, pictureName(wanted.seed));
        settings.provenance = Provenance{"fennowort-sim " + model.request.version, wanted.seed, s.pictureCommand};
        PictureWriter pictures(settings);

        uint64_t nextPoint = 1;
        const uint64_t ticks = wanted.ticks;
        s.growth.clear();
        s.growth.emplace_back(0, 1);
        s.restartTicks.clear();
        SeedWatch watch;
        // A caught signal stops a re-run between two ticks.
        struct Stopped {};
        watch.afterTick = [&](const World& w, uint64_t done) {
            if (stopSignalCaught() != 0) throw Stopped{};
            // Noted before the early return below, so a restart is kept even when its tick is not
            // a point of the curve.
            if (w.tickCount == 0) s.restartTicks.push_back(done);
            // The last tick gets a point even if the spacing would skip it.
            if (done < nextPoint && done != ticks) return;
            s.growth.emplace_back(done, w.cellCount());
            // The size already counts tick 0 and the point just added, so it is the number of the
            // next point.
            const uint64_t k = s.growth.size();
            // The k-th point after tick 0 at ceil(k * ticks / (CURVE_POINTS - 1)),
            // with ticks = q (CURVE_POINTS - 1) + r: k q + ceil(k r / (CURVE_POINTS - 1)),
            // which stays in 64 bits.
            const uint64_t q = ticks / (CURVE_POINTS - 1), r = ticks % (CURVE_POINTS - 1);
            // For 1000 ticks q is 4 and r is 44, so point 2 falls at 8 + (88 + 238) / 239 = 9.
            // Point 239 falls exactly on the last tick, which keeps the curve within CURVE_POINTS.
            // In runs shorter than 239 ticks the formula can lag behind, and done + 1 then takes
            // every tick.
            nextPoint = std::max(done + 1, k * q + (k * r + CURVE_POINTS - 2) / (CURVE_POINTS - 1));
        };
        // Set inside runSeed() by the callback and looked at once the run has returned.
        Outcome pictureError;
        watch.atEnd = [&](const World& w) { pictureError = pictures.write(w, ticks); };
        SeedRecord got;
        std::string fault;
        try {
            runSeed(wanted.seed, ticks, false, got, fault, watch);
        } catch (const Stopped&) {
            return failure("stopped by a signal");
        }
        if (pictureError) return pictureError;
        // The whole record is compared, so a picture and curve of a run that ended differently
        // never pass as the survey's.
        if (!(got == wanted)) {
            std::string line = formatRecord(got), survey = formatRecord(wanted);
            line.pop_back();
            survey.pop_back();
            return failure("seed " + std::to_string(wanted.seed) + " runs to " + line + " here, but the survey holds " +
                           survey + ": the survey was made by another build or its file was changed");
        }
        return std::nullopt;
    };
    Outcome failed = mapInOrder<Nothing>(
        specimens.size(), threads != 0 ? threads : usableCpus(), std::max<size_t>(1, specimens.size()), rerun,
        [](std::span<Nothing>, uint64_t) -> Outcome { return std::nullopt; }, [] { return stopSignalCaught() != 0; });
    // The stop check can end the work without a failure from any job, leaving specimens unfilled;
    // that must not count as success.
    if (!failed && stopSignalCaught() != 0) failed = failure("stopped by a signal");
    if (!failed) return std::nullopt;
    // A stop signal ends the report with 128 + its number.
    const int signal = stopSignalCaught();
    // A caught signal decides the status even when another failure came first: SIGINT, 2, gives
    // 130.
    failed->status = signal != 0 ? 128 + signal : 1;
    return failed;
}

}  // namespace fennowort
