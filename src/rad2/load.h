// Reading the matrix file (.mtx) that VUV1 writes, or the matrix section of
// a data file, into the system Y*V = I of the run state.
//
//   "*" lines          the first is the comment (shown with the results);
//                      further ones are skipped
//   title line         the first line not starting with "*"
//   size line          the first line holding a letter or a digit; its first
//                      run of digits is n ("MATRIX SIZE = 3 x 3")
//   n source entries   I, one word each
//   n x n entries      Y column by column, one word each
//   n unknowns         V1 .. Vn as named in the netlist
//   count              optional; then count pairs "name value", the value a
//                      number or NV (asked for in a numeric run)
//   "NODES" count      optional, after the values; then count pairs
//                      "number name" naming nodes of the netlist
//
// Words are separated by any white space; VUV1 puts each on a line of its
// own with an empty line after the sources and after each column. Entries
// are expression strings; the reader reduces each Y entry and gives every
// word its sign.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "rad2/rad2.h"

namespace tarvel::rad2 {

// Loads the matrix from r.input, copying it into the data file (data_file.h)
// as it goes; returns n.
size_t getdata(Rad2& r);
void alloc_matrix(Rad2& r, size_t n);
// Removes blanks, gives the entry a leading sign, upper-cases every letter but
// k and an s right after a sign.
void normalize_entry(std::string& entry);
// No letter and no digit.
bool blank_line(std::string_view line);

}  // namespace tarvel::rad2
