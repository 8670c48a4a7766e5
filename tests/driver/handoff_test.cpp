/*
 * Tests the hand-off file helpers on their two layouts: layout A is a matrix file name followed by
 * an indicator, and layout B is an entry word, a request file name and optionally a list of names
 * with values. Each test writes the file through the helpers or directly with TempDir. It then
 * checks the exact text or reads the file back with handoff_read_a or handoff_read_b. A missing
 * file makes every reader return an empty result, and an unreachable path makes the writer return
 * false.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "common/handoff.h"
#include "support/run_tarvel.h"

using namespace tarvel;
using tarvel_test::TempDir;

// Layout A is written by two calls. The name stands alone with no newline, and the newline and
// indicator come only with the append.
TEST(Handoff, LayoutAWrittenInTwoSteps) {
    TempDir dir;
    std::string path = dir.path + "/h";
    ASSERT_TRUE(handoff_write_matrix_name(path, "amp.mtx"));
    EXPECT_EQ(dir.read("h"), "amp.mtx");  // no newline until the indicator comes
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
    auto b = handoff_read_b(path, false);
    ASSERT_TRUE(b);
    EXPECT_EQ(b->entry, "1");
    EXPECT_EQ(b->request_name, "amp.fun");
    EXPECT_FALSE(b->has_values);

    // For entry 2 the writer also puts a "0" line after the name. Reading with true at 260 takes
    // that line as merge_flag. Reading with false, as at 251 and 274, treats the third line as the
    // value count.
    ASSERT_TRUE(handoff_write_request(path, 2, "amp.err"));  // empties the file first
    // The values follow as a count line and then one "name value" line each, with 1e-6 written as
    // "1e-06".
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

// The count says 3 but only one pair follows. The read still succeeds and keeps that one pair
// instead of failing.
TEST(Handoff, ShortValueListKeepsWhatCouldBeRead) {
    TempDir dir;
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
    EXPECT_FALSE(handoff_write_matrix_name(dir.path + "/no/such/dir", "x"));
}

// RAD2 writes what the user typed with "%g": 1e999 becomes inf.
TEST(Handoff, InfinityAndNanAreReadAsValues) {
    // A value of inf or nan is kept as a double, and the pair after it is still read.
    TempDir dir;
    dir.write("h", "1\nx.fun\n3\nG1 inf\nC2 nan\nG3 2\n");
    auto b = handoff_read_b(dir.path + "/h", false);
    ASSERT_TRUE(b);
    ASSERT_EQ(b->values.size(), 3u);
    EXPECT_TRUE(std::isinf(b->values[0].value));
    EXPECT_TRUE(std::isnan(b->values[1].value));
    EXPECT_EQ(b->values[2].value, 2);
}
