// Line and word readers of any length for the stages' text files.
#pragma once

#include <cstdio>
#include <functional>
#include <string>

namespace tarvel {

// One line, its newline kept; false at the end of the file.
bool read_text_line(std::FILE* in, std::string& line);

// One whitespace-delimited word of any length, as "%s" reads it; false at
// the end of the file.
bool read_text_word(std::FILE* in, std::string& word);

// Up to n words, each handed to `each` (which may change the string), as n
// calls of read_text_word would give them and leaving the stream where they
// would: read a block at a time where the stream can be set back (a request
// record's millions of terms took a fifth of a filter run a character at a
// time), else word by word. Shows the share of the file read as progress.
// Once `each` returns false the rest of the n words are passed over, not
// gathered.
void read_text_words(std::FILE* in, long n, const std::function<bool(std::string& word)>& each);

// A whole word that is a decimal integer with an optional sign: strtol alone
// would take "12x" as 12 and an empty word as 0, and a count or index read
// that way would pass a damaged file as a valid one.
bool parse_integer_word(const std::string& word, long& value);

}  // namespace tarvel
