// Matrix loading: the reader's edge cases, the case rules of the entries,
// the value section and the copy into the data file.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "common/fatal.h"
#include "rad2/load.h"
#include "rad2/rad2.h"
#include "support/scripted_console.h"
#include "support/run_tarvel.h"

namespace {

using tarvel::rad2::Rad2;

// Loads `text` as a matrix file; the data file lands in `dir`.
struct Loaded {
    tarvel_test::TempDir dir;
    Rad2 r;
    std::string text;
    size_t n = 0;
    std::string data() const { return dir.read("m.dat"); }
};

void load(Loaded& l, const std::string& text, bool numeric = false) {
    l.text = text;
    l.r.input_name = "m.mtx";
    l.r.data_name = l.dir.path + "/m.dat";
    l.r.numeric = numeric;
    l.r.input.reset(fmemopen(l.text.data(), l.text.size(), "r"));
    ASSERT_NE(l.r.input, nullptr);
    l.n = tarvel::rad2::getdata(l.r);
    ASSERT_TRUE(l.r.data.commit());  // the data file replaces m.dat only when committed
}

std::string fatal_of(const std::string& text) {
    Loaded l;
    try {
        load(l, text);
    } catch (const tarvel::Fatal& f) {
        return f.message;
    }
    return "(no failure)";
}

// The RC low pass of the matrix-file example: -G1 V1 + (G1 + sC1) V2 = 0, V1 = 1.
const std::string rc_lowpass =
    "RC LOWPASS\n\nMATRIX SIZE = 2 x 2\n\n0\n+1\n\n-G1\n+1\n\n+G1+sC1\n0\n\nV1 \nV2 \n2\nG1 "
    "0.001\nsC1 1e-09\n";

TEST(NormalizeEntry, CaseAndSignRules) {
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"sC1", "+sC1"},             // a source token without sign gets one
        {"+gm", "+GM"},              // lower case other than s and k is raised
        {"+Rs", "+RS"},              // an s not right after a sign is a letter
        {"+kX1", "+kX1"},            // k marks 1/GBP and stays
        {"-sc1", "-sC1"},            // the frequency s right after a minus
        {"+sC1*sCPI", "+sC1*SCPI"},  // after '*' it is not the frequency
        {"+G1-sc2", "+G1-sC2"},      // every term's own sign counts
        {" + G 1", "+G1"},           // blanks are removed first
        {"0", "+0"},
        {"V1", "+V1"},
        {"", "+"},
    };
    for (const auto& [in, want] : cases) {
        std::string s = in;
        tarvel::rad2::normalize_entry(s);
        EXPECT_EQ(s, want) << "input '" << in << "'";
    }
}

TEST(BlankLine, LettersAndDigitsOnlyCount) {
    EXPECT_TRUE(tarvel::rad2::blank_line(""));
    EXPECT_TRUE(tarvel::rad2::blank_line("\n"));
    EXPECT_TRUE(tarvel::rad2::blank_line(" \t-=*\n"));
    EXPECT_FALSE(tarvel::rad2::blank_line(" x\n"));
    EXPECT_FALSE(tarvel::rad2::blank_line("=3\n"));
}

TEST(Getdata, RcLowpassSystemAndByteExactDataFile) {
    Loaded l;
    load(l, rc_lowpass);
    ASSERT_EQ(l.n, 2u);
    EXPECT_EQ(l.r.title, "RC LOWPASS\n");
    EXPECT_EQ(l.r.comment, "");
    EXPECT_EQ(l.r.I, (std::vector<std::string>{"+0", "+1"}));
    // Y[row][col]; the file lists column by column.
    EXPECT_EQ(l.r.Y[0][0], "-G1");
    EXPECT_EQ(l.r.Y[1][0], "+1");
    EXPECT_EQ(l.r.Y[0][1], "+sC1+G1");  // reduced: s terms sort first
    EXPECT_EQ(l.r.Y[1][1], "+0");
    EXPECT_EQ(l.r.V, (std::vector<std::string>{"+V1", "+V2"}));
    ASSERT_EQ(l.r.values.size(), 2u);
    EXPECT_EQ(l.r.values[0].name, "G1");
    EXPECT_DOUBLE_EQ(l.r.values[0].value, 0.001);
    EXPECT_EQ(l.r.values[1].name, "sC1");
    EXPECT_DOUBLE_EQ(l.r.values[1].value, 1e-9);
    EXPECT_EQ(l.r.result.size(), 4u);
    for (const auto& slot : l.r.result) EXPECT_FALSE(slot.has_value());
    EXPECT_EQ(l.r.input, nullptr);  // the matrix file is closed after loading

    // Indicator, the head lines verbatim up to the size line, then word per line.
    EXPECT_EQ(l.data(),
              "0\n"
              "RC LOWPASS\n"
              "\n"
              "MATRIX SIZE = 2 x 2\n"
              "0\n+1\n\n"
              "-G1\n+1\n\n"
              "+G1+sC1\n0\n\n"
              "V1\nV2\n"
              "2\n"
              "G1 0.001\n"
              "sC1 1e-09\n");
}

TEST(Getdata, SizeLines) {
    struct Case {
        std::string head;
        size_t n;
    } cases[] = {
        {"T\nMATRIX SIZE = 3 x 3\n", 3},
        {"T\nMATRIX SIZE = 12 x 12\n", 12},
        {"T\nMATRIX SIZE = 123 x 123\n", 123},  // all three digits count
        {"T\n\n   \n--==--\nsize 4\n", 4},      // lines without letters or digits are skipped
        {"T\nN=1\n", 1},
    };
    for (const auto& c : cases) {
        std::string text = c.head;
        for (size_t i = 0; i < c.n + c.n * c.n; ++i) text += "+G\n";
        for (size_t i = 0; i < c.n; ++i) text += "V" + std::to_string(i + 1) + "\n";
        Loaded l;
        load(l, text);
        EXPECT_EQ(l.n, c.n) << c.head;
        EXPECT_EQ(l.r.Y.size(), c.n);
        // The head lines are copied as read, blank ones included.
        EXPECT_EQ(l.data().substr(0, 2 + c.head.size()), "0\n" + c.head);
        EXPECT_EQ(l.r.V.back(), "+V" + std::to_string(c.n));
    }
}

TEST(Getdata, CommentLines) {
    Loaded l;
    load(l,
         "*Ignore nodes 6 and higher if present.\n*second star line\nTITLE\nMATRIX SIZE = 1 x 1\n"
         "+1\n+G1\nV1\n");
    EXPECT_EQ(l.r.comment, "*Ignore nodes 6 and higher if present.\n");
    EXPECT_EQ(l.r.title, "TITLE\n");
    EXPECT_EQ(
        l.data(),
        "0\n*Ignore nodes 6 and higher if present.\n*second star line\nTITLE\nMATRIX SIZE = 1 x 1\n"
        "+1\n\n+G1\n\nV1\n0\n");
}

TEST(Getdata, EntryTokens) {
    // Column 0: "0", "+gm", "G1" (no sign: no terms, zero), "+GPI*sCMU".
    // Column 1: "+G1-G1" cancels, "+Rs", "+kX1", "-GO+GO+GO".
    Loaded l;
    load(l,
         "T\nMATRIX SIZE = 4 x 4\nsC1\n0\n+IS1\n-1\n"
         "0\n+gm\nG1\n+GPI*sCMU\n"
         "+G1-G1\n+Rs\n+kX1\n-GO+GO+GO\n"
         "0\n0\n0\n+1\n"
         "+1\n0\n0\n0\n"
         "V1\nV2\nV3\nv4\n");
    EXPECT_EQ(l.r.I, (std::vector<std::string>{"+sC1", "+0", "+IS1", "-1"}));
    EXPECT_EQ(l.r.Y[0][0], "+0");
    EXPECT_EQ(l.r.Y[1][0], "+GM");
    EXPECT_EQ(l.r.Y[2][0], "+0");
    EXPECT_EQ(l.r.Y[3][0], "+sCMU*GPI");
    EXPECT_EQ(l.r.Y[0][1], "+0");
    EXPECT_EQ(l.r.Y[1][1], "+RS");
    EXPECT_EQ(l.r.Y[2][1], "+kX1");
    EXPECT_EQ(l.r.Y[3][1], "+GO");
    EXPECT_EQ(l.r.V[3], "+V4");
    EXPECT_TRUE(l.r.values.empty());
}

TEST(Getdata, LongTokensAreKeptWhole) {
    // Entries of any length: a fixed 199-character buffer would cut this one.
    std::string entry;
    for (int i = 0; i < 300; ++i) entry += "+G" + std::to_string(i);
    Loaded l;
    load(l, "T\nMATRIX SIZE = 1 x 1\n+1\n" + entry + "\nV1\n");
    EXPECT_EQ(tarvel::count_terms(l.r.Y[0][0]), 300u);
    EXPECT_NE(l.data().find(entry + "\n"), std::string::npos);
}

TEST(Getdata, ValueSection) {
    const std::string head = "T\nMATRIX SIZE = 1 x 1\n+1\n+gm*CPI\nV1\n";
    {
        Loaded l;  // without numeric evaluation NV names are copied and not stored
        load(l, head + "3\nGM 0.04\nCPI NV\nsC1 1n\n");
        ASSERT_EQ(l.r.values.size(), 2u);
        EXPECT_EQ(l.r.values[0].name, "GM");
        EXPECT_DOUBLE_EQ(l.r.values[0].value, 0.04);
        EXPECT_EQ(l.r.values[1].name, "sC1");
        EXPECT_DOUBLE_EQ(l.r.values[1].value, 1.0);  // "%lf" reads no suffix
        EXPECT_EQ(l.data().substr(l.data().find("V1\n")), "V1\n3\nGM 0.04\nCPI NV\nsC1 1n\n");
    }
    {
        Loaded l;  // with numeric evaluation the user is asked, the number is copied
        tarvel_test::ScriptedConsole console("4.7k\n");
        load(l, head + "2\ncpi NV\nGM 0.04\n", true);
        std::string printed = console.printed();
        EXPECT_EQ(printed, "\n\tWhat is the numerical value of cpi ? ");
        ASSERT_EQ(l.r.values.size(), 2u);
        EXPECT_EQ(l.r.values[0].name, "CPI");
        EXPECT_DOUBLE_EQ(l.r.values[0].value, 4700.0);
        EXPECT_EQ(l.data().substr(l.data().find("V1\n")), "V1\n2\ncpi 4700\nGM 0.04\n");
    }
    {
        Loaded l;  // no value section: empty table, the data file still gets its count
        load(l, head);
        EXPECT_TRUE(l.r.values.empty());
        EXPECT_EQ(l.data().substr(l.data().find("V1\n")), "V1\n0\n");
    }
}

TEST(Getdata, MalformedFilesFailClearly) {
    const std::string end = "\n\nUnexpected end of file: m.mtx (RAD2 : getdata)\n";
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"T\nMATRIX SIZE\n+1\n", "\n\nMatrix size not specified in input file. (RAD2 : getdata)\n"},
        {"T\n\n\n", "\n\nMatrix size not specified in input file. (RAD2 : getdata)\n"},
        {"", end},
        {"*only comments\n", end},
        {"T\nMATRIX SIZE = 2 x 2\n+1\n+1\n+G1\n", end},                 // matrix cut short
        {"T\nMATRIX SIZE = 2 x 2\n+1\n+1\n+G1\n0\n0\n+G2\nV1\n", end},  // names cut short
        {"T\nMATRIX SIZE = 99999999999 x 1\n+1\n", end},          // a size the file cannot hold
        {"T\nMATRIX SIZE = 1 x 1\n+1\n+G1\nV1\n2\nG1 1\n", end},  // fewer values than counted
        {"T\nMATRIX SIZE = 1 x 1\n+1\n+G1\nV1\nmany\n",
         "\n\nInvalid number of values in file: m.mtx (RAD2 : getdata)\n"},
        {"T\nMATRIX SIZE = 1 x 1\n+1\n+G1\nV1\n-1\n",
         "\n\nInvalid number of values in file: m.mtx (RAD2 : getdata)\n"},
        {"T\nMATRIX SIZE = 0 x 0\n",
         "\n\nMatrix size is zero in input file: m.mtx (RAD2 : getdata)\n"},
    };
    for (const auto& [text, want] : cases) EXPECT_EQ(fatal_of(text), want) << text;
}

}  // namespace
