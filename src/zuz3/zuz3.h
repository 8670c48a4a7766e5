// ZUZ3: recognition of second-order filter functions. Reads the results that
// RAD2 handed on in the filter request file, classifies each as low pass,
// high pass, band pass, band stop or all pass, and reports gain, Wo**2, fo
// and Qo symbolically and numerically. The report is written into the
// hand-off file and finally copied over the request file.
#pragma once

#include <cstdio>
#include <string>
#include <string_view>

#include "algebra/algebra.h"
#include "common/file.h"
#include "common/output_file.h"
#include "common/values.h"
#include "report/report.h"
#include "report/typeset.h"

namespace tarvel::zuz3 {

// The files ZUZ3's abort path removes.
enum class AbortSlot { handoff = 0 };

// The filter report's value questions: a k symbol is no GBP here and is
// asked for by its name; k factors are passed over in term values.
inline constexpr ValueOptions value_options{
    .stage = Stage::zuz3, .gbp_question = false, .k_in_terms = false, .capacitor_aliases = false};

// The stage's run state, created at its entry.
struct Zuz3 {
    AlgebraContext ctx = report_algebra(Stage::zuz3);
    std::string handoff_name;   // argv[1]; later the report file
    std::string request_name;   // line 2 of the hand-off file
    OutputFile staged_request;  // the request as RAD2 left it, under its temporary name
    File request;               // the request file, read
    File report;                // the hand-off file, rewritten with the report
    bool have_values = false;   // values came with the hand-off and are still usable
    ValueTable value_table;     // names with every "s" removed
    std::string title;          // first line of the request, newline kept
    float threshold = 0.0f;
    DenValues num;  // num_a0, num_a1, num_a2 of the current denominator

    Typeset typeset() const { return Typeset{report.get(), ctx}; }
};

// One function block of the request file, split by powers of s.
struct Labelled {
    std::string name;         // label without its ":"; ".END"/".END2" for a marker
    std::string c0, c1, c2;   // terms of s**0, s**1, s**2 with every "s" removed
    bool high_order = false;  // a term of a power of s above 2 was met
    bool at_end = false;      // the input ended before a name could be read
};

// Reads the hand-off file: request name, value list.
void io(Zuz3& z);
// io, then opens the request and the report and writes the report head.
void inform(Zuz3& z);
// Reads the request head (title, threshold) and writes the report head.
void read_head(Zuz3& z);
// Reads the next function block (or marker) from `in`.
Labelled read_labelled(std::FILE* in);

// The analysis: inform, then both sections of the request.
void analyse_filters(Zuz3& z);
// Both sections, from the request stream's position after the head.
void analyse_sections(Zuz3& z);

// Part of the classification, exposed for their own tests.
bool band_stop_signs(std::string_view b0, std::string_view b2);
long is_multiple(const AlgebraContext& ctx, std::string& x, std::string& y);
bool same_ratio(long r0, long r1, long r2);

double value_of(Zuz3& z, std::string_view x);

}  // namespace tarvel::zuz3
