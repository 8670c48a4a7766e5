// Whole runs from a netlist to the filter report: the program's fo, Qo and
// gain against the textbook formulas for the element values.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>

#include "support/report_text.h"
#include "support/run_tarvel.h"

using tarvel_test::number_after;
using tarvel_test::run_tarvel;
using tarvel_test::TempDir;

namespace {

const double pi = 3.14159265358979323846;

// "%6g" keeps six significant digits.
void expect_close(double got, double want, const char* what) {
    EXPECT_NEAR(got, want, std::fabs(want) * 1e-5) << what;
}

struct Filter {
    std::string base;
    std::string netlist;
    std::string equation;
};

// Answers: netlist, default det file, no sorting, numbers without
// threshold, filter functions with the default .fun name, one equation.
tarvel_test::RunResult run_filter(const TempDir& dir, const Filter& f) {
    dir.write(f.base + ".cir", f.netlist);
    return run_tarvel(dir, {}, f.base + "\n\nn\ny\nn\ny\n\ny\n" + f.equation + "\nn\n");
}

void expect_clean_end(const tarvel_test::RunResult& r, const std::string& base) {
    EXPECT_EQ(r.status, 0) << r.output;
    EXPECT_NE(r.output.find("\nProcessing: Filter Functions...Done\n"), std::string::npos)
        << r.output;
    // Only the netlist and the three reports remain: no hand-off file.
    std::vector<std::string> names;
    for (const auto& [name, content] : r.files) names.push_back(name);
    EXPECT_EQ(names, (std::vector<std::string>{base + ".cir", base + ".dat", base + ".det",
                                               base + ".fun"}));
}

}  // namespace

// Unity-gain Sallen-Key: fo = 1 / (2 pi SQRT(R1 R2 C1 C2)),
// Qo = SQRT(R1 R2 C1 C2) / (C2 (R1 + R2)), pass-band gain 1.
TEST(Zuz3EndToEnd, SallenKeyLowPass) {
    TempDir dir;
    const double R1 = 10e3, R2 = 22e3, C1 = 22e-9, C2 = 4.7e-9;
    auto r = run_filter(dir, {"sk",
                              "SALLEN KEY LOW PASS\nV1 1 0 AC 1\nR1 1 2 10K\nR2 2 3 22K\n"
                              "C1 2 4 22N\nC2 3 0 4.7N\nXOA1 3 4 4\n.END\n",
                              "V3/V1"});
    expect_clean_end(r, "sk");
    const std::string report = r.files["sk.fun"];
    EXPECT_EQ(report.rfind("\nSALLEN KEY LOW PASS\n\nSECOND ORDER FILTER PARAMETERS:\n", 0), 0u)
        << report;
    EXPECT_NE(report.find("There exists a LOW PASS filter for : V3/V1"), std::string::npos)
        << report;
    expect_close(number_after(report, "Qo is:", "\n = "),
                 std::sqrt(R1 * R2 * C1 * C2) / (C2 * (R1 + R2)), "Qo");
    expect_close(number_after(report, "Wo**2", "fo = "),
                 1 / (2 * pi * std::sqrt(R1 * R2 * C1 * C2)), "fo");
    expect_close(number_after(report, "LOW PASS GAIN", "\n = "), 1.0, "gain");
}

// Sallen-Key with gain K = 1 + R4/R3 = 2.997 and equal R and C:
// Qo = 1 / (3 - K) = 1 / 0.003 = 333.333..., fo = 1 / (2 pi R C). So close
// to the edge of stability, a conductance G4 = 1/19970 cut to six digits on
// its way to the filter stage moves Qo in its fourth digit.
TEST(Zuz3EndToEnd, HighQSallenKeyKeepsEveryDigitOfItsValues) {
    TempDir dir;
    auto r =
        run_filter(dir, {"skq",
                         "SALLEN-KEY GAIN 2.997\nV1 1 0 AC 1\nR1 1 2 10K\nR2 2 3 10K\n"
                         "C1 2 5 10N\nC2 3 0 10N\nXOA1 3 4 5\nR3 4 0 10K\nR4 4 5 19.97K\n.END\n",
                         "V5/V1"});
    expect_clean_end(r, "skq");
    const std::string report = r.files["skq.fun"];
    EXPECT_NE(report.find("\n = 333.333\n"), std::string::npos) << report;
    expect_close(number_after(report, "Wo**2", "fo = "), 1 / (2 * pi * 10e3 * 10e-9), "fo");
    expect_close(number_after(report, "LOW PASS GAIN", "\n = "), 2.997, "gain");
    // The data file keeps the value as a double reads it back.
    EXPECT_NE(r.files["skq.dat"].find("\nG4 5.0075112669003505e-05\n"), std::string::npos);
}

// Multiple-feedback band pass (R1 in, C1 to the inverting input, C2 to the
// output, R2 from output to inverting input):
// fo = 1 / (2 pi SQRT(R1 R2 C1 C2)), Qo = SQRT(R2 / R1) SQRT(C1 C2) / (C1 + C2),
// centre gain -R2 C1 / (R1 (C1 + C2)).
TEST(Zuz3EndToEnd, MultipleFeedbackBandPass) {
    TempDir dir;
    const double R1 = 10e3, R2 = 100e3, C1 = 10e-9, C2 = 15e-9;
    auto r = run_filter(dir, {"mfb",
                              "MFB BANDPASS\nV1 1 0 AC 1\nR1 1 2 10K\nC1 2 3 10N\nC2 2 4 15N\n"
                              "R2 3 4 100K\nXOA1 0 3 4\n.END\n",
                              "V4/V1"});
    expect_clean_end(r, "mfb");
    const std::string report = r.files["mfb.fun"];
    EXPECT_NE(report.find("There exists a BAND PASS filter for : V4/V1"), std::string::npos)
        << report;
    expect_close(number_after(report, "Qo is:", "\n = "),
                 std::sqrt(R2 / R1) * std::sqrt(C1 * C2) / (C1 + C2), "Qo");
    expect_close(number_after(report, "Wo**2", "fo = "),
                 1 / (2 * pi * std::sqrt(R1 * R2 * C1 * C2)), "fo");
    expect_close(number_after(report, "BAND PASS GAIN", "\n = "), -R2 * C1 / (R1 * (C1 + C2)),
                 "gain");
}

// Series R into a series LC to ground, output across the LC: a notch with
// fz = fo = 1 / (2 pi SQRT(L C)), Qo = SQRT(L / C) / R, gain 1.
TEST(Zuz3EndToEnd, RlcNotch) {
    TempDir dir;
    const double R = 1e3, L = 10e-3, C = 100e-9;
    auto r = run_filter(
        dir,
        {"notch", "RLC NOTCH\nV1 1 0 AC 1\nR1 1 2 1K\nL1 2 3 10M\nC1 3 0 100N\n.END\n", "V2/V1"});
    expect_clean_end(r, "notch");
    const std::string report = r.files["notch.fun"];
    EXPECT_NE(report.find("There exists a BAND STOP filter for : V2/V1"), std::string::npos)
        << report;
    const double fo = 1 / (2 * pi * std::sqrt(L * C));
    expect_close(number_after(report, "Qo is:", "\n = "), std::sqrt(L / C) / R, "Qo");
    expect_close(number_after(report, "Wo**2", "fo = "), fo, "fo");
    expect_close(number_after(report, "BAND STOP GAIN", "\n = "), 1.0, "gain");
    expect_close(number_after(report, "BAND STOP FREQUENCY", "fz = "), fo, "fz");
}

// Without numerical evaluation the report is symbolic only, and the request
// file still ends up holding exactly the report.
TEST(Zuz3EndToEnd, SymbolicOnly) {
    TempDir dir;
    dir.write("rc.cir",
              "RC TWICE\nV1 1 0 AC 1\nR1 1 2 1K\nC1 2 0 1N\nR2 2 3 1K\nC2 3 0 1N\n.END\n");
    auto r = run_tarvel(dir, {}, "rc\n\nn\nn\ny\n\ny\nV3/V1\nn\n");
    expect_clean_end(r, "rc");
    const std::string report = r.files["rc.fun"];
    EXPECT_EQ(report.rfind("\nRC TWICE\n\nSECOND ORDER FILTER PARAMETERS:\n\nQo is:\n\n", 0), 0u)
        << report;
    EXPECT_NE(report.find("There exists a LOW PASS filter for : V3/V1"), std::string::npos)
        << report;
    EXPECT_EQ(report.find(" = "), std::string::npos) << report;
    EXPECT_EQ(report.find("fo ="), std::string::npos) << report;
    EXPECT_EQ(report.find(".END"), std::string::npos) << report;
}

// A three-section RC ladder: its determinant is of third order, while
// V4/V2 (over the numerator of V2, so in the second section) is the
// second-order low pass of the last two sections:
// fo = 1 / (2 pi SQRT(R2 R3 C2 C3)), Qo = SQRT(R2 R3 C2 C3) / (R2 C2 + R3 C3 + R2 C3).
TEST(Zuz3EndToEnd, SecondSectionOfALadder) {
    TempDir dir;
    const double R2 = 2e3, R3 = 3e3, C2 = 10e-9, C3 = 10e-9;
    auto r = run_filter(dir, {"lad",
                              "RC LADDER\nV1 1 0 AC 1\nR1 1 2 1K\nC1 2 0 10N\nR2 2 3 2K\n"
                              "C2 3 0 10N\nR3 3 4 3K\nC3 4 0 10N\n.END\n",
                              "V4/V2"});
    expect_clean_end(r, "lad");
    const std::string report = r.files["lad.fun"];
    EXPECT_EQ(report.rfind("\nRC LADDER\n\n\n****************************************\n"
                           "\nThere exists no standard form second order filter function for : "
                           "Denominator\n\n****************************************\n"
                           "\nSECOND ORDER FILTER PARAMETERS FOR : V4/V2\n",
                           0),
              0u)
        << report;
    EXPECT_NE(report.find("There exists a LOW PASS filter for : V4/V2"), std::string::npos)
        << report;
    expect_close(number_after(report, "Qo is:", "\n = "),
                 std::sqrt(R2 * R3 * C2 * C3) / (R2 * C2 + R3 * C3 + R2 * C3), "Qo");
    expect_close(number_after(report, "Wo**2", "fo = "),
                 1 / (2 * pi * std::sqrt(R2 * R3 * C2 * C3)), "fo");
    expect_close(number_after(report, "LOW PASS GAIN", "\n = "), 1.0, "gain");
}
