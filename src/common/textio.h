// Line and word readers of any length for the stages' text files.
#pragma once

#include <cstdio>
#include <string>

namespace tarvel {

// One line, its newline kept; false at the end of the file.
bool read_text_line(std::FILE* in, std::string& line);

// One whitespace-delimited word of any length, as "%s" reads it; false at
// the end of the file.
bool read_text_word(std::FILE* in, std::string& word);

}  // namespace tarvel
