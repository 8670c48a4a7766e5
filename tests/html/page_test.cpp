// The HTML page a run with --html leaves beside its other files: every other
// file and the console stay as without the option (but for the page named on
// the last line), and the page is a
// well-formed, self-contained document with the run's results.
#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <filesystem>
#include <map>
#include <numbers>
#include <regex>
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
    {"rc_lowpass",
     "rc_lowpass.html",
     {"<h1>RC LOWPASS</h1>", "V2/V1", "class=\"trace magnitude\"", "no standard form",
      "159.155 kHz"}},
    {"sallen_key",
     "sallen_key.html",
     {"SALLEN-KEY LOW PASS", "V3/V1", "LOW PASS", "1.59155 kHz", "<td>0.5</td>", "class=\"fo\""}},
    {"sallen_key_gbp",
     "sallen_key_gbp.html",
     {"Finite gain-bandwidth errors", "Dfo/fo", "-0.000795775", "0.000795775", "1 MHz",
      "finite GBP"}},
};

tarvel_test::RunResult run_example(const TempDir& dir, const std::string& name,
                                   std::vector<std::string> args) {
    dir.write(name + ".cir",
              tarvel_test::read_file(tarvel_test::source_path("examples/" + name + ".cir")));
    return tarvel_test::run_tarvel(
        dir, args,
        tarvel_test::read_file(tarvel_test::source_path("examples/" + name + ".answers")), 60);
}

// The console without its last line, which names the files written (the
// page among them with --html).
std::string before_files_line(const std::string& output) {
    return output.substr(0, output.rfind("\nFiles written: "));
}

}  // namespace

TEST(HtmlPage, ExamplesKeepTheirFilesAndGainAPage) {
    for (const auto& e : examples) {
        TempDir plain, with;
        auto a = run_example(plain, e.name, {});
        auto b = run_example(with, e.name, {"--html"});
        ASSERT_EQ(a.status, 0) << a.output;
        ASSERT_EQ(b.status, 0) << b.output;
        EXPECT_EQ(before_files_line(a.output), before_files_line(b.output)) << e.name;
        EXPECT_TRUE(b.output.ends_with(", " + std::string(e.page) + "\n")) << b.output;
        ASSERT_TRUE(b.files.count(e.page)) << e.name;
        const std::string page = b.files[e.page];
        b.files.erase(e.page);
        EXPECT_EQ(a.files, b.files) << e.name;
        EXPECT_EQ(tarvel_test::html_fault(page), "") << e.name;
        EXPECT_EQ(tarvel_test::outside_references(page), std::vector<std::string>{}) << e.name;
        for (const char* text : e.inside)
            EXPECT_NE(page.find(text), std::string::npos) << e.name << ": " << text;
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
    for (std::vector<std::string> args :
         {std::vector<std::string>{"-d"}, {"-d", "--html"}, {"--html", "-D"}}) {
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
    EXPECT_EQ(before_files_line(consoles[0]), before_files_line(consoles[1]));
    EXPECT_TRUE(consoles[0].ends_with("\nFiles written: again.det, sallen_key.dat\n"))
        << consoles[0];
    EXPECT_TRUE(consoles[1].ends_with("\nFiles written: again.det, sallen_key.dat, again.html\n"))
        << consoles[1];
}

// Pages pass Debian's HTML5 tidy without an error or a warning (the test
// set-up installs it: apt-get install tidy).
TEST(HtmlPage, TidyFindsNothing) {
    for (const auto& e : examples) {
        TempDir dir;
        auto r = run_example(dir, e.name, {"--html"});
        ASSERT_EQ(r.status, 0);
        const int status =
            tarvel_test::run_command(dir.path, {"tidy", "-q", "-e", e.page}, "tidy.txt");
        ASSERT_NE(status, 127) << "tidy is not installed (apt-get install tidy)";
        EXPECT_EQ(status, 0) << e.name << ": " << dir.read("tidy.txt");
    }
}

namespace {

// The values of the cells carrying data-re and data-im, in page order.
std::vector<std::complex<double>> cell_roots(const std::string& html) {
    std::vector<std::complex<double>> out;
    static const std::regex cell("<td data-re=\"([^\"]+)\" data-im=\"([^\"]+)\">");
    for (auto it = std::sregex_iterator(html.begin(), html.end(), cell);
         it != std::sregex_iterator(); ++it)
        out.emplace_back(std::stod((*it)[1]), std::stod((*it)[2]));
    return out;
}

}  // namespace

// The finite-GBP poles beside the ideal ones move fo and Qo by what the
// error report's first-order Dfo/fo and DQo/Qo say (the next order is
// about their square, 6e-7 here).
TEST(HtmlPage, FiniteGbpPolesAgreeWithTheErrorReport) {
    TempDir dir;
    auto r = run_example(dir, "sallen_key_gbp", {"--html"});
    ASSERT_EQ(r.status, 0) << r.output;
    const std::string page = r.files["sallen_key_gbp.html"];
    const size_t table = page.find("<table class=\"poles-side\">");
    ASSERT_NE(table, std::string::npos);
    const auto cells = cell_roots(page.substr(table, page.find("</table>", table) - table));
    // Rows: ideal, finite; the ideal double pole at -1e4, the finite pair
    // and the op amp's own pole near -2 pi 1 MHz.
    ASSERT_EQ(cells.size(), 5u);
    const std::complex<double> ideal = cells[0], finite = cells[3];
    EXPECT_NEAR(ideal.real(), -1e4, 1e-3);
    EXPECT_NEAR(std::abs(cells[4]) / (2 * std::numbers::pi * 1e6), 1.0, 0.01);
    const double fo_shift = std::abs(finite) / 1e4 - 1;
    const double q_finite = std::abs(finite) / (2 * std::fabs(finite.real()));
    const double q_shift = q_finite / 0.5 - 1;
    const std::string err = r.files["sallen_key_gbp.err"];
    const double dfo = std::stod(err.substr(err.rfind("Dfo/fo = ") + 9));
    const double dqo = std::stod(err.substr(err.rfind("DQo/Qo = ") + 9));
    EXPECT_NEAR(fo_shift, dfo, 5e-6);
    EXPECT_NEAR(q_shift, dqo, 5e-6);
}

// A threshold run shows the exact and the approximated result; a long
// result shows its term counts and first terms, with the whole text
// collapsed. A 10-section ladder's denominator has F(21) = 10946 terms.
TEST(HtmlPage, ThresholdAndLongResults) {
    TempDir dir;
    std::string netlist = "LADDER\nV1 1 0 AC 1\n";
    for (int k = 1; k <= 10; ++k)
        netlist += "R" + std::to_string(k) + " " + std::to_string(k) + " " + std::to_string(k + 1) +
                   " 1k\nC" + std::to_string(k) + " " + std::to_string(k + 1) + " 0 1n\n";
    dir.write("l.cir", netlist + ".END\n");
    auto r = tarvel_test::run_tarvel(dir, {"--html"}, "l\n\nn\ny\ny\n0.3\nn\ny\nV11/V1\nn\n", 120);
    ASSERT_EQ(r.status, 0) << r.output;
    const std::string page = r.files["l.html"];
    EXPECT_EQ(tarvel_test::html_fault(page), "");
    EXPECT_NE(page.find("<h3>Exact result</h3>"), std::string::npos);
    EXPECT_NE(page.find("<h3>Approximated with the threshold 0.3</h3>"), std::string::npos);
    EXPECT_NE(page.find("denominator 10946 terms"), std::string::npos);
    // The s**9 coefficient of the exact denominator: 19 terms (one C missing
    // and its place taken by one of the G in reach).
    EXPECT_NE(page.find("<td class=\"l\">s<sup>9</sup></td><td>19</td>"), std::string::npos);
    EXPECT_NE(page.find("<details><summary>Full text</summary>"), std::string::npos);
    // Ten poles on the negative real axis.
    const size_t poles = page.find("<table class=\"roots poles\">");
    ASSERT_NE(poles, std::string::npos);
    const std::string table = page.substr(poles, page.find("</table>", poles) - poles);
    size_t rows = 0;
    for (size_t at = 0; (at = table.find("data-im=\"0\"", at)) != std::string::npos; ++at) ++rows;
    EXPECT_EQ(rows, 10u);
}

// The page is named after the determinant file; a determinant file already
// called .html keeps its text, and the page takes one more extension.
TEST(HtmlPage, PageNameBesideTheDeterminantFile) {
    struct Case {
        const char* det_answer;
        const char* page;
        const char* det;
    } cases[] = {
        {"", "rc_lowpass.html", "rc_lowpass.det"},
        {"sub/out.txt", "sub/out.html", "sub/out.txt"},
        {"report", "report.html", "report"},
        {"r.html", "r.html.html", "r.html"},
    };
    for (const auto& c : cases) {
        TempDir dir;
        dir.write("rc_lowpass.cir",
                  tarvel_test::read_file(tarvel_test::source_path("examples/rc_lowpass.cir")));
        std::filesystem::create_directory(dir.path + "/sub");
        auto r = tarvel_test::run_tarvel(
            dir, {"--html"},
            std::string("rc_lowpass\n") + c.det_answer + "\nn\ny\nn\nn\ny\nV2/V1\nn\n", 60);
        ASSERT_EQ(r.status, 0) << r.output;
        const std::string det = dir.read(c.det), page = dir.read(c.page);
        EXPECT_EQ(det.rfind("RC LOWPASS", 0), 0u) << c.det_answer << ": " << det.substr(0, 40);
        EXPECT_EQ(page.rfind("<!DOCTYPE html>", 0), 0u) << c.det_answer;
    }
}

// Nor does the page replace a file the run read: the netlist however it was
// typed, or a file the netlist includes.
TEST(HtmlPage, PageNameNeverTakesAFileTheRunReads) {
    const std::string rc = "RC LOWPASS\nV1 1 0 AC 1\nR1 1 2 1K\nC1 2 0 1N\n.END\n";
    const std::string includes = "RC LOWPASS\nV1 1 0 AC 1\nR1 1 2 1K\n.INCLUDE rc.html\n.END\n";
    const std::string part = "C1 2 0 1N\n";
    const struct {
        const char* answers;
        std::map<std::string, std::string> inputs;
        const char* page;
    } cases[] = {
        {"./rc.html\nrc.det\n", {{"rc.html", rc}}, "rc.det.html"},
        {"rc\n\n", {{"rc.cir", includes}, {"rc.html", part}}, "rc.det.html"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.answers);
        TempDir dir;
        for (const auto& [name, text] : c.inputs) dir.write(name, text);
        auto r = tarvel_test::run_tarvel(dir, {"--html"},
                                         std::string(c.answers) + "n\ny\nn\nn\ny\nV2/V1\nn\n", 60);
        ASSERT_EQ(r.status, 0) << r.output;
        for (const auto& [name, text] : c.inputs) EXPECT_EQ(r.files[name], text) << name;
        EXPECT_EQ(r.files[c.page].rfind("<!DOCTYPE html>", 0), 0u) << c.page;
    }
}

// Equations by node name reach the numeric system as those by number do:
// poles and zeros from G + sC, and the matrix equation names the nodes.
// One pole at 1/(2 pi R C) = 159.155 kHz.
TEST(HtmlPage, NamedNodesGoThroughTheNumericSystem) {
    const std::pair<const char*, const char*> cases[] = {
        {"RC\nV1 in 0 AC 1\nR1 in out 1k\nC1 out gnd 1n\n.END\n", "V(out)/V(in)"},
        {"RC\nV1 in 0 AC 1\nR1 in out 1k\nC1 out gnd 1n\n.END\n", "V(out,gnd)/V(IN)"},
        {"RC\nV1 1 0 AC 1\nR1 1 2 1k\nC1 2 0 1n\n.END\n", "V2/V1"},
    };
    for (const auto& [netlist, equation] : cases) {
        SCOPED_TRACE(equation);
        TempDir dir;
        dir.write("rc.cir", netlist);
        auto r = tarvel_test::run_tarvel(
            dir, {"--html"}, std::string("rc\n\nn\ny\nn\nn\ny\n") + equation + "\nn\n", 60);
        ASSERT_EQ(r.status, 0) << r.output;
        const std::string page = r.files["rc.html"];
        EXPECT_NE(page.find("Generalized eigenvalues of the numeric system G + sC."),
                  std::string::npos);
        EXPECT_NE(page.find("159.155 kHz"), std::string::npos);
        if (std::string(netlist).find("out") != std::string::npos) {
            EXPECT_NE(page.find("(out)</mtext>"), std::string::npos);
        }
    }
}
