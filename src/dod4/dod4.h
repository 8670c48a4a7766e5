// DOD4: error analysis of op amps with a finite gain-bandwidth product.
// The circuit determinant is taken as a second-order characteristic
// equation; its terms that carry a k (k = 1/GBP) are the error terms. The
// stage reports Qo and fo of the ideal equation and the relative errors
// Dfo/fo and DQo/Qo, symbolically and numerically. The report is written
// into the hand-off file and finally copied over the request file.
#pragma once

#include <cstddef>
#include <cstdio>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "algebra/algebra.h"
#include "common/file.h"
#include "common/output_file.h"
#include "common/values.h"
#include "report/report.h"
#include "report/typeset.h"

namespace tarvel::dod4 {

// The files DOD4's abort path removes: the report (hand-off) file and the
// request file.
enum class AbortSlot { handoff = 0 };

// The error report's values: k factors (1/GBP) count in term values, and
// capacitors are met as sC1 in the error products and as C1 in the
// coefficients, so an answer is stored under both names.
inline constexpr ValueOptions value_options{
    .stage = Stage::dod4, .gbp_question = true, .k_in_terms = true, .capacitor_aliases = true};

// The stage's run state, created at its entry.
struct Dod4 {
    AlgebraContext ctx = report_algebra(Stage::dod4);
    std::string handoff_name;   // argv[1]; later the report file
    std::string request_name;   // line 2 of the hand-off file
    OutputFile staged_request;  // the request as RAD2 left it, under its temporary name
    File request;               // the .err request, read
    File report;                // the hand-off file, rewritten with the report
    int merge_flag = 0;         // non-zero: every k factor becomes the one symbol k
    bool have_values = false;   // values came with the hand-off and are still usable
    ValueTable value_table;     // names with s stored in both forms (sC1 and C1)

    // The characteristic equation's terms as written (s kept) and their powers of s.
    std::vector<std::string> term_table;
    std::vector<std::size_t> power_table;

    // Ideal coefficients (k terms left out, s removed) and their values.
    std::string a0, a1, a2;
    DenValues num;
    std::optional<double> fo_value;  // Hz, when the fo line was written
    std::optional<double> qo_value;  // when the Qo number was written
    double d2_d0 = 0.0;
    double d2_d1 = 0.0;

    Typeset typeset() const { return Typeset{report.get(), ctx, true}; }
};

enum class Outcome { complete, not_second_order };

// Reads the hand-off file: request name, merge flag, value list.
void io(Dod4& d);
// io, then opens the request and creates the report over the hand-off file.
void inform(Dod4& d);
// Fills term_table and power_table from the request (rewound to its start).
void read_terms(Dod4& d);
// Every factor that begins with k becomes the single factor k.
void merge_k(std::string& term);

// Numeric value of an expression string with DOD4's term values.
double value_of(Dod4& d, std::string_view x);

// Reads the head and the determinant, writes the report head and the Qo and
// fo block, rewinds the request. Writes nothing after the head when the
// equation is not second order.
Outcome char_equation(Dod4& d);
// Forms and writes D_A - D_B; with values, also its number.
void error_pass(Dod4& d, int a, int b);
// The numerical evaluation box.
void numerical_evaluation(Dod4& d);

// The analysis on open streams: everything after inform. On the early end
// the report holds the head and the not-second-order line.
Outcome analyse_request(Dod4& d);
// inform, then analyse_request.
Outcome analyse_errors(Dod4& d);

}  // namespace tarvel::dod4
