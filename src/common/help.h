// The help text (the file "helpfile"): a prompt shows the section for its
// question, paged a screenful at a time when a person is watching.
#pragma once

#include <string>
#include <string_view>

namespace tarvel {

// The headings of helpfile's sections, one for each kind of question.
namespace help {
inline constexpr std::string_view input_file = "INPUT FILE NAME";     // .cir, .mtx, .dat
inline constexpr std::string_view output_file = "OUTPUT FILE NAMES";  // .det, .fun, .err
inline constexpr std::string_view sorting = "SORTING BY A VARIABLE";  // question and variable
inline constexpr std::string_view numeric = "NUMERICAL EVALUATION";   // question, values, GBP
inline constexpr std::string_view threshold = "THRESHOLD";            // question and factor
inline constexpr std::string_view filter = "FILTER FUNCTIONS";        // the filter question
inline constexpr std::string_view equations = "EQUATIONS";            // questions and equations
}  // namespace help

// A heading starts with a capital in the first column and holds no
// lowercase letter before a bracket ("THE NETLIST (.cir)").
// Returns the lines of `text` from the line that begins with `heading` up to
// the next heading; the whole text when `heading` is empty or not found (an
// older helpfile still helps).
std::string help_section(std::string_view text, std::string_view heading);

// Shows the help an answer asked for: the section `heading`, or the whole
// text when the answer begins with "??". The text is "helpfile" of the
// current directory, else the one installed beside the program.
void show_help(std::string_view answer, std::string_view heading);

// For prompts whose answers are values or names: when the first non-blank
// character of `answer` is "?", shows the help it asks for and returns true
// (the caller asks again); false for any other answer.
bool offer_help(std::string_view answer, std::string_view heading);

}  // namespace tarvel
