// The HTML page a run with --html leaves beside its other files: every other
// file and the console stay as without the option, and the page is a
// well-formed, self-contained document with the run's results.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "support/html_check.h"
#include "support/run_command.h"
#include "support/run_tarvel.h"

using tarvel_test::TempDir;

namespace {

struct Example {
    const char* name;
    const char* page;                 // the page's name
    std::vector<const char*> inside;  // texts the page must hold
};

const Example examples[] = {
    {"rc_lowpass", "rc_lowpass.html", {"<h1>RC LOWPASS</h1>", "V2/V1", "class=\"trace magnitude\"", "no standard form", "159.155 kHz"}},
    {"sallen_key", "sallen_key.html", {"SALLEN-KEY LOW PASS", "V3/V1", "LOW PASS", "1.59155 kHz", "<td>0.5</td>", "class=\"fo\""}},
    {"sallen_key_gbp", "sallen_key_gbp.html", {"Finite gain-bandwidth errors", "Dfo/fo", "-0.000795775", "0.000795775", "1 MHz", "finite GBP"}},
};

tarvel_test::RunResult run_example(const TempDir& dir, const std::string& name, std::vector<std::string> args) {
    dir.write(name + ".cir", tarvel_test::read_file(tarvel_test::source_path("examples/" + name + ".cir")));
    return tarvel_test::run_tarvel(
        dir, args, tarvel_test::read_file(tarvel_test::source_path("examples/" + name + ".answers")), 60);
}

}  // namespace

TEST(HtmlPage, ExamplesKeepTheirFilesAndGainAPage) {
    for (const auto& e : examples) {
        TempDir plain, with;
        auto a = run_example(plain, e.name, {});
        auto b = run_example(with, e.name, {"--html"});
        ASSERT_EQ(a.status, 0) << a.output;
        ASSERT_EQ(b.status, 0) << b.output;
        EXPECT_EQ(a.output, b.output) << e.name;
        ASSERT_TRUE(b.files.count(e.page)) << e.name;
        const std::string page = b.files[e.page];
        b.files.erase(e.page);
        EXPECT_EQ(a.files, b.files) << e.name;
        EXPECT_EQ(tarvel_test::html_fault(page), "") << e.name;
        EXPECT_EQ(tarvel_test::outside_references(page), std::vector<std::string>{}) << e.name;
        for (const char* text : e.inside) EXPECT_NE(page.find(text), std::string::npos) << e.name << ": " << text;
        EXPECT_EQ(page.find("<script"), std::string::npos);
    }
}

// Data File Mode with --html: the page comes from the data file's run, and
// the data file grows exactly as without the option.
TEST(HtmlPage, DataFileModeGivesAPageAndTheSameDataFile) {
    TempDir first;
    auto r = run_example(first, "sallen_key", {});
    ASSERT_EQ(r.status, 0) << r.output;
    const std::string answers = "sallen_key.dat\nagain.det\nn\ny\nn\nn\ny\nV2/V1\nn\n";
    std::vector<std::map<std::string, std::string>> files;
    std::vector<std::string> consoles;
    for (std::vector<std::string> args : {std::vector<std::string>{"-d"}, {"-d", "--html"}, {"--html", "-D"}}) {
        TempDir dir;
        dir.write("sallen_key.dat", r.files["sallen_key.dat"]);
        auto run = tarvel_test::run_tarvel(dir, args, answers, 60);
        ASSERT_EQ(run.status, 0) << run.output;
        if (args.size() > 1) {
            ASSERT_TRUE(run.files.count("again.html")) << run.output;
            const std::string page = run.files["again.html"];
            EXPECT_EQ(tarvel_test::html_fault(page), "");
            EXPECT_NE(page.find("data file sallen_key.dat"), std::string::npos);
            EXPECT_NE(page.find("<h2>V2/V1</h2>"), std::string::npos);
            run.files.erase("again.html");
        }
        files.push_back(run.files);
        consoles.push_back(run.output);
    }
    EXPECT_EQ(files[0], files[1]);
    EXPECT_EQ(files[0], files[2]);
    EXPECT_EQ(consoles[0], consoles[1]);
}

// Pages pass Debian's HTML5 tidy without an error or a warning (the test
// set-up installs it: apt-get install tidy).
TEST(HtmlPage, TidyFindsNothing) {
    for (const auto& e : examples) {
        TempDir dir;
        auto r = run_example(dir, e.name, {"--html"});
        ASSERT_EQ(r.status, 0);
        const int status = tarvel_test::run_command(dir.path, {"tidy", "-q", "-e", e.page}, "tidy.txt");
        ASSERT_NE(status, 127) << "tidy is not installed (apt-get install tidy)";
        EXPECT_EQ(status, 0) << e.name << ": " << dir.read("tidy.txt");
    }
}
