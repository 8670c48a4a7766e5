// The request file: what RAD2 hands on for analysis, a filter request (.fun,
// read by ZUZ3) or an error request (.err, read by DOD4). RAD2 writes it;
// the follow-on stage reads it and then writes its report over it.
//
//   title "\n"       the circuit's title line with its own newline, so an
//                    empty line follows
//   threshold "\n"   "%f"; 0.000000 when results are not approximated
//   records          label ":\n" count "\n" then one signed term a line
//   ".END\n"
//   records ".END2\n"                                  (filter requests only)
//
// The first section holds the "Denominator" record (the circuit determinant)
// and, in a filter request, the numerator of every result over it. The
// second holds, for every other result, its denominator record and then its
// numerator record, both under the result's label. RAD2 gathers the second
// section in a side file while it solves and appends it at the end.
#pragma once

#include <cstdio>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "algebra/algebra.h"

namespace tarvel {

// ---- writing (RAD2)
void write_request_head(std::FILE* out, std::string_view title, double threshold);
// One record: "label:\n" the term count, then each term on a line;
// `lengths` as write_labelled takes them.
void write_request_record(const AlgebraContext& ctx, std::FILE* out, std::string_view label,
                          std::string_view expr, std::span<const std::uint16_t> lengths = {});
// ".END\n": the end of the first section.
void end_first_section(std::FILE* out);
// Copies the records gathered in `side` (open for reading) and ends the
// second section with ".END2\n".
void append_second_section(std::FILE* out, std::FILE* side);

// ---- reading (ZUZ3, DOD4)
struct RequestHead {
    std::string title;       // the title line, its newline kept
    float threshold = 0.0f;  // 0 when the line is missing or holds no number
};
RequestHead read_request_head(std::FILE* in);

struct RequestRecord {
    std::string label;               // without its ":"
    std::vector<std::string> terms;  // as many as the count promised and the file holds
    bool marker = false;             // the label is ".END" or ".END2": no count follows
    bool at_end = false;             // the file ended before a label
};
// The next record. With `markers`, ".END" and ".END2" are recognised as
// section ends; without, every word is taken as a label (the error stage
// reads the one record its request holds).
RequestRecord read_request_record(std::FILE* in, bool markers);
// The same with each term handed to `each` as it is read (it may change the
// string) and not kept: `terms` stays empty. A record of millions of terms
// is then read without a string for each. Once `each` returns false the
// record's other terms are passed over.
RequestRecord read_request_record(std::FILE* in, bool markers,
                                  const std::function<bool(std::string& term)>& each);

}  // namespace tarvel
