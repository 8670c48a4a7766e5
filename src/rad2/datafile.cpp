// The determinant records of the data file, and the head and the closing of
// the analysis request file.
#include <cerrno>
#include <cstdio>
#include <cstdlib>

#include "common/fatal.h"
#include "common/textio.h"
#include "rad2/rad2.h"

namespace tarvel {

namespace {

[[noreturn]] void malformed(const Rad2& r) {
    fail("\n\nMalformed determinant record in file: " + r.input_name + " (RAD2 : read_determinants)\n");
}

// Succeeds only when the whole word is a base-10 number that fits in a long. An empty word,
// trailing characters ("3x") or an out-of-range value (errno set by strtol) all fail.
bool parse_long(const std::string& word, long& value) {
    char* end = nullptr;
    errno = 0;
    value = std::strtol(word.c_str(), &end, 10);
    return !word.empty() && errno == 0 && end == word.c_str() + word.size();
}

}  // namespace

// Each record is three words: the index, the expression's length and the expression. Index k is
// stored in slot k+1, so -1 fills slot 0, the slot later written as the denominator, and n-1 fills
// slot n. End of file is accepted only between records, and a later record with the same index
// replaces the earlier one.
void read_determinants(Rad2& r) {
    std::fputs("\nReading Determinants...", stdout);
    std::fflush(stdout);
    std::string word, expr;
    while (read_text_word(r.input, word)) {
        long index = 0, length = 0;
        if (!parse_long(word, index) || index < -1 || index >= static_cast<long>(r.n)) malformed(r);
        if (!read_text_word(r.input, word)) {
            fail("\n\nUnexpected end of file: " + r.input_name + " (RAD2 : read_determinants)\n");
        }
        if (!parse_long(word, length) || length < 0) malformed(r);
        if (!read_text_word(r.input, expr))
            fail("\n\nUnexpected end of file: " + r.input_name + " (RAD2 : read_determinants)\n");
        // The stated length guards against a record cut short or run together.
        if (expr.size() != static_cast<size_t>(length)) malformed(r);
        r.result[static_cast<size_t>(index + 1)] = expr;
    }
    std::fputs("Done\n", stdout);
    if (r.request_pending() && r.result[0] && r.request)
        write_labelled(r.ctx, r.request, "Denominator", *r.result[0]);
}

void write_request_head(Rad2& r) {
    // The title goes on one line, then the threshold in %f form, so 0.05 is written as 0.050000.
    std::fprintf(r.request, "%s\n%f\n", r.title.c_str(), r.threshold);
}

void close_request(Rad2& r) {
    std::fputs(".END\n", r.request);
    // The side file was opened for writing, so it is reopened for reading; its lines then follow
    // ".END" and are closed by ".END2", and the file is removed.
    if (r.filter_request && r.side) {
        close_file(r.side, r.side_name);
        open_file(r.side, r.side_name, "r");
        std::string line;
        while (read_text_line(r.side, line)) std::fwrite(line.data(), 1, line.size(), r.request);
        std::fputs(".END2\n", r.request);
        std::fclose(r.side);
        r.side = nullptr;
        std::remove(r.side_name.c_str());
    }
    close_file(r.request, r.request_name);
}

}  // namespace tarvel
