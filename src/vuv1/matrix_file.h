// The matrix file (.mtx): VUV1 writes it, RAD2 reads it. One entry per line,
// "0" for a zero entry, a term list such as "+sC1-G2" otherwise:
//
//   [*Ignore nodes N and higher if present. ...]   when internal indices remain
//   title line
//   (blank) MATRIX SIZE = m x m (blank)
//   m source entries, one per row, then a blank line
//   m columns of m entries each (row order), each followed by a blank line
//   m variable names, "V<index>" padded to two places
//   count of symbols, then "name value" lines (value_text: the fewest digits
//   that read back exactly) and "name NV" lines
//   [NODES count, then "number name" lines]          named nodes (deck.h)
#pragma once

#include <string>
#include <string_view>

#include "vuv1/vuv1.h"

namespace tarvel::vuv1 {

// Enters symbol `name` (without sign) with the line's value, or as one
// without value; `reciprocal` stores 1/value (a resistor's conductance).
void record_value(Vuv1& run, const std::string& name, std::string_view rest, bool reciprocal);
// Enters every symbol of an entry that has no value yet as one without.
void collect_symbols(Vuv1& run, std::string_view entry);

// Kirchhoff check, the size check against run.limits, then the matrix file
// text to `put` in pieces.
void senddata(Vuv1& run, const Sink& put);

}  // namespace tarvel::vuv1
