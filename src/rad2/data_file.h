// The data file (.dat): RAD2's record of one analysis. A normal or System
// Mode run writes it; Data File Mode reads it back instead of a matrix file
// and appends the determinants it forms, so none is expanded twice.
//
//   indicator "\n"        1 when the circuit has op amps with a finite GBP, else 0
//   the matrix section    the matrix file's (load.h) as read: title lines and
//                         size line whole, then each token on a line of its
//                         own, an empty line after the sources and after
//                         each column of Y
//   count "\n"            then "name value\n" per value ("NV": not given, asked
//                         for in a numeric run and written with its answer)
//   node names            "NODES " count "\n" then "number name\n" per node,
//                         when the matrix file has them
//   records               k " " length "\n" expression "\n"; k = -1 for the
//                         circuit determinant, else the numerator of unknown
//                         k (0-based); length is the expression's byte count
//
// This module is the only one that writes or reads the file.
#pragma once

#include <string>
#include <string_view>

#include "rad2/rad2.h"

namespace tarvel::rad2 {

// ---- writing
// Creates the data file of a normal or System Mode run with its indicator.
void data_file_create(Rad2& r);
// Opens the data file of Data File Mode for its new records: a copy of it,
// which replaces it when the run completes.
void data_file_append(Rad2& r);
// The matrix section: a line as read (newline kept), a token on its own
// line, and the empty line that ends the sources and each column.
void data_copy_line(Rad2& r, std::string_view line);
void data_copy_token(Rad2& r, std::string_view token);
void data_end_block(Rad2& r);
// The value section.
void data_value_count(Rad2& r, long count);
void data_value(Rad2& r, const std::string& name, const std::string& value_text);
void data_value(Rad2& r, const std::string& name, double value);
// One determinant record, pushed to disk at once.
void data_record(Rad2& r, int k, const std::string& det);
// Pushes what the file holds so far to disk, so that a full disk stops the
// run at the record it meets it, not at the end; the unfinished file is then
// dropped (the file of an earlier run stays as it was).
void flush_data(Rad2& r);
// Flushes and closes the file; a failed write stops the stage.
void close_data_file(Rad2& r);

// ---- reading (Data File Mode)
// The indicator of a data file's first line: any digit but 0 sets it; a
// line that starts with no digit is no data file (fatal, tagged `routine`).
bool data_file_indicator(const Rad2& r, const std::string& first_line, std::string_view routine);
// The determinant records after the matrix section fill the result slots;
// the circuit determinant goes on to a pending request.
void read_determinants(Rad2& r);

}  // namespace tarvel::rad2
