// What the filter and error reports share beyond their formulas: the value
// of an expression from the value table, and the last step of both stages,
// copying the finished report over the request file it answers.
#pragma once

#include <string>
#include <string_view>

#include "algebra/algebra.h"
#include "common/output_file.h"
#include "common/stage_tag.h"
#include "common/values.h"

namespace tarvel {

// The algebra as the filter and error reports form and print it: products
// over the left operand's terms with no unit copy, zero terms kept through
// reduce, repeat counts unpadded, expressions printed inline, and the length
// limit reported as "Out of Memory.". `stage` is named in messages.
AlgebraContext report_algebra(Stage stage);

// Copies the report file over the request file (through a temporary that
// replaces it when whole); failures name `tag` ("copy" in the filter stage,
// "open_file" in the error stage).
void copy(const std::string& from, const std::string& to, Stage stage, std::string_view tag);

// Where the request is read: the temporary RAD2 handed on, else the file
// of that name itself.
inline const std::string& request_path(const OutputFile& staged, const std::string& name) {
    return staged.path().empty() ? name : staged.path();
}

// Numeric value of an expression string: the signed sum of its terms' values
// (0 for a zero string); missing values are asked for and added to the table
// as the stage's options say.
double value_of(std::string_view x, ValueTable& table, const ValueOptions& options);

}  // namespace tarvel
