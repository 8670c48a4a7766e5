// Console conventions shared by every stage: line input, the file-name
// prompts with their extension rules, and the yes/no question.
//
// All input comes from console_input() (stdin unless a test swaps it). A
// prompt that meets the end of input throws the stage's "End of input"
// fatal error: no prompt ever loops on a closed console.
#pragma once

#include <cstdio>
#include <functional>
#include <string>
#include <string_view>

namespace tarvel {

FILE* console_input();
void set_console_input(FILE* in);  // tests feed answers through fmemopen

// Reads one line without its newline (a trailing "\r" is dropped too).
// Returns false only when the input ended before any character.
bool read_console_line(std::string& line);

// Flushes stdout, reads one answer; end of input is fatal for `stage`,
// reported under the routine tag `tag`.
std::string ask_line(std::string_view stage, std::string_view tag);

// Position of the separator that ends the directory part ("/" or "\"), or npos.
size_t last_separator(std::string_view name);

// A name has an extension when a "." follows its last directory separator
// and the character after that dot is not a separator.
bool has_extension(std::string_view name);

// The answer as typed when it has an extension, else answer + ext.
std::string complete_name(std::string_view answer, std::string_view ext);

// Everything before the last "." of the file part; the whole name when the
// file part has no dot (a dot inside a directory name never counts).
std::string strip_extension(std::string_view name);

// Input-file prompt: prints `prompt` (for example "\n\nINPUT FILE NAME [.cir] : ")
// until the answer holds no "?" (each one shows the help on file names), removes every
// space when `remove_spaces`, and completes the name with `ext`.
std::string input_file_prompt(std::string_view prompt, std::string_view ext, bool remove_spaces,
                              std::string_view stage, std::string_view tag);

// Why a name may not be given to an output (printed as it is), or empty.
using NameRefusal = std::function<std::string(const std::string& name)>;

// Output-file prompt with a proposal: `format` holds one "%s" for the
// proposal. An answer starting with "?" shows the help on file names; answers whose
// first character is neither letter nor digit are asked again; an empty
// answer keeps the proposal, any other is taken verbatim. A name `refuse`
// gives a reason for is refused with it and the question asked again.
std::string output_file_prompt(const char* format, const std::string& proposal,
                               std::string_view stage, std::string_view tag,
                               const NameRefusal& refuse = {});

// Prints "%s? (y/n) : " with `question` until the first non-blank character
// of an answer is y or n (either case); "?" shows the help section `help`
// (a heading of common/help.h).
bool yes_no(const std::string& question, std::string_view help, std::string_view stage,
            std::string_view tag);

}  // namespace tarvel
