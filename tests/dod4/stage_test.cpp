// DOD4's files and flow: the hand-off reading, the term table, merge_k, the
// copy of the report, the early end and the abort path.
#include <gtest/gtest.h>

#include <map>

#include <sys/stat.h>

#include "dod4_support.h"
#include "common/fatal.h"

using namespace tarvel;
using namespace tarvel::dod4;
using namespace dod4_test;
using tarvel_test::TempDir;

namespace {

// The exact closing line of every early-end report: it follows the report's head and nothing comes
// after it.
const std::string not_second_order = "Characteristic Equation is Not Second Order.\n";

// Runs body and returns the message of the Fatal it throws, so a test can compare the whole text;
// any other exception passes through, and a body that returns normally yields a marker string that
// no expected message matches.
std::string fatal_message(auto&& body) {
    try {
        body();
    } catch (const Fatal& f) {
        return f.message;
    }
    return "(no fatal error)";
}

}  // namespace

TEST(Dod4Io, NamesWithSAreStoredInBothForms) {
    TempDir dir;
    // The hand-off lines here are 2, the request name, the merge flag 0, a count of 3 and three
    // name-value lines; the sC1 line gives two table entries, so three lines make four.
    dir.write("h", "2\namp.err\n0\n3\nsC1 1e-09\nG1 0.001\nk1 1e-06\n");
    Dod4 d;
    d.handoff_name = dir.path + "/h";
    io(d);
    EXPECT_EQ(d.request_name, "amp.err");
    EXPECT_EQ(d.merge_flag, 0);
    EXPECT_TRUE(d.have_values);
    ASSERT_EQ(d.value_table.size(), 4u);
    EXPECT_EQ(d.value_table[0].name, "sC1");
    // The form without the s follows sC1 directly and carries the same value, so a symbol written
    // either way finds it.
    EXPECT_EQ(d.value_table[1].name, "C1");
    EXPECT_DOUBLE_EQ(d.value_table[0].value, 1e-9);
    EXPECT_DOUBLE_EQ(d.value_table[1].value, 1e-9);
    EXPECT_EQ(d.value_table[2].name, "G1");
    EXPECT_EQ(d.value_table[3].name, "k1");  // k values are kept: DOD4 evaluates them
    EXPECT_DOUBLE_EQ(d.value_table[3].value, 1e-6);
}

TEST(Dod4Io, MergeFlagAndMissingValueList) {
    TempDir dir;
    // The hand-off ends after the merge flag: io accepts this, leaving have_values false and the
    // table empty instead of failing.
    dir.write("h", "2\namp.err\n1\n");
    Dod4 d;
    d.handoff_name = dir.path + "/h";
    io(d);
    EXPECT_EQ(d.merge_flag, 1);
    EXPECT_FALSE(d.have_values);
    EXPECT_TRUE(d.value_table.empty());
}

TEST(Dod4Io, OpenFailuresNameTheRoutine) {
    TempDir dir;
    Dod4 d;
    d.handoff_name = dir.path + "/absent";
    // io's message begins with two line breaks; inform's message, checked below, begins with none.
    EXPECT_EQ(fatal_message([&] { io(d); }),
              "\n\nCan not open file: " + dir.path + "/absent (DOD4 : io)\n");

    // The inform message starts at the beginning of the line.
    dir.write("h", handoff_text(dir.path + "/none.err", nullptr));
    Dod4 e;
    e.handoff_name = dir.path + "/h";
    EXPECT_EQ(fatal_message([&] { inform(e); }),
              "Can not open file: " + dir.path + "/none.err (DOD4 : inform)\n");
    abort_reset();
}

TEST(Dod4MergeK, EveryKFactorBecomesK) {
    // Any k followed by digits, k12 included, becomes a bare k; terms without k come back
    // unchanged, with signs and the order of the other factors kept.
    const std::pair<std::string, std::string> cases[] = {
        {"-k1*k2*C1", "-k*k*C1"},
        {"+sC1*k12*G2", "+sC1*k*G2"},
        {"+k1", "+k"},
        {"+sC1*sC2", "+sC1*sC2"},
        {"-G1", "-G1"},
    };
    for (const auto& [in, out] : cases) {
        std::string term = in;
        merge_k(term);
        EXPECT_EQ(term, out) << in;
    }
}

TEST(Dod4ReadTerms, TermsKeepTheirSAndMergeOnlyWithTheFlag) {
    for (int flag : {0, 1}) {
        TempDir dir;
        dir.write("c.err", request_text({"+sC1*sC2*k1", "-k1*k2*C1", "+sC2*G1", "+G1*G2"}));
        Dod4 d;
        d.merge_flag = flag;
        d.request = tarvel::open_stream(dir.path + "/c.err", "r");
        read_terms(d);
        const std::vector<std::string> merged = {"+sC1*sC2*k", "-k*k*C1", "+sC2*G1", "+G1*G2"};
        const std::vector<std::string> kept = {"+sC1*sC2*k1", "-k1*k2*C1", "+sC2*G1", "+G1*G2"};
        EXPECT_EQ(d.term_table, flag ? merged : kept);
        // power_table counts the sC factors of each term: 2 for +sC1*sC2*k1, 0 for -k1*k2*C1
        // because C1 has no s, then 1 and 0; merging changes term_table only.
        EXPECT_EQ(d.power_table, (std::vector<std::size_t>{2, 0, 1, 0}));
    }
}

TEST(Dod4ReadTerms, LongTermsAreReadWhole) {
    // 200 G factors make a term of more than 1000 characters, which still has to arrive as one
    // entry with power 2.
    std::string longterm = "+sC1*sC2";
    for (int i = 0; i < 200; ++i) longterm += "*G" + std::to_string(i);
    TempDir dir;
    dir.write("c.err", request_text({longterm, "+G1"}));
    Dod4 d;
    d.request = tarvel::open_stream(dir.path + "/c.err", "r");
    read_terms(d);
    ASSERT_EQ(d.term_table.size(), 2u);
    EXPECT_EQ(d.term_table[0], longterm);
    EXPECT_EQ(d.power_table[0], 2u);
}

TEST(Dod4EarlyEnd, NotSecondOrderLeavesTheHeadAndTheLine) {
    struct Case {
        const char* why;
        std::vector<std::string> terms;
    };
    // Terms in s**3, a missing ideal s**0 or s**2 term and a zero determinant must each stop the
    // analysis with only the head and the line.
    const Case cases[] = {
        {"k term in s**3 (tested before the k test)", {"+sC1*sC2*sC3*k1", "+sC1*sC2", "+G1"}},
        {"ideal term in s**3", {"+sC1*sC2*sC3", "+sC1*sC2", "+G1"}},
        {"no ideal s**0 term", {"+sC1*sC2", "+sC1*G1", "+G1*k1"}},
        {"no ideal s**2 term", {"+sC1*sC2*k1", "+sC1*G1", "+G1"}},
        {"zero determinant", {"+0"}},
    };
    for (const auto& c : cases) {
        TempDir dir;
        auto a = analyse(dir, c.terms, nullptr);
        EXPECT_EQ(a.outcome, Outcome::not_second_order) << c.why;
        EXPECT_EQ(a.report, "\nERROR TEST\n\n" + not_second_order) << c.why;
    }

    TempDir dir;
    // The last two arguments give the title and a threshold; the threshold written as 0.250000 is
    // printed as 0.25 on its own line between the title and the message.
    auto a = analyse(dir, {"+sC1*sC2*sC3"}, nullptr, 0, "THRESHOLD TEST", "0.250000");
    EXPECT_EQ(a.report,
              "\nTHRESHOLD TEST\n\nRESULTS APPROXIMATED USING A THRESHOLD MAGNITUDE OF: 0.25\n\n" +
                  not_second_order);
}

TEST(Dod4EarlyEnd, StageCopiesTheReportAndEndsWithStatusOne) {
    TempDir dir;
    // Even an early end copies the report over the request file and removes the hand-off h, but
    // the stage ends with status 1.
    dir.write("c.err", request_text({"+sC1*sC2*sC3*k1", "+sC1*sC2", "+G1"}, "THIRD ORDER"));
    dir.write("h", handoff_text("c.err", nullptr));
    StageRun r = run_stage(dir);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.console, "\nProcessing: Non-Ideal Error Analysis...Done\n");
    auto files = dir.files();
    EXPECT_EQ(files.count("h"), 0u);
    ASSERT_EQ(files.count("c.err"), 1u);
    EXPECT_EQ(files["c.err"], "\nTHIRD ORDER\n\n" + not_second_order);
}

TEST(Dod4Stage, NormalEndLeavesOnlyTheReportInTheRequestFile) {
    TempDir dir;
    const std::vector<std::string> values = {"G1 0.001", "G2 0.001", "sC1 1e-06", "sC2 1e-06",
                                             "k1 1e-06"};
    dir.write("c.err", request_text({"+sC1*sC2", "+sC2*G1*k1", "+sC2*G1", "+G2*G1"}, "RUN"));
    dir.write("h", handoff_text("c.err", &values));
    StageRun r = run_stage(dir);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.console, "\nProcessing: Non-Ideal Error Analysis...Done\n");
    auto files = dir.files();
    // Only c.err is left.
    EXPECT_EQ(files.size(), 1u);  // the hand-off file is gone
    const std::string& report = files["c.err"];
    EXPECT_EQ(report.rfind("\nRUN\n\n\t\t*************\n\t\t* Qo and fo *\n", 0), 0u);
    EXPECT_EQ(report.find("Denominator:"), std::string::npos);
    // Worked value: a2 = C1 C2 = 1e-12, a1 = C2 G1 = 1e-9, a0 = G1 G2 = 1e-6, and the k1 term
    // gives K1 = 1e-15, so D2-D1 = -1e-6 and D2-D0 = 0; fo = 1000/(2 PI) = 159.155 Hz and Qo = 1,
    // so Dfo/fo = fo (D2-D1)/(2 Qo) = -7.95775e-05 and DQo/Qo = -Dfo/fo.
    const std::string tail = "\nDQo/Qo = 7.95775e-05\n";
    ASSERT_GE(report.size(), tail.size());
    EXPECT_EQ(report.substr(report.size() - tail.size()), tail);
}

TEST(Dod4Stage, AbortPathRemovesBothFiles) {
    TempDir dir;
    // The hand-off names a request file that does not exist.
    dir.write("h", handoff_text("missing.err", nullptr));
    StageRun r = run_stage(dir);
    EXPECT_EQ(r.status, 1);
    // The open failure is printed after the progress text in place of Done, and the stage ends
    // with status 1.
    EXPECT_EQ(r.console,
              "\nProcessing: Non-Ideal Error Analysis...Can not open file: missing.err (DOD4 : "
              "inform)\n");
    EXPECT_TRUE(dir.files().empty());
}

TEST(Dod4OpenFile, ReplacesTheRequestWholeOrNotAtAll) {
    TempDir dir;
    // The 90000-byte file of y is longer than the report, so any of its old bytes left after the
    // copy would make the read-back differ.
    std::string report(70000, 'x');  // more than one block of the copy
    report += "\nend\n";
    dir.write("h", report);
    dir.write("c.err",
              std::string(90000, 'y'));  // longer than the report: replaced, not overwritten
    ASSERT_EQ(::chmod((dir.path + "/c.err").c_str(), 0640), 0);
    // The stage and routine arguments become the part in parentheses of any failure message.
    copy(dir.path + "/h", dir.path + "/c.err", Stage::dod4, "open_file");
    EXPECT_EQ(dir.read("c.err"), report);
    struct stat st {};
    ASSERT_EQ(::stat((dir.path + "/c.err").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0640u)
        << "the report keeps the permissions of the file it replaces";
    EXPECT_EQ(dir.files().size(), 2u) << "no temporary left";

    // No report to copy, or no directory to write in: the message names the
    // file and nothing is created.
    EXPECT_EQ(fatal_message(
                  [&] { copy(dir.path + "/none", dir.path + "/c.err", Stage::dod4, "open_file"); }),
              "\n\nCan not open file: " + dir.path + "/none (DOD4 : open_file)\n");
    // The failed copy left the earlier report in c.err as it was.
    EXPECT_EQ(dir.read("c.err"), report);
    EXPECT_EQ(fatal_message(
                  [&] { copy(dir.path + "/h", dir.path + "/no/c.err", Stage::dod4, "open_file"); }),
              "\n\nCan not open file: " + dir.path + "/no/c.err (DOD4 : open_file)\n");
    // Neither failure created a file.
    EXPECT_EQ(dir.files().size(), 2u);
}

// An abort in the stage removes the report (hand-off) file and the request
// RAD2 handed on; the report of an earlier run stays as it was.
TEST(Dod4Stage, InterruptAtAValueQuestionKeepsTheEarlierReport) {
    TempDir dir;
    // C1 is missing from the values, so the stage asks for it, and the run is interrupted at that
    // question.
    const std::vector<std::string> values = {"G1 0.001", "G2 0.001", "sC2 1e-06"};  // no C1
    dir.write("c.err", "an earlier report\n");
    dir.write("h", handoff_text("c.err", &values));
    StageRun r = run_stage_interrupted(dir, "What is the numerical value of C1 ? ",
                                       {"c.err", request_text({"+sC1*sC2", "+sC2*G1", "+G2*G1"})});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.console,
              "\nProcessing: Non-Ideal Error Analysis..."
              "\n\tWhat is the numerical value of C1 ? ");
    // After the interrupt c.err holds the earlier report again and the hand-off file h is gone.
    EXPECT_EQ(dir.files(), (std::map<std::string, std::string>{{"c.err", "an earlier report\n"}}));
}

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
// Clang reports the address sanitizer through __has_feature; GCC defines __SANITIZE_ADDRESS__
// instead, and the test below is skipped when either is set.
#define DOD4_TEST_ASAN 1
#endif
#endif
#if !defined(__SANITIZE_ADDRESS__) && !defined(DOD4_TEST_ASAN)
// (The address sanitizer reports an exhausted memory itself instead of
// letting the allocation fail, so this runs in the plain build only.)
TEST(Dod4Stage, ExhaustedMemoryNamesTheStageAndKeepsNoFileOfTheRun) {
    TempDir dir;
    // One term of 32 MB cannot be read within 8 MB more address space.
    std::string huge = "+G1";
    // 32u << 20 is 33554432 bytes of A, four times the 8388608 bytes (8LL << 20) that the run
    // below may add to its address space.
    huge.append(32u << 20, 'A');
    dir.write("h", handoff_text("c.err", nullptr));
    StageRun r = run_stage(dir, "", 8LL << 20, {"c.err", request_text({"+sC1*sC2", huge, "+G1"})});
    // The failed allocation ends the stage with status 1 and an out-of-memory message that names
    // DOD4 and mem_check.
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.console,
              "\nProcessing: Non-Ideal Error Analysis..."
              "\n\nOut of memory. (DOD4 : mem_check)\n");
    // No file of the run remains: the hand-off h and the request c.err are both removed.
    EXPECT_TRUE(dir.files().empty());
}
#endif
