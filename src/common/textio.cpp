#include "common/textio.h"

#include <stdio.h>

#include <cerrno>
#include <cstdlib>

namespace tarvel {

namespace {

// The program never changes the locale, so isspace is the C locale's set;
// written out, a word of a request file with millions of terms costs no
// library call per character. The streams are the caller's alone, so the
// stream lock is not taken per character either.
bool is_space(int c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

}  // namespace

bool read_text_line(std::FILE* in, std::string& line) {
    line.clear();
    int c;
    while ((c = getc_unlocked(in)) != EOF) {
        line += static_cast<char>(c);
        if (c == '\n') break;
    }
    return !line.empty();
}

bool read_text_word(std::FILE* in, std::string& word) {
    word.clear();
    int c;
    while ((c = getc_unlocked(in)) != EOF && is_space(c)) {}
    // Gathered in blocks: a request file holds millions of words.
    char block[256];
    std::size_t n = 0;
    while (c != EOF && !is_space(c)) {
        block[n++] = static_cast<char>(c);
        if (n == sizeof block) {
            word.append(block, n);
            n = 0;
        }
        c = getc_unlocked(in);
    }
    word.append(block, n);
    if (c != EOF) std::ungetc(c, in);
    return !word.empty();
}

bool parse_integer_word(const std::string& word, long& value) {
    if (word.empty()) return false;
    char* end = nullptr;
    errno = 0;
    value = std::strtol(word.c_str(), &end, 10);
    return errno == 0 && end == word.c_str() + word.size();
}

}  // namespace tarvel
