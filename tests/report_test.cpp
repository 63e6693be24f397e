// The report's parts apart from the program: the markup writer's escaping,
// the statistics at the edges of their classes and bins, the galleries'
// orders, and the page rendered from a model made by hand.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "report/markup.h"
#include "report/model.h"
#include "report/render.h"
#include "report/statistics.h"
#include "report/wide.h"

namespace fennowort {
namespace {

// An ampersand is escaped even where the text already looks like an entity, so &amp; comes out as
// &amp;amp;. Only raw passes its argument through, and close takes no name: it ends the innermost
// open element.
TEST(Markup, EscapesEveryValueAndTextButRawMarkup)
{
    Markup m;
    m.open("p", {{"title", "a\"b<c>&d"}}).text("<script>&amp;").close();
    m.empty("line", {{"x1", "1"}, {"x2", "2"}}).single("img", {{"alt", "x\"y"}}).line();
    m.open("svg").open("g").element("title", "1 < 2").close().close().raw("<!-- kept -->");
    EXPECT_EQ(m.take(), "<p title=\"a&quot;b&lt;c&gt;&amp;d\">&lt;script&gt;&amp;amp;</p>"
                        "<line x1=\"1\" x2=\"2\"/><img alt=\"x&quot;y\">\n"
                        "<svg><g><title>1 &lt; 2</title></g></svg><!-- kept -->");
}

// The box need not be able to hold the cells: the census test passes 10,001 cells in 3 by 4
// squares.
SeedRecord record(uint32_t seed, uint64_t cells, uint32_t width, uint32_t height, uint32_t colours = 1)
{
    SeedRecord r;
    r.seed = seed;
    r.ticks = 100;
    r.cells = cells;
    r.width = width;
    r.height = height;
    r.colours = colours;
    return r;
}

TEST(ReportStatistics, CountsEachRecordInItsClassAndBins)
{
    // The census classes end at 10, 200, 1,000 and 10,000 cells, each bound
    // in the class below it; the log bins hold 2^(k-1) .. 2^k - 1.
    SurveyStatistics s(12);
    // Each class bound is paired with the number just past it, such as 10 and 11, so an off-by-one
    // moves a count. All nine records share seed 7, yet seeds reaches nine: it counts records, not
    // distinct seeds.
    for (const uint64_t cells : {1, 10, 11, 200, 201, 1000, 1001, 10000, 10001}) s.add(record(7, cells, 3, 4));
    EXPECT_EQ(s.census, (std::array<uint64_t, 5>{2, 2, 2, 2, 1}));
    EXPECT_EQ(s.seeds, 9u);
    struct Bin {
        uint64_t value;
        int bin;
    };
    for (const Bin b : {Bin{0, 0}, Bin{1, 1}, Bin{2, 2}, Bin{3, 2}, Bin{4, 3}, Bin{UINT64_MAX, 64}}) {
        EXPECT_EQ(log2Bin(b.value), b.bin) << b.value;
        EXPECT_LE(binLow(b.bin), b.value);
        EXPECT_GE(binHigh(b.bin), b.value);
    }
    // A tenfold value lies SCATTER_STEPS bins further on, and the largest 64-bit value must still
    // land on the last valid index.
    EXPECT_EQ(scatterBin(1), 0);
    EXPECT_EQ(scatterBin(10), SCATTER_STEPS);
    EXPECT_EQ(scatterBin(UINT64_MAX), SCATTER_BINS - 1);
}

TEST(ReportStatistics, GalleriesKeepTheirOrderWhateverTheOrderOfTheRecords)
{
    // Seeds 5 and 3 tie on cells, so the seed decides; seed 9 fills its box
    // best but is too small for the filled gallery.
    const std::vector<SeedRecord> records = {record(5, 2000, 50, 50, 9), record(3, 2000, 40, 100, 2),
                                             record(1, 1500, 40, 40, 9), record(9, 20, 4, 5, 30)};
    std::vector<std::vector<uint32_t>> first;
    for (int pass = 0; pass < 2; ++pass) {
        // The 3 caps a gallery's list. Of the four records, seed 9 drops out of the largest
        // gallery and seed 3, with two colours, out of the one by colours.
        SurveyStatistics s(3);
        for (size_t i = 0; i < records.size(); ++i) s.add(records[pass == 0 ? i : records.size() - 1 - i]);
        std::vector<std::vector<uint32_t>> seeds;
        for (const GalleryTop& top : s.galleries) {
            seeds.emplace_back();
            for (const SeedRecord& r : top.list()) seeds.back().push_back(r.seed);
        }
        // The first pass is only compared with itself; the pass over the reversed records is the
        // real check. The lists are then read by position, so the order of s.galleries matters
        // too.
        if (pass == 0) first = seeds;
        EXPECT_EQ(seeds, first);
    }
    EXPECT_EQ(first[0], (std::vector<uint32_t>{3, 5, 1}));  // largest
    EXPECT_EQ(first[1], (std::vector<uint32_t>{9, 5, 1}));  // colours, then cells
    EXPECT_EQ(first[2], (std::vector<uint32_t>{1, 5, 3}));  // filled: 1500/1600, 2000/2500, 2000/4000
}

// The filled gallery's order compares products of up to 128 bits, which a
// 32-bit build makes from 64-bit halves.
TEST(ReportStatistics, WideProductsAreExact)
{
    constexpr uint64_t MAX = UINT64_MAX;
    const struct {
        uint64_t a, b, high, low;
    } cases[] = {
        {0, MAX, 0, 0},
        {MAX, 1, 0, MAX},
        {uint64_t{1} << 32, uint64_t{1} << 32, 1, 0},
        {MAX, MAX, MAX - 1, 1},
        {0x123456789ABCDEF0u, 0x0FEDCBA987654321u, 0x0121FA00AD77D742u, 0x2236D88FE5618CF0u},
    };
    // Both orders of the factors must agree. MAX squared is 2^128 - 2^65 + 1, hence the high half
    // MAX - 1 and the low half 1.
    for (const auto& c : cases) {
        EXPECT_EQ(wideProduct(c.a, c.b), (WideProduct{c.high, c.low})) << c.a << " x " << c.b;
        EXPECT_EQ(wideProduct(c.b, c.a), (WideProduct{c.high, c.low})) << c.b << " x " << c.a;
    }
    // The high half must decide first: MAX x 2 is (1, MAX - 1) and 3 x MAX is (2, MAX - 2), so the
    // smaller product has the larger low half. The next line sets (0, MAX) against (1, 0).
    EXPECT_LT(wideProduct(MAX, 2), wideProduct(3, MAX));
    EXPECT_LT(wideProduct(1, MAX), wideProduct(uint64_t{1} << 32, uint64_t{1} << 32));
    // A record of more cells per square comes first, beyond 64 bits too.
    EXPECT_TRUE(galleryBefore(Gallery::Filled, record(1, MAX, 0xFFFFFFFFu, 0xFFFFFFFFu),
                              record(2, MAX - 1, 0xFFFFFFFFu, 0xFFFFFFFFu)));
}

TEST(ReportStatistics, ShapesFromTheRecordAlone)
{
    struct Case {
        uint64_t cells;
        uint32_t width, height;
        Shape shape;
    };
    // The shape follows from three numbers, without positions: a full box one square wide or high
    // is straight, and a count equal to both width and height is a diagonal. One cell in a 1 by 1
    // box fits both, so Single must take precedence.
    const Case cases[] = {
        {1, 1, 1, Shape::Single},    {2, 2, 1, Shape::Straight}, {101, 1, 101, Shape::Straight},
        {2, 2, 2, Shape::Diagonal},  {101, 101, 101, Shape::Diagonal}, {3, 2, 2, Shape::Other},
        {4, 2, 2, Shape::Other},     {5, 3, 2, Shape::Other},
    };
    for (const Case& c : cases) EXPECT_EQ(shapeOf(record(1, c.cells, c.width, c.height)), c.shape) << c.cells;
}

TEST(ReportStatistics, GalleriesByTheMeasures)
{
    // (seed, symmetry, lz, half, run); all of 2,000 cells but seed 8.
    const auto measured = [](uint32_t seed, uint32_t symmetry, uint32_t lz, int32_t half, int32_t run, uint64_t cells = 2000) {
        SeedRecord r = record(seed, cells, 50, 50);
        r.symmetry = symmetry, r.lz = lz, r.half = half, r.run = run;
        return r;
    };
    SurveyStatistics s(3);
    // Seed 8 leads in symmetry, in lz and in half over run (99/100), so its absence below is due
    // to its 999 cells and not to a low rank.
    for (const SeedRecord& r : {measured(4, 500, 90, 10, 100), measured(2, 900, 40, 30, 60), measured(6, 900, 90, 1, 3),
                                measured(8, 1000, 999, 99, 100, 999), measured(3, 100, 10, 0, 0)})
        s.add(r);
    const auto seeds = [&](Gallery g) {
        std::vector<uint32_t> out;
        for (const GalleryTop& top : s.galleries)
            if (top.gallery() == g)
                for (const SeedRecord& r : top.list()) out.push_back(r.seed);
        return out;
    };
    EXPECT_EQ(seeds(Gallery::Symmetric), (std::vector<uint32_t>{2, 6, 4}));  // 900, 900 by seed, 500; 8 too small
    // Seeds 4 and 6 tie at an lz of 90 and go by seed, then comes 2 with 40; seed 3 with 10 is cut
    // by the limit of three.
    EXPECT_EQ(seeds(Gallery::Intricate), (std::vector<uint32_t>{4, 6, 2}));
    EXPECT_EQ(seeds(Gallery::Growing), (std::vector<uint32_t>{2, 6, 4}));    // 1/2, 1/3, 1/10; 3 has no run
}

TEST(ReportStatistics, SameEndingsKeepTheBucketsMetTwice)
{
    SameEndings same;
    // The two values must fall in different buckets. If they shared one, marking b would count as
    // a second mark for a, and the first check would fail.
    const uint64_t a = 0x123456789abcdef0ull, b = 0xfedcba9876543210ull;
    same.mark(a);
    same.mark(b);
    EXPECT_FALSE(same.maybeShared(a));
    same.mark(a);
    EXPECT_TRUE(same.maybeShared(a));
    EXPECT_FALSE(same.maybeShared(b));
}

TEST(ReportStatistics, TheDiverseGalleryIsTheSameInAnyOrderAndBounded)
{
    // More signatures than the pool keeps.
    std::vector<SeedRecord> records;
    // Each seed equals its record's index, which the lookup records[seed] further down relies on.
    // The multipliers and moduli vary the measures so that many signatures arise.
    for (uint32_t i = 0; i < 3 * DiversePool::POOL; ++i) {
        SeedRecord r = record(i, 1 + (i * 7919) % 40000, 1 + i % 201, 1 + (i / 201) % 201, 1 + i % 17);
        r.symmetry = (i * 37) % 1001, r.lz = 1 + (i * 13) % 500, r.run = 300, r.half = static_cast<int32_t>(i % 301);
        records.push_back(r);
    }
    std::vector<std::vector<uint32_t>> chosen;
    for (int pass = 0; pass < 2; ++pass) {
        DiversePool pool;
        for (size_t i = 0; i < records.size(); ++i) pool.add(records[pass == 0 ? i : records.size() - 1 - i]);
        chosen.emplace_back();
        for (const SeedRecord& r : pool.choose(12)) chosen.back().push_back(r.seed);
    }
    EXPECT_EQ(chosen[0], chosen[1]);
    ASSERT_EQ(chosen[0].size(), 12u);
    // Far apart: no two chosen share a signature.
    std::set<DiversePool::Signature> signatures;
    for (const uint32_t seed : chosen[0]) signatures.insert(DiversePool::signatureOf(records[seed]));
    EXPECT_EQ(signatures.size(), 12u);
    // A pool of one signature gives its largest colony, once.
    DiversePool one;
    one.add(record(5, 30, 6, 6));
    one.add(record(9, 30, 6, 6));
    // Both records have 30 cells and differ only in seed, so the lower seed stays, and asking for
    // twelve yields one.
    ASSERT_EQ(one.choose(12).size(), 1u);
    EXPECT_EQ(one.choose(12)[0].seed, 5u);
}

TEST(ReportModel, LinksToTheSurveyFromThePagesFolder)
{
    EXPECT_EQ(linkFrom("/a/b/report", "/a/b/survey.csv"), "../survey.csv");
    // Two steps up reach the shared folder /a. Left unencoded, # would start a fragment and, in
    // the next case, ? a query, which would cut the file name short.
    EXPECT_EQ(linkFrom("/a/b/report", "/a/c/my survey#1.csv"), "../../c/my%20survey%231.csv");
    EXPECT_EQ(linkFrom("/a/report", "/a/javascript:x?.csv"), "../javascript%3Ax%3F.csv");
}

TEST(ReportPage, EscapesOutsideTextAndIsTheSameForTheSameModel)
{
    ReportRequest request;
    request.dir = "out/<b>";
    request.version = "1.0\"<x>";
    ReportModel model(request);
    const SeedRecord r = record(42, 1200, 30, 40, 5);
    model.statistics.add(r);
    model.files.push_back({"</code><script>alert(1)</script>.csv", 99, std::string(64, 'a'), ""});
    // The key is the record's seed, and the last growth point repeats its 100 ticks and 1,200
    // cells, so specimen and statistics describe one colony.
    Specimen& s = model.specimens[42];
    s.record = r;
    s.growth = {{0, 1}, {50, 600}, {100, 1200}};
    s.pictureWidth = 340;
    s.pictureHeight = 440;

    // The time is passed in as text, not read from a clock here, so two renderings can be compared
    // byte for byte.
    const std::string page = renderPage(model, "2026-01-02 03:04:05 UTC");
    EXPECT_EQ(page, renderPage(model, "2026-01-02 03:04:05 UTC"));
    // These searches cover the whole page, so its own markup may not hold a bare script or b tag
    // either.
    EXPECT_EQ(page.find("<script>"), std::string::npos);
    EXPECT_EQ(page.find("<b>"), std::string::npos);
    EXPECT_NE(page.find("&lt;/code&gt;&lt;script&gt;alert(1)&lt;/script&gt;.csv"), std::string::npos);
    EXPECT_NE(page.find("fennowort-sim 1.0&quot;&lt;x&gt;"), std::string::npos);
    EXPECT_NE(page.find("<th scope=\"row\">made</th><td>2026-01-02 03:04:05 UTC</td>"), std::string::npos);
    // Seed 42 is in several galleries: one card in full, the later ones
    // pointing to it.
    EXPECT_NE(page.find("<article class=\"card\" id=\"largest-42\""), std::string::npos);
    // The only record has 1,200 cells in 30 by 40 squares, a full box, so it enters the filled
    // gallery as well as the other two.
    for (const char* id : {"colours-42", "filled-42"})
        EXPECT_NE(page.find(std::string("<article class=\"card repeat\" id=\"") + id +
                            "\" data-seed=\"42\" data-shown-in=\"largest-42\""),
                  std::string::npos)
            << id;
    EXPECT_TRUE(page.ends_with("</body>\n</html>\n"));
    EXPECT_EQ(reportTimeStamp(0), "1970-01-01 00:00:00 UTC");
}

}  // namespace
}  // namespace fennowort
