// Test helpers for VUV1: reading a matrix file back and solving its
// equations numerically, independently of the code that wrote it.
#pragma once

#include <complex>
#include <map>
#include <string>
#include <vector>

#include "vuv1/vuv1.h"

namespace vuv1_test {

using cplx = std::complex<double>;

struct MatrixFile {
    std::string note;   // "" when there is none
    std::string title;  // without its newline
    int size = 0;
    std::vector<std::string> source;             // one entry line per row
    std::vector<std::vector<std::string>> cols;  // cols[c][r]
    std::vector<std::string> names;              // as written, e.g. "V1 "
    std::map<std::string, double> values;        // the "%s %g" lines
    std::vector<std::string> no_value;           // the "%s NV" lines
};

// Parses the layout of a matrix file; malformed text fails the test via
// an exception.
MatrixFile parse_matrix_file(const std::string& text);

// Value of an entry line at complex frequency s: "0", or signed symbols;
// "1" is one, a symbol beginning with s is s times the symbol's value.
cplx entry_value(const std::string& entry, const std::map<std::string, double>& values, cplx s);

// Solves sum_c A[r][c] x_c = b_r; the result maps each variable name
// (trailing blank removed) to its value.
std::map<std::string, cplx> solve(const MatrixFile& mf, std::map<std::string, double> extra,
                                  cplx s = cplx(0.3, 0.7));

// The whole VUV1 flow in-process; Fatal escapes to the caller.
std::string matrix_of(const std::string& netlist, tarvel::vuv1::Vuv1* run_out = nullptr);

// Runs the flow up to the second pass (no reductions) to inspect entries.
tarvel::vuv1::Vuv1 stamped(const std::string& netlist);

// The Fatal message of running the whole flow, or "" when it succeeded.
std::string fatal_of(const std::string& netlist);

}  // namespace vuv1_test
