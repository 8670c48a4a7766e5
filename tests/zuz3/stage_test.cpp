// ZUZ3 as a stage: the hand-off file and request head, the final copy of the
// report over the request file, and the abort path. The stage entry runs in
// a child process, since fatal errors and interrupts end the process.
#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <functional>
#include <map>

#include <sys/wait.h>
#include <unistd.h>

#include "common/fatal.h"
#include "common/platform.h"
#include "common/stages.h"
#include "report_capture.h"
#include "support/child_process.h"
#include "support/handed_on.h"
#include "support/run_tarvel.h"

using namespace tarvel;
using namespace tarvel::zuz3;
using namespace zuz3_test;
using tarvel_test::in_child;
using tarvel_test::TempDir;

namespace {

// The strings live in locals so the argv pointers stay valid for the whole call; argv has the
// stage name and the hand-off path, then the null entry that ends the argument list.
int run_zuz3(const std::string& handoff) {
    std::string a0 = "zuz3", a1 = handoff;
    char* argv[] = {a0.data(), a1.data(), nullptr};
    return zuz3_main(2, argv);
}

// The terms are sorted by how many s factors they carry, giving a2 = C1*C2, a1 = C3 and a0 = 1.
// With C1 = C2 = 1 and C3 = 1.414, Qo = SQRT(1*1)/1.414 = 0.707214 and fo = SQRT(1/1)/(2*pi) =
// 0.159155, as the first test expects.
const std::string den = record("Denominator", {"+sC1*sC2", "+sC3", "+1"});
const std::string request_text =
    head("UNIT FILTER") + den + record("V(2)", {"+1"}) + ".END\n.END2\n";

}  // namespace

// On success the child prints only the progress line. The report overwrites the request file and
// the hand-off file is removed, so unit.fun is the one file left.
TEST(Zuz3Stage, NormalRunLeavesExactlyTheReport) {
    TempDir dir;
    const std::string req = dir.path + "/unit.fun";
    dir.write("unit.fun", request_text);
    // RAD2 writes sC1; the stage must find it as C1.
    dir.write("tv0.tmp", "1\n" + req + "\n3\nsC1 1\nsC2 1\nsC3 1.414\n");
    // The stage runs in a child, so its exit or signal cannot end the test process; r holds the
    // child's status and output.
    auto r = in_child(dir, [&] { return run_zuz3(dir.path + "/tv0.tmp"); });
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.output, "\nProcessing: Filter Functions...Done\n");
    auto files = dir.files();
    ASSERT_EQ(files.size(), 1u) << "the hand-off file must be gone";
    EXPECT_EQ(files.count("unit.fun"), 1u);
    EXPECT_EQ(files["unit.fun"],
              "\nUNIT FILTER\n\n"
              "SECOND ORDER FILTER PARAMETERS:\n"
              "\nQo is:\n\nSQRT{ + C1*C2}\n--------------------\n( + C3)\n"
              "\n = 0.707214\n"
              "\nWo**2 is: \n\n( + 1)\n--------\n( + C1*C2)\n"
              "\nfo = 0.159155Hz\n" +
                  rule_line +
                  "\nThere exists a LOW PASS filter for : V(2)\n"
                  "\nLOW PASS GAIN (Hlp) is: \n\n( + 1)\n------\n + 1\n"
                  "\n =      1\n" +
                  rule_line);
}

// The hand-off file has only the "1" line and the path, with no count of values, so the stage
// reads no values and prints the symbolic forms without any numbers.
TEST(Zuz3Stage, HandoffWithoutValuesGivesNoNumbers) {
    TempDir dir;
    const std::string req = dir.path + "/unit.fun";
    dir.write("unit.fun", request_text);
    dir.write("tv0.tmp", "1\n" + req + "\n");
    // A question would meet the closed console and fail: none may be asked.
    auto r = in_child(dir, [&] {
        // A console reading from /dev/null meets end of input at once, so any question would fail
        // and give a non-zero status.
        set_console_input(std::fopen("/dev/null", "r"));
        return run_zuz3(dir.path + "/tv0.tmp");
    });
    EXPECT_EQ(r.status, 0) << r.output;
    EXPECT_EQ(r.output, "\nProcessing: Filter Functions...Done\n");
    std::string report = dir.read("unit.fun");
    EXPECT_EQ(report.find(" = "), std::string::npos) << report;
    EXPECT_EQ(report.find("fo ="), std::string::npos) << report;
    EXPECT_NE(report.find("There exists a LOW PASS filter for : V(2)"), std::string::npos);
    EXPECT_EQ(dir.files().size(), 1u);
}

// io takes the request name from the second line and reads the counted list of name and value
// pairs. It removes every s from a name (sLs2 becomes L2) and leaves names without an s as they
// are. A hand-off file with no count leaves have_values false and the table empty.
TEST(Zuz3Stage, Io) {
    TempDir dir;
    dir.write("a.tmp", "1\nmy.fun\n4\nsC1 1e-09\nG1 0.001\nk1 1e-06\nsLs2 2\n");
    dir.write("b.tmp", "1\nmy.fun\n");
    Zuz3 z;
    z.handoff_name = dir.path + "/a.tmp";
    io(z);
    EXPECT_EQ(z.request_name, "my.fun");
    EXPECT_TRUE(z.have_values);
    ASSERT_EQ(z.value_table.size(), 4u);
    EXPECT_EQ(z.value_table[0].name, "C1");
    EXPECT_DOUBLE_EQ(z.value_table[0].value, 1e-9);
    EXPECT_EQ(z.value_table[1].name, "G1");
    EXPECT_EQ(z.value_table[2].name, "k1");
    EXPECT_EQ(z.value_table[3].name, "L2");  // every s goes

    Zuz3 w;
    w.handoff_name = dir.path + "/b.tmp";
    io(w);
    EXPECT_EQ(w.request_name, "my.fun");
    EXPECT_FALSE(w.have_values);
    EXPECT_TRUE(w.value_table.empty());

    Zuz3 missing;
    missing.handoff_name = dir.path + "/none.tmp";
    try {
        io(missing);
        ADD_FAILURE() << "no error for a missing hand-off file";
    } catch (const Fatal& f) {
        // The Fatal message names the file and tags it with the stage and the routine.
        EXPECT_EQ(f.message, "\n\nCan not open file: " + dir.path + "/none.tmp (ZUZ3 : io)\n");
    }
    abort_reset();
}

// A zero or unreadable threshold adds no approximation line. Any other threshold is printed with
// two decimals, so 0.250000 becomes 0.25.
TEST(Zuz3Stage, ReportHead) {
    struct Case {
        std::string request_head;
        std::string report_head;
    } cases[] = {
        {"TITLE\n\n0.000000\n", "\nTITLE\n\n"},
        {"TITLE\n\n0.250000\n",
         "\nTITLE\n\nRESULTS APPROXIMATED USING A THRESHOLD MAGNITUDE OF: 0.25\n\n"},
        {"TITLE\n\n0.100000\n",
         "\nTITLE\n\nRESULTS APPROXIMATED USING A THRESHOLD MAGNITUDE OF: 0.10\n\n"},
        {"TITLE\n\nnone\n", "\nTITLE\n\n"},
        // a title longer than 79 characters is kept whole and the threshold still found
        {std::string(120, 'T') + "\n\n0.500000\n",
         "\n" + std::string(120, 'T') +
             "\n\nRESULTS APPROXIMATED USING A THRESHOLD MAGNITUDE OF: 0.50\n\n"},
    };
    for (const auto& c : cases) {
        // The request has only a head and the two end markers, so the report is just the head.
        std::string got = filter_report(c.request_head + ".END\n.END2\n");
        EXPECT_EQ(got, c.report_head) << c.request_head;
    }
}

// Each call reads a label line, a term count and that many terms. Each term loses its s factors
// and is stored by its s power, and the label is cut at its last colon. The 5000-character term
// checks that long lines are kept whole.
TEST(Zuz3Stage, ReadLabelled) {
    std::string long_term = "+" + std::string(5000, 'X') + "*sC1";
    std::string text =
        "V(3):\n3\n+sC1*sC2*R3\n-sC1*G2\n+1\n"
        "V(4)/V(1):\n5\n+1\n+sC1*sC2*sC3\n+sC1\n+sC1*sC2\n+G1\n"
        "NOCOLON\n1\n" +
        long_term +
        "\n"
        "A:B:\n1\n+1\n"
        ".END\n.END2\n";
    // fmemopen reads straight from text, which stays alive until the stream is closed.
    std::FILE* in = fmemopen(text.data(), text.size(), "r");

    Labelled a = read_labelled(in);
    EXPECT_EQ(a.name, "V(3)");
    EXPECT_EQ(a.c2, "+C1*C2*R3");
    EXPECT_EQ(a.c1, "-C1*G2");
    EXPECT_EQ(a.c0, "+1");
    EXPECT_FALSE(a.high_order);

    Labelled b = read_labelled(in);  // after the s**3 term the rest is dropped
    EXPECT_EQ(b.name, "V(4)/V(1)");
    EXPECT_TRUE(b.high_order);
    EXPECT_EQ(b.c0, "+1");
    EXPECT_EQ(b.c1, "");
    EXPECT_EQ(b.c2, "");

    Labelled c = read_labelled(in);
    EXPECT_EQ(c.name, "NOCOLON");
    EXPECT_EQ(c.c1, "+" + std::string(5000, 'X') + "*C1");

    Labelled d = read_labelled(in);
    EXPECT_EQ(d.name, "A:B");  // cut at the last colon

    // The end markers come back as ordinary labels with empty coefficients; at_end is set only
    // once the input is used up.
    EXPECT_EQ(read_labelled(in).name, ".END");
    Labelled e = read_labelled(in);
    EXPECT_EQ(e.name, ".END2");
    EXPECT_TRUE(e.c0.empty() && e.c1.empty() && e.c2.empty());
    EXPECT_TRUE(read_labelled(in).at_end);
    std::fclose(in);
}

// The abort path also removes the hand-off file, so a failed run leaves the directory empty.
TEST(Zuz3Stage, MissingRequestFileAborts) {
    TempDir dir;
    const std::string req = dir.path + "/absent.fun";
    dir.write("tv0.tmp", "1\n" + req + "\n");
    auto r = in_child(dir, [&] { return run_zuz3(dir.path + "/tv0.tmp"); });
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.output, "\nProcessing: Filter Functions...\n\nCan not open file: " + req +
                            " (ZUZ3 : inform)\n");
    EXPECT_TRUE(dir.files().empty());
}

TEST(Zuz3Stage, MissingHandoffFileAborts) {
    TempDir dir;
    auto r = in_child(dir, [&] { return run_zuz3(dir.path + "/tv0.tmp"); });
    EXPECT_EQ(r.status, 1);
    // The missing hand-off file is reported with the io tag, before any request is opened.
    EXPECT_EQ(r.output, "\nProcessing: Filter Functions...\n\nCan not open file: " + dir.path +
                            "/tv0.tmp (ZUZ3 : io)\n");
}

// A value question meets the end of the console: the abort path removes
// the report (hand-off) file and the request RAD2 handed on; the report of
// an earlier run stays as it was.
TEST(Zuz3Stage, EndOfInputAtAValueQuestionKeepsTheEarlierReport) {
    TempDir dir;
    const std::string req = dir.path + "/unit.fun";
    dir.write("unit.fun", "an earlier report\n");
    // The hand-off lists only sC1, and the console at /dev/null ends at the first value question.
    dir.write("tv0.tmp", "1\n" + req + "\n1\nsC1 1\n");
    auto r = in_child(dir, [&] {
        set_console_input(std::fopen("/dev/null", "r"));
        // Status 2 marks a failed setup, so it cannot be mistaken for the stage's own abort status
        // of 1.
        if (!tarvel_test::hand_on_request(req, request_text)) return 2;
        return run_zuz3(dir.path + "/tv0.tmp");
    });
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.output.find("\n\nEnd of input. (ZUZ3 : ask_value)\n"), std::string::npos)
        << r.output;
    EXPECT_EQ(dir.files(),
              (std::map<std::string, std::string>{{"unit.fun", "an earlier report\n"}}));
}

namespace {
// A console that is interrupted (Ctrl-C) while a question waits.
ssize_t interrupted_read(void*, char*, size_t) {
    // The signal comes from inside the console read, while a question waits. If the handler
    // returns, returning 0 reads as end of input.
    std::raise(SIGINT);
    return 0;
}
}  // namespace

// The test runs once with an earlier report in place and once without. An interrupted run must
// never print Done, must leave an earlier report unchanged, and must otherwise leave no file
// behind.
TEST(Zuz3Stage, InterruptDuringTheAnalysisKeepsTheEarlierReport) {
    for (const bool earlier : {false, true}) {
        SCOPED_TRACE(earlier ? "with an earlier report" : "first run");
        TempDir dir;
        const std::string req = dir.path + "/unit.fun";
        if (earlier) dir.write("unit.fun", "an earlier report\n");
        dir.write("tv0.tmp", "1\n" + req + "\n1\nsC1 1\n");
        auto r = in_child(dir, [&] {
            // Only the read hook is given, so every console read goes through interrupted_read.
            cookie_io_functions_t io{interrupted_read, nullptr, nullptr, nullptr};
            set_console_input(fopencookie(nullptr, "r", io));
            if (!tarvel_test::hand_on_request(req, request_text)) return 2;
            return run_zuz3(dir.path + "/tv0.tmp");
        });
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.output.find("Done"), std::string::npos);
        if (earlier)
            EXPECT_EQ(dir.files(),
                      (std::map<std::string, std::string>{{"unit.fun", "an earlier report\n"}}));
        else EXPECT_TRUE(dir.files().empty()) << dir.files().begin()->first;
    }
}
