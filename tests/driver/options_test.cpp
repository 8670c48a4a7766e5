// The program's own "--" options: taken out before the first stage is
// chosen, so every old command line keeps its meaning beside them.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "driver/driver.h"
#include "support/run_tarvel.h"

using tarvel::FirstStage;

// take_options removes every argument starting with "--" and leaves the rest in o.rest, with the
// program name first. choose_first_stage then sees o.rest exactly as it would see a full argv. So
// "-s --html" picks system mode like "-s" alone, and "-s -d --html" stays normal because two old
// arguments remain.
TEST(Options, DoubleDashArgumentsAreTakenOutBeforeTheModeIsChosen) {
    struct Case {
        std::vector<const char*> args;
        bool html, help, version;
        const char* unknown;
        FirstStage stage;
    } cases[] = {
        {{}, false, false, false, "", FirstStage::normal},
        {{"--html"}, true, false, false, "", FirstStage::normal},
        {{"-s", "--html"}, true, false, false, "", FirstStage::system_mode},
        {{"--html", "-S"}, true, false, false, "", FirstStage::system_mode},
        {{"--html", "-d"}, true, false, false, "", FirstStage::data_file_mode},
        {{"-D", "--html"}, true, false, false, "", FirstStage::data_file_mode},
        {{"-s", "-d", "--html"}, true, false, false, "", FirstStage::normal},
        {{"--help"}, false, true, false, "", FirstStage::normal},
        {{"--version", "-s"}, false, false, true, "", FirstStage::system_mode},
        {{"--htm"}, false, false, false, "--htm", FirstStage::normal},
        {{"--"}, false, false, false, "--", FirstStage::normal},
        {{"--HTML", "--x"}, false, false, false, "--HTML", FirstStage::normal},
        {{"-html"}, false, false, false, "", FirstStage::normal},  // one dash: an old argument
    };
    for (const auto& c : cases) {
        std::vector<const char*> argv{"tarvel"};
        argv.insert(argv.end(), c.args.begin(), c.args.end());
        const auto o = tarvel::take_options(static_cast<int>(argv.size()), argv.data());
        std::string label;
        for (const char* a : c.args) label += std::string(a) + " ";
        EXPECT_EQ(o.html, c.html) << label;
        EXPECT_EQ(o.help, c.help) << label;
        EXPECT_EQ(o.version, c.version) << label;
        // unknown holds the first unrecognised "--" argument only: for "--HTML --x" it is
        // "--HTML". Matching is exact and case-sensitive, so "--htm" and a bare "--" are unknown.
        // "-html" has one dash, so it stays in rest and, not being -s or -d, gives a normal run.
        EXPECT_EQ(o.unknown, c.unknown) << label;
        EXPECT_EQ(tarvel::choose_first_stage(static_cast<int>(o.rest.size()), o.rest.data()),
                  c.stage)
            << label;
    }
}

// With --html in any position, the text right after the banner is the same first question the old
// command line gives. Status is 1 because the empty input ends at that question, and no files are
// left.
TEST(OptionsEndToEnd, HtmlLeavesEveryOldCommandLineItsFirstQuestion) {
    const std::string netlist = "\n\nINPUT FILE NAME [.cir] : ";
    const std::string system = "\nSystem Mode\n\n\nINPUT FILE NAME [.mtx] : ";
    const std::string data = "\nData File Mode\n\n\nINPUT FILE NAME [.dat] : ";
    struct Case {
        std::vector<std::string> args;
        const std::string& first;
    } cases[] = {
        {{"--html"}, netlist},
        {{"--html", "-s"}, system},
        {{"-S", "--html"}, system},
        {{"--html", "-d"}, data},
        {{"-D", "--html"}, data},
        {{"-sx", "--html"}, netlist},
        {{"-s", "--html", "-d"}, netlist},
    };
    // The banner's bottom-right corner followed by a newline marks where the banner ends.
    const std::string banner_end = "\u255d\n";
    for (const auto& c : cases) {
        tarvel_test::TempDir dir;
        auto r = tarvel_test::run_tarvel(dir, c.args, "", 5.0);
        std::string label;
        for (const auto& a : c.args) label += a + " ";
        size_t at = r.output.find(banner_end);
        ASSERT_NE(at, std::string::npos) << label << r.output;
        EXPECT_EQ(r.output.substr(at + banner_end.size(), c.first.size()), c.first) << label;
        EXPECT_EQ(r.status, 1) << label;  // the input ended at the first question
        EXPECT_TRUE(r.files.empty()) << label;
    }
}

// --help, --version and unknown options finish before any stage runs. Help and version exit 0,
// while an unknown option exits 1 with its name and the usage line. An unknown option outweighs
// --help, as the last case shows.
TEST(OptionsEndToEnd, HelpVersionAndUnknownOptions) {
    struct Case {
        std::vector<std::string> args;
        int status;
        std::vector<std::string> shown;
    } cases[] = {
        {{"--help"},
         0,
         {"usage: tarvel", "-s, -S", "-d, -D", "--html", "--version", "helpfile", "README",
          ".det"}},
        {{"-s", "--help"}, 0, {"usage: tarvel"}},
        {{"--version"}, 0, {"tarvel 1."}},
        {{"--colour"},
         1,
         {"unknown option --colour", "usage: tarvel [-s | -d] [--html] [--help] [--version]"}},
        {{"--html", "--nohtml", "-s"}, 1, {"unknown option --nohtml", "usage: tarvel"}},
        {{"--help", "--bogus"}, 1, {"unknown option --bogus"}},
    };
    for (const auto& c : cases) {
        tarvel_test::TempDir dir;
        // Input that would run a whole analysis if a stage started.
        dir.write("a.cir", "A\nV1 1 0 AC 1\nR1 1 2 1k\nC1 2 0 1n\n.END\n");
        // This input answers a whole analysis of a.cir, so a stage that started by mistake would
        // print the banner and leave files.
        auto r = tarvel_test::run_tarvel(dir, c.args, "a\n\nn\ny\nn\nn\ny\nV2\nn\n", 5.0);
        std::string label;
        for (const auto& a : c.args) label += a + " ";
        EXPECT_EQ(r.status, c.status) << label << r.output;
        for (const auto& text : c.shown)
            EXPECT_NE(r.output.find(text), std::string::npos) << label << r.output;
        // No stage ran: no banner, no question, no file beside the netlist.
        EXPECT_EQ(r.output.find("Circuit Analyzer"), std::string::npos) << label;
        // The only file present is the netlist written above.
        EXPECT_EQ(r.files.size(), 1u) << label;
    }
}
