#include <gtest/gtest.h>

#include <filesystem>

#include "driver/driver.h"
#include "support/run_tarvel.h"

using tarvel::choose_first_stage;
using tarvel::FirstStage;

TEST(Driver, CommandLineChoosesFirstStage) {
    struct Case {
        std::vector<const char*> args;
        FirstStage want;
    } cases[] = {
        {{}, FirstStage::normal},
        {{"-s"}, FirstStage::system_mode},
        {{"-S"}, FirstStage::system_mode},
        {{"-d"}, FirstStage::data_file_mode},
        {{"-D"}, FirstStage::data_file_mode},
        {{"-sx"}, FirstStage::normal},  // only begins with -s
        {{"-x"}, FirstStage::normal},
        {{"s"}, FirstStage::normal},
        {{"-s", "-d"}, FirstStage::normal},  // two arguments: normal run
        {{"-d", "x"}, FirstStage::normal},
    };
    for (const auto& c : cases) {
        std::vector<const char*> argv{"tarvel"};
        argv.insert(argv.end(), c.args.begin(), c.args.end());
        EXPECT_EQ(choose_first_stage(static_cast<int>(argv.size()), argv.data()), c.want)
            << "argument count " << c.args.size() << (c.args.empty() ? "" : c.args[0]);
    }
}

TEST(Driver, BannerGeometry) {
    std::string b = tarvel::banner_text();
    // Three rows; each is 79 columns wide (box characters count as one).
    std::vector<std::string> rows;
    size_t pos = 0, nl;
    while ((nl = b.find('\n', pos)) != std::string::npos) {
        rows.push_back(b.substr(pos, nl - pos));
        pos = nl + 1;
    }
    ASSERT_EQ(rows.size(), 3u);
    auto columns = [](const std::string& s) {
        size_t n = 0;
        for (unsigned char c : s)
            if ((c & 0xC0) != 0x80) ++n;
        return n;
    };
    for (const auto& r : rows) EXPECT_EQ(columns(r), 79u) << r;
    EXPECT_EQ(rows[1].substr(0, 4), " \u2551");
    EXPECT_NE(rows[1].find("   Tarvel - Circuit Analyzer and Approximator "), std::string::npos);
    EXPECT_EQ(rows[0].substr(0, 4), " \u2554");
    EXPECT_EQ(rows[2].substr(0, 4), " \u255a");
}

// The driver's follow-on dispatch is reached with a hand-off file that RAD2
// did not rewrite: its first word is then not "1" or "2".
TEST(DriverEndToEnd, ClosedInputEndsEveryModePromptly) {
    for (std::vector<std::string> args :
         {std::vector<std::string>{}, {"-s"}, {"-S"}, {"-d"}, {"-D"}, {"-x"}, {"-s", "-d"}}) {
        tarvel_test::TempDir dir;
        auto r = tarvel_test::run_tarvel(dir, args, "", 5.0);
        EXPECT_FALSE(r.timed_out);
        EXPECT_EQ(r.status, 1) << r.output;
        EXPECT_TRUE(r.files.empty()) << "left " << r.files.begin()->first;
        EXPECT_NE(r.output.find("Circuit Analyzer and Approximator"), std::string::npos);
        EXPECT_NE(r.output.find("End of input."), std::string::npos) << r.output;
    }
}

// The first question shows which stage the command line started: the
// upper- and lower-case flags start the same mode, every other command line
// a normal run with the netlist question.
TEST(DriverEndToEnd, CommandLineFormsStartTheirStage) {
    const std::string netlist = "\n\nINPUT FILE NAME [.cir] : ";
    const std::string system = "\nSystem Mode\n\n\nINPUT FILE NAME [.mtx] : ";
    const std::string data = "\nData File Mode\n\n\nINPUT FILE NAME [.dat] : ";
    struct Case {
        std::vector<std::string> args;
        const std::string& first;
    } cases[] = {
        {{}, netlist},     {{"-s"}, system},        {{"-S"}, system},        {{"-d"}, data},
        {{"-D"}, data},    {{"-sx"}, netlist},      {{"-dd"}, netlist},      {{"s"}, netlist},
        {{"-x"}, netlist}, {{"-s", "-d"}, netlist}, {{"-d", "-s"}, netlist}, {{"-S", "x"}, netlist},
    };
    const std::string banner_end = "\u255d\n";
    for (const auto& c : cases) {
        tarvel_test::TempDir dir;
        auto r = tarvel_test::run_tarvel(dir, c.args, "", 5.0);
        std::string label;
        for (const auto& a : c.args) label += a + " ";
        size_t at = r.output.find(banner_end);
        ASSERT_NE(at, std::string::npos) << label << r.output;
        EXPECT_EQ(r.output.substr(at + banner_end.size(), c.first.size()), c.first) << label;
        // The banner comes once, before the first stage.
        EXPECT_EQ(r.output.find(banner_end, at + 1), std::string::npos) << label;
        EXPECT_EQ(r.status, 1) << label;
    }
}

namespace {
std::vector<std::string> g_calls;
int fake_zuz3(int argc, char** argv) {
    g_calls.push_back("zuz3 " + std::to_string(argc) + " " + argv[0] + " " + argv[1]);
    return 0;
}
int fake_dod4(int argc, char** argv) {
    g_calls.push_back("dod4 " + std::to_string(argc) + " " + argv[0] + " " + argv[1]);
    return 0;
}
}  // namespace

TEST(Driver, FollowOnDispatch) {
    tarvel_test::TempDir dir;
    const std::string h = dir.path + "/h.tmp";
    struct Case {
        const char* content;  // nullptr: no hand-off file
        const char* call;     // expected stage call, "" for none
    } cases[] = {
        {nullptr, ""},
        {"1\nx.fun\n", "zuz3 2 zuz3 "},
        {"2\nx.err\n0\n", "dod4 2 dod4 "},
        {"1\nx.fun\n2\nG1 1\nk1 1e-06\n", "zuz3 2 zuz3 "},
    };
    for (const auto& c : cases) {
        g_calls.clear();
        std::remove(h.c_str());
        if (c.content) dir.write("h.tmp", c.content);
        tarvel::follow_on(h, fake_zuz3, fake_dod4);
        if (*c.call) {
            ASSERT_EQ(g_calls.size(), 1u);
            EXPECT_EQ(g_calls[0], c.call + h);
        } else {
            EXPECT_TRUE(g_calls.empty());
        }
    }
}

// The follow-on stage's status is the run's: a report stage that took its
// abort path makes the program end with 1.
TEST(Driver, FollowOnReturnsTheStageStatus) {
    tarvel_test::TempDir dir;
    const std::string h = dir.path + "/h.tmp";
    auto failing = [](int, char**) { return 1; };
    dir.write("h.tmp", "1\nx.fun\n");
    EXPECT_EQ(tarvel::follow_on(h, failing, fake_dod4), 1);
    dir.write("h.tmp", "2\nx.err\n0\n");
    EXPECT_EQ(tarvel::follow_on(h, fake_zuz3, failing), 1);
    EXPECT_EQ(tarvel::follow_on(h, fake_zuz3, fake_dod4), 0);
    std::remove(h.c_str());
    EXPECT_EQ(tarvel::follow_on(h, failing, failing), 0);  // no follow-on stage at all
}

// A hand-off file RAD2 did not rewrite still holds VUV1's layout A: its first
// word is the matrix file name, its second the indicator. The hand-off file
// and the file the second word names go; nothing is called.
TEST(Driver, InvalidEntryRemovesBothFiles) {
    tarvel_test::TempDir dir;
    // Names in the hand-off file are relative to the run's directory.
    std::string cwd = std::filesystem::current_path();
    std::filesystem::current_path(dir.path);
    const std::string h = "h.tmp";
    const std::string mtx = "amp.mtx";
    dir.write("h.tmp", mtx + "\n0");
    dir.write("amp.mtx", "MATRIX");
    dir.write("0", "named by the second word");
    dir.write("keep.cir", "x");
    g_calls.clear();
    testing::internal::CaptureStdout();
    tarvel::follow_on(h, fake_zuz3, fake_dod4);
    std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(out, "\nInvalid entry in temporary file. (driver : tarvel)\n");
    EXPECT_TRUE(g_calls.empty());
    auto files = dir.files();
    EXPECT_EQ(files.size(), 2u);
    EXPECT_TRUE(files.count("keep.cir"));
    EXPECT_TRUE(files.count("amp.mtx"));

    // A missing second file is ignored.
    dir.write("h.tmp", "3\n");
    testing::internal::CaptureStdout();
    tarvel::follow_on(h, fake_zuz3, fake_dod4);
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "\nInvalid entry in temporary file. (driver : tarvel)\n");
    EXPECT_EQ(dir.files().size(), 2u);
    std::filesystem::current_path(cwd);
}

// The second word names a file to delete; a directory of that name is not
// one, and stays.
TEST(Driver, InvalidEntryNeverRemovesADirectory) {
    tarvel_test::TempDir dir;
    std::string cwd = std::filesystem::current_path();
    std::filesystem::current_path(dir.path);
    dir.write("h.tmp", "amp.mtx\n0");
    std::filesystem::create_directory(dir.path + "/0");
    g_calls.clear();
    testing::internal::CaptureStdout();
    tarvel::follow_on("h.tmp", fake_zuz3, fake_dod4);
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "\nInvalid entry in temporary file. (driver : tarvel)\n");
    EXPECT_TRUE(g_calls.empty());
    EXPECT_FALSE(std::filesystem::exists(dir.path + "/h.tmp"));
    EXPECT_TRUE(std::filesystem::is_directory(dir.path + "/0"));
    std::filesystem::current_path(cwd);
}

// Ctrl-C at the first prompt of each road ends the run at once with status
// 1 and leaves nothing behind.
TEST(DriverEndToEnd, InterruptAtTheFirstPrompt) {
    for (std::vector<std::string> args : {std::vector<std::string>{}, {"-s"}, {"-d"}}) {
        tarvel_test::TempDir dir;
        auto r = tarvel_test::run_tarvel_interrupt(dir, args, "", "INPUT FILE NAME", 5.0);
        EXPECT_FALSE(r.timed_out);
        EXPECT_EQ(r.status, 1) << r.output;
        EXPECT_TRUE(r.files.empty());
    }
}
