/*
 * Checks the hand-off files that stages pass results through. Layout A holds a matrix name with an
 * indicator appended on a later call. Layout B holds an entry number and a request file name, then
 * optionally a merge flag and a counted list of named values. The tests write with the handoff
 * write and append calls inside a TempDir, compare the raw text, and read back with handoff_read_a
 * and handoff_read_b, whose result tests false when the file cannot be opened. value_text is
 * checked to give the shortest text that reads back to the same double.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>

#include "common/handoff.h"
#include "common/number_text.h"
#include "support/run_tarvel.h"

using namespace tarvel;
using tarvel_test::TempDir;

TEST(Handoff, LayoutAWrittenInTwoSteps) {
    TempDir dir;
    std::string path = dir.path + "/h";
    ASSERT_TRUE(handoff_write_matrix_name(path, "amp.mtx"));
    EXPECT_EQ(dir.read("h"), "amp.mtx");  // no newline until the indicator comes
    // The indicator starts with the newline the name left out, giving "amp.mtx\n1".
    ASSERT_TRUE(handoff_append_indicator(path, 1));
    EXPECT_EQ(dir.read("h"), "amp.mtx\n1");
    auto a = handoff_read_a(path);
    ASSERT_TRUE(a);
    EXPECT_EQ(a->matrix_name, "amp.mtx");
    EXPECT_EQ(a->indicator, 1);
}

TEST(Handoff, LayoutBFilterAndErrorRequests) {
    TempDir dir;
    std::string path = dir.path + "/h";
    ASSERT_TRUE(handoff_write_request(path, 1, "amp.fun"));
    EXPECT_EQ(dir.read("h"), "1\namp.fun\n");
    // With false, the line after the name is read as the value count; with true, a merge flag line
    // comes first, as the second read below shows.
    auto b = handoff_read_b(path, false);
    ASSERT_TRUE(b);
    EXPECT_EQ(b->entry, "1");
    EXPECT_EQ(b->request_name, "amp.fun");
    EXPECT_FALSE(b->has_values);

    ASSERT_TRUE(handoff_write_request(path, 2, "amp.err"));  // empties the file first
    // Appending writes a merge flag of 0, the count 3, then one "name value" line per pair.
    ASSERT_TRUE(handoff_append_values(path, {{"k1", 1e-6}, {"sC1", 1e-9}, {"G1", 0.001}}));
    EXPECT_EQ(dir.read("h"), "2\namp.err\n0\n3\nk1 1e-06\nsC1 1e-09\nG1 0.001\n");
    b = handoff_read_b(path, true);
    ASSERT_TRUE(b);
    EXPECT_EQ(b->entry, "2");
    EXPECT_EQ(b->merge_flag, 0);
    ASSERT_TRUE(b->has_values);
    ASSERT_EQ(b->values.size(), 3u);
    EXPECT_EQ(b->values[0].name, "k1");
    EXPECT_DOUBLE_EQ(b->values[0].value, 1e-6);
    EXPECT_DOUBLE_EQ(b->values[2].value, 0.001);
}

TEST(Handoff, ShortValueListKeepsWhatCouldBeRead) {
    TempDir dir;
    // The count says 3 but only one pair follows: has_values is still set, and the single pair
    // read is kept.
    dir.write("h", "1\nx.fun\n3\nG1 2\n");
    auto b = handoff_read_b(dir.path + "/h", false);
    ASSERT_TRUE(b);
    EXPECT_TRUE(b->has_values);
    EXPECT_EQ(b->values.size(), 1u);
}

TEST(Handoff, MissingFileIsReportedNotRead) {
    TempDir dir;
    EXPECT_FALSE(handoff_read_a(dir.path + "/none"));
    EXPECT_FALSE(handoff_read_b(dir.path + "/none", false));
    EXPECT_FALSE(handoff_read_words(dir.path + "/none"));
    // Writing into a directory that does not exist reports failure instead of throwing.
    EXPECT_FALSE(handoff_write_matrix_name(dir.path + "/no/such/dir", "x"));
}

// RAD2 writes what the user typed with "%g": 1e999 becomes inf.
TEST(Handoff, InfinityAndNanAreReadAsValues) {
    TempDir dir;
    dir.write("h", "1\nx.fun\n3\nG1 inf\nC2 nan\nG3 2\n");
    auto b = handoff_read_b(dir.path + "/h", false);
    ASSERT_TRUE(b);
    ASSERT_EQ(b->values.size(), 3u);
    EXPECT_TRUE(std::isinf(b->values[0].value));
    EXPECT_TRUE(std::isnan(b->values[1].value));
    EXPECT_EQ(b->values[2].value, 2);
}

// Values are written as "%g" writes them when that reads back exactly, else
// in the fewest digits that do; every one reads back to the same double.
TEST(ValueText, ShortestTextThatReadsBackExactly) {
    // 0.0001 and 2200 are exact in "%g" form. 1.0/3 needs 16 significant digits to read back, and
    // 0.1+0.2 needs 17.
    const std::pair<double, const char*> cases[] = {
        {0.0001, "0.0001"},
        {1e-08, "1e-08"},
        {2200, "2200"},
        {-0.5, "-0.5"},
        {1e-06, "1e-06"},
        {1.0 / 3, "0.3333333333333333"},
        {1.0 / 19970, "5.0075112669003505e-05"},
        {0.1 + 0.2, "0.30000000000000004"},
        {1.0 / 6800, "0.00014705882352941175"},
        {123456.7, "123456.7"},
        {5e-324, "4.94066e-324"},  // the least denormal: six digits suffice,
    };
    for (auto [value, want] : cases) EXPECT_EQ(value_text(value), want) << want;
    EXPECT_EQ(value_text(INFINITY), "inf");
    EXPECT_EQ(value_text(-INFINITY), "-inf");

    // Through the hand-off file and back: any double survives.
    TempDir dir;
    const std::string path = dir.path + "/h";
    std::vector<NamedValue> values;
    // Successive linear congruential states are reinterpreted as doubles, so the values span every
    // exponent, including denormals; patterns that are inf or NaN are replaced by i/7.
    uint64_t bits = 0x9E3779B97F4A7C15u;
    for (int i = 0; i < 200; ++i) {
        bits = bits * 6364136223846793005u + 1442695040888963407u;
        double v;
        std::memcpy(&v, &bits, sizeof v);
        if (!std::isfinite(v)) v = static_cast<double>(i) / 7;
        values.push_back({"G" + std::to_string(i), v});
    }
    ASSERT_TRUE(handoff_write_request(path, 1, "x.fun"));
    ASSERT_TRUE(handoff_append_values(path, values));
    auto b = handoff_read_b(path, false);
    ASSERT_TRUE(b);
    ASSERT_EQ(b->values.size(), values.size());
    // Exact equality: each value must come back as the same double, not merely a close one.
    for (size_t i = 0; i < values.size(); ++i) EXPECT_EQ(b->values[i].value, values[i].value) << i;
}
