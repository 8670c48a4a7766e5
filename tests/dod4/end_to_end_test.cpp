// The error analysis run from the netlist to the report, with the GBP values
// typed at RAD2's questions. fo and Qo are checked against the textbook
// formulas of each circuit; Dfo/fo and DQo/Qo against the poles of the same
// circuit solved numerically with op amps of gain 2*PI*GBP/s.
#include <gtest/gtest.h>

#include <complex>
#include <functional>
#include <numbers>
#include <string>
#include <vector>

#include "support/run_tarvel.h"

using tarvel_test::RunResult;
using tarvel_test::TempDir;

namespace {

using cplx = std::complex<double>;
constexpr double two_pi = 2.0 * std::numbers::pi;

struct Passive {
    char kind;  // 'R' (value in ohms) or 'C' (farads)
    int a, b;
    double value;
};

struct OpAmp {
    int plus, minus, out;
};

// Determinant of the nodal equations at s with the input node grounded: its
// zeros are the circuit's poles. Unknowns: the voltages of nodes 2..nodes and
// one output current per op amp; each op amp adds V+ - V- = Vout * s/(2 PI GBP).
cplx circuit_det(cplx s, int nodes, const std::vector<Passive>& parts,
                 const std::vector<OpAmp>& amps, double gbp) {
    const int n = nodes - 1 + static_cast<int>(amps.size());
    std::vector<std::vector<cplx>> m(n, std::vector<cplx>(n, 0.0));
    auto index = [](int node) { return node <= 1 ? -1 : node - 2; };  // 0 and 1 are ground
    for (const auto& p : parts) {
        cplx y = p.kind == 'R' ? cplx(1.0 / p.value) : s * p.value;
        int a = index(p.a), b = index(p.b);
        if (a >= 0) m[a][a] += y;
        if (b >= 0) m[b][b] += y;
        if (a >= 0 && b >= 0) {
            m[a][b] -= y;
            m[b][a] -= y;
        }
    }
    for (size_t j = 0; j < amps.size(); ++j) {
        int row = nodes - 1 + static_cast<int>(j);
        int out = index(amps[j].out), plus = index(amps[j].plus), minus = index(amps[j].minus);
        if (out >= 0) m[out][row] += 1.0;  // the output current enters its node
        if (plus >= 0) m[row][plus] += 1.0;
        if (minus >= 0) m[row][minus] -= 1.0;
        if (out >= 0) m[row][out] -= s / (two_pi * gbp);
    }
    cplx det = 1.0;
    for (int c = 0; c < n; ++c) {
        int pivot = c;
        for (int r = c + 1; r < n; ++r)
            if (std::abs(m[r][c]) > std::abs(m[pivot][c])) pivot = r;
        if (std::abs(m[pivot][c]) == 0.0) return 0.0;
        if (pivot != c) {
            std::swap(m[pivot], m[c]);
            det = -det;
        }
        det *= m[c][c];
        for (int r = c + 1; r < n; ++r) {
            cplx f = m[r][c] / m[c][c];
            for (int k = c; k < n; ++k) m[r][k] -= f * m[c][k];
        }
    }
    return det;
}

cplx pole_near(const std::function<cplx(cplx)>& det, cplx s) {
    for (int i = 0; i < 200; ++i) {
        cplx h = std::abs(s) * 1e-7;
        cplx step = det(s) / ((det(s + h) - det(s - h)) / (2.0 * h));
        s -= step;
        if (std::abs(step) < 1e-14 * std::abs(s)) break;
    }
    return s;
}

struct Expectation {
    double fo, qo;    // textbook values of the ideal circuit
    double dfo, dqo;  // relative errors of the real circuit's poles
};

Expectation expect_for(double fo, double qo, int nodes, const std::vector<Passive>& parts,
                       const std::vector<OpAmp>& amps, double gbp) {
    double w = two_pi * fo;
    cplx start = w * cplx(-1.0 / (2.0 * qo), std::sqrt(1.0 - 1.0 / (4.0 * qo * qo)));
    cplx pole = pole_near([&](cplx s) { return circuit_det(s, nodes, parts, amps, gbp); }, start);
    double real_fo = std::abs(pole) / two_pi;
    double real_qo = std::abs(pole) / (-2.0 * pole.real());
    return {fo, qo, (real_fo - fo) / fo, (real_qo - qo) / qo};
}

double number_after(const std::string& text, const std::string& label) {
    auto at = text.find(label);
    if (at == std::string::npos) return std::nan("");
    return std::strtod(text.c_str() + at + label.size(), nullptr);
}

void check_report(const RunResult& r, const std::string& request, const std::string& title,
                  const Expectation& e) {
    ASSERT_EQ(r.status, 0) << r.output;
    EXPECT_NE(r.output.find("\nProcessing: Non-Ideal Error Analysis...Done\n"), std::string::npos)
        << r.output;
    ASSERT_EQ(r.files.count(request), 1u);
    const std::string& report = r.files.at(request);
    // The request file holds exactly the report: its head first, no record left.
    EXPECT_EQ(report.rfind("\n" + title + "\n\n\t\t*************\n\t\t* Qo and fo *\n", 0), 0u)
        << report;
    EXPECT_EQ(report.find("Denominator:"), std::string::npos);
    EXPECT_EQ(report.find(".END"), std::string::npos);
    EXPECT_NEAR(number_after(report, "\nfo = "), e.fo, 1e-5 * e.fo) << report;
    EXPECT_NEAR(number_after(report, "\n = "), e.qo, 1e-5 * e.qo) << report;
    EXPECT_NEAR(number_after(report, "\nDfo/fo = "), e.dfo, 0.02 * std::fabs(e.dfo)) << report;
    EXPECT_NEAR(number_after(report, "\nDQo/Qo = "), e.dqo, 0.02 * std::fabs(e.dqo)) << report;
    // Only the netlist, the data file and the report are left.
    EXPECT_EQ(r.files.size(), 3u);
}

}  // namespace

TEST(Dod4EndToEnd, SallenKeyLowPassWithFollower) {
    TempDir dir;
    dir.write("sk.cir",
              "SALLEN KEY LOW PASS\n"
              "V1 1 0 ac 1\n"
              "R1 1 2 10k\n"
              "R2 2 3 10k\n"
              "C1 2 4 20n\n"
              "C2 3 0 10n\n"
              "XNOA1 3 4 4\n"
              ".end\n");
    // Netlist; numeric yes; threshold no; default request name; GBP of XNOA1.
    RunResult r = tarvel_test::run_tarvel(dir, {}, "sk\ny\nn\n\n1meg\n");
    EXPECT_NE(r.output.find("\n\tWhat is the GBP (in Hz) of XNOA1 ? "), std::string::npos);

    const double G = 1e-4, C1 = 20e-9, C2 = 10e-9;
    const double fo = std::sqrt(G * G / (C1 * C2)) / two_pi;
    const double qo = std::sqrt(C1 * C2 * G * G) / (C2 * 2 * G);  // 1/sqrt(2) for C1 = 2 C2
    std::vector<Passive> parts = {
        {'R', 1, 2, 1e4}, {'R', 2, 3, 1e4}, {'C', 2, 4, C1}, {'C', 3, 0, C2}};
    Expectation e = expect_for(fo, qo, 4, parts, {{3, 4, 4}}, 1e6);
    check_report(r, "sk.err", "SALLEN KEY LOW PASS", e);
}

TEST(Dod4EndToEnd, TowThomasBiquadWithThreeOpAmps) {
    TempDir dir;
    // Lossy integrator (op amp 1), integrator (op amp 2), inverter (op amp 3):
    //   s^2 C1 C2 G6 + s C2 G2 G6 + G3 G4 G5,
    // so (2 PI fo)^2 = G3 G4 G5 / (C1 C2 G6) and Qo = 2 PI fo C1 / G2.
    dir.write("tt.cir",
              "TOW THOMAS BIQUAD\n"
              "V1 1 0 ac 1\n"
              "R1 1 2 10k\n"
              "R2 3 2 20k\n"
              "C1 3 2 10n\n"
              "R4 7 2 10k\n"
              "XNOA1 0 2 3\n"
              "R3 3 4 10k\n"
              "C2 5 4 10n\n"
              "XNOA2 0 4 5\n"
              "R5 5 6 10k\n"
              "R6 7 6 10k\n"
              "XNOA3 0 6 7\n"
              ".end\n");
    RunResult r = tarvel_test::run_tarvel(dir, {}, "tt\ny\nn\n\n10meg\n10meg\n10meg\n");

    const double G = 1e-4, G2 = 5e-5, C = 10e-9;
    const double fo = std::sqrt(G * G * G / (C * C * G)) / two_pi;
    const double qo = two_pi * fo * C / G2;
    std::vector<Passive> parts = {{'R', 1, 2, 1e4}, {'R', 3, 2, 2e4}, {'C', 3, 2, C},
                                  {'R', 7, 2, 1e4}, {'R', 3, 4, 1e4}, {'C', 5, 4, C},
                                  {'R', 5, 6, 1e4}, {'R', 7, 6, 1e4}};
    Expectation e = expect_for(fo, qo, 7, parts, {{0, 2, 3}, {0, 4, 5}, {0, 6, 7}}, 1e7);
    EXPECT_GT(std::fabs(e.dqo), 1e-4);  // the finite GBPs really move Qo
    check_report(r, "tt.err", "TOW THOMAS BIQUAD", e);
}
