#include "common/textio.h"

#include <cctype>

namespace tarvel {

bool read_text_line(std::FILE* in, std::string& line) {
    line.clear();
    int c;
    while ((c = std::fgetc(in)) != EOF) {
        line += static_cast<char>(c);
        if (c == '\n') break;
    }
    return !line.empty();
}

bool read_text_word(std::FILE* in, std::string& word) {
    word.clear();
    int c;
    while ((c = std::fgetc(in)) != EOF && std::isspace(c)) {
    }
    while (c != EOF && !std::isspace(c)) {
        word += static_cast<char>(c);
        c = std::fgetc(in);
    }
    if (c != EOF) std::ungetc(c, in);
    return !word.empty();
}

}  // namespace tarvel
