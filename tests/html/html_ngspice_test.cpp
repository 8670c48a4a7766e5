// The numbers of the HTML page against outside references: magnitude and
// phase of the plotted values against ngspice's AC analysis at the same
// frequencies, and poles and zeros against the roots of the determinant
// file's exact coefficients, found here independently in long double.
// ngspice must be installed: a missing simulator fails these tests.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <complex>
#include <map>
#include <numbers>
#include <regex>
#include <string>
#include <vector>

#include "support/ngspice.h"
#include "support/poly_roots.h"
#include "support/run_tarvel.h"

using tarvel_test::cplx;
using tarvel_test::lcplx;
using tarvel_test::TempDir;

namespace {

struct Circuit {
    const char* name;
    const char* elements;                 // this program's netlist lines
    const char* spice;                    // the same circuit for ngspice; nullptr: the same lines
    const char* answers;                  // values asked for the model symbols, in the order asked
    std::map<std::string, double> model;  // those values as the terms name them
    const char* equation;
    const char* probe;
    double last_phase_below = NAN;  // the unwrapped phase at the top of the range
    const char* pz = nullptr;       // ".pz" nodes "in 0 out 0" where ngspice's search converges
};

std::string ladder(bool spice) {
    std::string s = "V1 1 0 AC 1\n";
    for (int k = 1; k <= 10; ++k) {
        s += "R" + std::to_string(k) + " " + std::to_string(k) + " " + std::to_string(k + 1) +
             " 1k\n";
        s += "C" + std::to_string(k) + " " + std::to_string(k + 1) + " 0 " + (k % 2 ? "1n" : "2n") +
             "\n";
    }
    (void)spice;
    return s;
}
const std::string ladder_lines = ladder(false);

// Values whose "%g" forms in the matrix file are exact, so both programs
// compute with the same numbers. ngspice has no nullor: an ideal op amp is a
// voltage-controlled source of gain 1e9, small enough to keep its matrix well
// conditioned (1e12 costs it six digits) and large enough to leave 1e-8.
const Circuit circuits[] = {
    {"rc_ladder_ten_sections",
     ladder_lines.c_str(),
     nullptr,
     "",
     {},
     "V11/V1",
     "v(11)",
     -800,
     "1 0 11 0"},
    {"sallen_key_q_two",
     "V1 1 0 AC 1\nR1 1 2 10k\nR2 2 3 10k\nC1 2 4 40n\nC2 3 0 2.5n\nXOA1 3 4 4\n",
     "V1 1 0 AC 1\nR1 1 2 10k\nR2 2 3 10k\nC1 2 4 40n\nC2 3 0 2.5n\nE1 4 0 3 4 1e9\n",
     "",
     {},
     "V3/V1",
     "v(3)",
     NAN,
     "1 0 3 0"},
    // Summer (node 3, high pass), two integrators (5 band pass, 7 low pass).
    {"state_variable_band_pass",
     "V1 1 0 AC 1\nR1 1 2 10k\nRF 3 2 10k\nRL 7 2 10k\nRQ1 5 4 10k\nRQ2 4 0 2k\nXOA1 4 2 3\n"
     "RI1 3 6 10k\nCI1 6 5 10n\nXOA2 0 6 5\nRI2 5 8 10k\nCI2 8 7 10n\nXOA3 0 8 7\n",
     "V1 1 0 AC 1\nR1 1 2 10k\nRF 3 2 10k\nRL 7 2 10k\nRQ1 5 4 10k\nRQ2 4 0 2k\nE1 3 0 4 2 1e9\n"
     "RI1 3 6 10k\nCI1 6 5 10n\nE2 5 0 0 6 1e9\nRI2 5 8 10k\nCI2 8 7 10n\nE3 7 0 0 8 1e9\n",
     "",
     {},
     "V5/V1",
     "v(5)"},
    {"state_variable_high_pass",
     "V1 1 0 AC 1\nR1 1 2 10k\nRF 3 2 10k\nRL 7 2 10k\nRQ1 5 4 10k\nRQ2 4 0 2k\nXOA1 4 2 3\n"
     "RI1 3 6 10k\nCI1 6 5 10n\nXOA2 0 6 5\nRI2 5 8 10k\nCI2 8 7 10n\nXOA3 0 8 7\n",
     "V1 1 0 AC 1\nR1 1 2 10k\nRF 3 2 10k\nRL 7 2 10k\nRQ1 5 4 10k\nRQ2 4 0 2k\nE1 3 0 4 2 1e9\n"
     "RI1 3 6 10k\nCI1 6 5 10n\nE2 5 0 0 6 1e9\nRI2 5 8 10k\nCI2 8 7 10n\nE3 7 0 0 8 1e9\n",
     "",
     {},
     "V3/V1",
     "v(3)"},
    // Common emitter with the high-frequency hybrid-pi model.
    {"common_emitter_qh",
     "V1 1 0 AC 1\nRS 1 2 1k\nQH1 3 2 0\nRC 3 0 5k\nCL 3 0 1p\n",
     "V1 1 0 AC 1\nRS 1 2 1k\nRPI 2 0 2.5k\nCPI 2 0 10p\nCMU 2 3 2p\nGM 3 0 2 0 40m\nRO 3 0 50k\n"
     "RC 3 0 5k\nCL 3 0 1p\n",
     "2.5k\n10p\n2p\n40m\n50k\n",
     {{"GPI1", 4e-4}, {"sCPI1", 10e-12}, {"sCMU1", 2e-12}, {"GM1", 40e-3}, {"GO1", 2e-5}},
     "V3/V1",
     "v(3)",
     NAN,
     "1 0 3 0"},
    // Common source with source degeneration and the bulk apart from the source.
    {"common_source_mh",
     "V1 1 0 AC 1\nRG 1 2 1k\nMH1 3 2 4 0\nRS 4 0 500\nRD 3 0 10k\n",
     "V1 1 0 AC 1\nRG 1 2 1k\nGM 3 4 2 4 2m\nGMB 3 4 0 4 0.3m\nRDS 3 4 50k\nCGD 2 3 0.5p\nCGS 2 4 "
     "2p\n"
     "CBD 3 0 0.3p\nCBS 0 4 0.4p\nCGB 2 0 0.1p\nRS 4 0 500\nRD 3 0 10k\n",
     "0.5p\n2p\n0.1p\n2m\n50k\n0.3p\n0.3m\n0.4p\n",
     {{"sCGD1", 0.5e-12},
      {"sCGS1", 2e-12},
      {"sCGB1", 0.1e-12},
      {"GM1", 2e-3},
      {"GDS1", 2e-5},
      {"sCBD1", 0.3e-12},
      {"GMB1", 0.3e-3},
      {"sCBS1", 0.4e-12}},
     "V3/V1",
     "v(3)",
     NAN,
     "1 0 3 0"},
    // Zeros on the imaginary axis: the notch of a twin T.
    {"twin_t_notch",
     "V1 1 0 AC 1\nR1 1 2 10k\nR2 2 3 10k\nC3 2 0 20n\nC1 1 4 10n\nC2 4 3 10n\nR3 4 0 5k\nRL 3 0 "
     "100k\n",
     nullptr,
     "",
     {},
     "V3/V1",
     "v(3)",
     NAN,
     "1 0 3 0"},
};

void PrintTo(const Circuit& c, std::ostream* os) { *os << c.name; }

struct Plotted {
    double f, db, deg;
};

std::vector<Plotted> plotted_values(const std::string& page) {
    std::vector<Plotted> rows;
    const size_t from = page.find("<table class=\"plotted\">");
    const size_t to = page.find("</table>", from);
    if (from == std::string::npos) return rows;
    const std::string table = page.substr(from, to - from);
    static const std::regex row("<tr><td>([^<]+)</td><td>([^<]+)</td><td>([^<]+)</td></tr>");
    for (auto it = std::sregex_iterator(table.begin(), table.end(), row);
         it != std::sregex_iterator(); ++it)
        rows.push_back({std::stod((*it)[1]), std::stod((*it)[2]), std::stod((*it)[3])});
    return rows;
}

// Roots of one table ("poles" or "zeros"): a pair's row stands for both.
std::vector<lcplx> page_roots(const std::string& page, const std::string& which) {
    std::vector<lcplx> roots;
    const size_t from = page.find("<table class=\"roots " + which + "\">");
    if (from == std::string::npos) return roots;
    const std::string table = page.substr(from, page.find("</table>", from) - from);
    static const std::regex row("data-re=\"([^\"]+)\" data-im=\"([^\"]+)\"");
    for (auto it = std::sregex_iterator(table.begin(), table.end(), row);
         it != std::sregex_iterator(); ++it) {
        const long double re = std::stold((*it)[1]), im = std::stold((*it)[2]);
        roots.emplace_back(re, im);
        if (im != 0) roots.emplace_back(re, -im);
    }
    return roots;
}

// Coefficients by power of s of a listing in the determinant file.
std::vector<long double> coefficients(const std::vector<tarvel_test::Term>& terms,
                                      const std::map<std::string, double>& values) {
    std::vector<long double> c;
    for (const auto& t : terms) {
        long double v = t.count * (t.negative ? -1.0L : 1.0L);
        size_t power = 0;
        std::istringstream factors(t.body);
        std::string f;
        while (std::getline(factors, f, '*')) {
            if (f == "1") continue;
            auto it = values.find(f);
            if (it == values.end()) throw std::runtime_error("no value for " + f);
            v *= it->second;
            if (f[0] == 's') ++power;
        }
        if (c.size() <= power) c.resize(power + 1, 0.0L);
        c[power] += v;
    }
    return c;
}

// A factor common to numerator and denominator is no pole or zero of the
// function (the twin T's s + 1e4).
void drop_common_roots(std::vector<lcplx>& zeros, std::vector<lcplx>& poles) {
    for (size_t i = 0; i < zeros.size();) {
        size_t j = 0;
        while (j < poles.size() && std::abs(poles[j] - zeros[i]) > 1e-7L * std::abs(zeros[i])) ++j;
        if (j == poles.size()) {
            ++i;
            continue;
        }
        poles.erase(poles.begin() + static_cast<long>(j));
        zeros.erase(zeros.begin() + static_cast<long>(i));
    }
}

// Each expected root has its own computed root within `rel` of its size.
void expect_same_roots(std::vector<lcplx> got, const std::vector<lcplx>& want, const char* what,
                       const char* name) {
    ASSERT_EQ(got.size(), want.size()) << name << ": " << what;
    for (const lcplx w : want) {
        size_t best = 0;
        for (size_t i = 1; i < got.size(); ++i)
            if (std::abs(got[i] - w) < std::abs(got[best] - w)) best = i;
        EXPECT_LE(std::abs(got[best] - w), 1e-6L * std::abs(w) + 1e-9L)
            << name << ": " << what << " " << static_cast<double>(w.real()) << " "
            << static_cast<double>(w.imag()) << " found as "
            << static_cast<double>(got[best].real()) << " "
            << static_cast<double>(got[best].imag());
        got.erase(got.begin() + static_cast<long>(best));
    }
}

}  // namespace

namespace tarvel_test {
// A frequency as ngspice reads it back exactly.
inline std::string shortest(double f) {
    char buf[40];
    std::snprintf(buf, sizeof buf, "%.17g", f);
    return buf;
}
}  // namespace tarvel_test

namespace {

class HtmlNgspice : public testing::TestWithParam<Circuit> {};

}  // namespace

TEST_P(HtmlNgspice, PlottedValuesPolesAndZerosAgree) {
    const Circuit& c = GetParam();
    TempDir dir;
    const std::string title = std::string("PAGE CHECK ") + c.name + "\n";
    dir.write("c.cir", title + c.elements + ".END\n");
    // Netlist, output file, no sort variable, numbers, no threshold, no
    // filter request, the model values, then the equation.
    auto run = tarvel_test::run_tarvel(
        dir, {"--html"},
        std::string("c\n\nn\ny\nn\nn\n") + c.answers + "y\n" + c.equation + "\nn\n", 120);
    ASSERT_EQ(run.status, 0) << run.output;
    ASSERT_TRUE(run.files.count("c.html")) << run.output;
    const std::string page = run.files["c.html"];
    const auto plotted = plotted_values(page);
    ASSERT_GE(plotted.size(), 41u) << page.substr(0, 2000);

    // ngspice on the page's own frequency grid (20 points a decade).
    dir.write("ng.cir", title + (c.spice ? c.spice : c.elements) + ".control\nac dec 20 " +
                            tarvel_test::shortest(plotted.front().f) + " " +
                            tarvel_test::shortest(plotted.back().f) + "\nwrdata out.txt " +
                            c.probe + "\n.endc\n.end\n");
    std::string why;
    ASSERT_TRUE(tarvel_test::run_ngspice(dir, why)) << why;
    ASSERT_TRUE(dir.files().count("out.txt")) << dir.read("ng.log");
    const auto rows = tarvel_test::read_ngspice_rows(dir.read("out.txt"));
    // ngspice may stop one point short of the end by rounding.
    ASSERT_GE(rows.size() + 1, plotted.size()) << dir.read("ng.log");
    for (size_t i = 0; i < plotted.size() && i < rows.size(); ++i) {
        const auto& p = plotted[i];
        ASSERT_NEAR(rows[i].f / p.f, 1.0, 1e-8) << c.name << " point " << i;
        const double mag = std::pow(10.0, p.db / 20);
        EXPECT_NEAR(mag / std::abs(rows[i].value), 1.0, 1e-6) << c.name << " at " << p.f << " Hz";
        const double ng_deg = std::arg(rows[i].value) * 180 / std::numbers::pi;
        const double turn = std::remainder(p.deg - ng_deg, 360.0);
        EXPECT_LT(std::fabs(turn), 1e-4)
            << c.name << " at " << p.f << " Hz: " << p.deg << " vs " << ng_deg;
        // Unwrapped: no turn of 360 degrees between neighbours (a zero on the
        // imaginary axis turns the phase by 180 at once).
        if (i > 0) {
            EXPECT_LE(std::fabs(p.deg - plotted[i - 1].deg), 180.0) << c.name << " at " << p.f;
        }
    }

    // Poles and zeros against the roots of the exact coefficients.
    auto values = tarvel_test::data_values(run.files["c.dat"]);
    for (const auto& [name, v] : c.model) values[name] = v;
    const std::string det = run.files["c.det"];
    std::vector<tarvel_test::Term> num, den;
    ASSERT_NO_THROW(
        num = tarvel_test::listed_terms(det, std::string("Numerator of: ") + c.equation + "\n"));
    ASSERT_NO_THROW(
        den = tarvel_test::listed_terms(det, std::string("Denominator of: ") + c.equation + "\n"));
    std::vector<long double> nc, dc;
    ASSERT_NO_THROW(nc = coefficients(num, values));
    ASSERT_NO_THROW(dc = coefficients(den, values));
    auto zeros = tarvel_test::aberth_roots(nc), poles = tarvel_test::aberth_roots(dc);
    drop_common_roots(zeros, poles);
    expect_same_roots(page_roots(page, "zeros"), zeros, "zeros", c.name);
    expect_same_roots(page_roots(page, "poles"), poles, "poles", c.name);
    if (!std::isnan(c.last_phase_below)) {
        EXPECT_LT(plotted.back().deg, c.last_phase_below) << c.name;
    }

    // And against ngspice's own pole-zero search (its roots in 15 digits
    // with numdgt). Not for the state-variable filters: there the op amps'
    // gain of 1e9 moves the zeros at the origin to about 1e-5 rad/s.
    if (!c.pz) return;
    dir.write("pz.cir", title + (c.spice ? c.spice : c.elements) + ".control\nset numdgt=15\npz " +
                            c.pz + " vol pz\nprint all\n.endc\n.end\n");
    ASSERT_TRUE(tarvel_test::run_ngspice(dir, why, "pz.cir")) << why;
    const std::string log = dir.read("ng.log");
    std::vector<lcplx> ng_poles, ng_zeros;
    static const std::regex root("(pole|zero)\\(\\d+\\) = ([-+0-9.eE]+),([-+0-9.eE]+)");
    for (auto it = std::sregex_iterator(log.begin(), log.end(), root); it != std::sregex_iterator();
         ++it)
        ((*it)[1] == "pole" ? ng_poles : ng_zeros)
            .emplace_back(std::stold((*it)[2]), std::stold((*it)[3]));
    ASSERT_FALSE(ng_poles.empty()) << log;
    drop_common_roots(ng_zeros, ng_poles);
    expect_same_roots(page_roots(page, "poles"), ng_poles, "poles (ngspice .pz)", c.name);
    expect_same_roots(page_roots(page, "zeros"), ng_zeros, "zeros (ngspice .pz)", c.name);
}

INSTANTIATE_TEST_SUITE_P(Circuits, HtmlNgspice, testing::ValuesIn(circuits),
                         [](const testing::TestParamInfo<Circuit>& info) {
                             return std::string(info.param.name);
                         });
