/*
 * Writes RAD2's data file through `r.data` and reads its determinant records back from `r.input`.
 * The line, token, value and record writers all do nothing when `r.data` is empty, so a run
 * without a data file can call them freely. Each record is flushed as soon as it is written, and a
 * failed flush discards the unfinished file. Reading checks each record's index, length and text,
 * then stores the text in `r.result` at index + 1, so slot 0 holds the circuit determinant.
 */
#include "rad2/data_file.h"

#include <cctype>
#include <cstdio>

#include "common/fatal.h"
#include "common/number_text.h"
#include "common/textio.h"
#include "report/request_file.h"

namespace tarvel::rad2 {

namespace {

// `fail` does not return, so callers need no path after a malformed record.
[[noreturn]] void malformed(const Rad2& r) {
    fail("\n\nMalformed determinant record in file: " + r.input_name +
         " (RAD2 : read_determinants)\n");
}

}  // namespace

void data_file_create(Rad2& r) {
    open_file(r.data, r.data_name, "w");
    // The indicator is 1 exactly when `ctx.error_analysis` is set.
    std::fprintf(r.data.get(), "%d\n", r.ctx.error_analysis ? 1 : 0);
}

// The user's file is appended to through a copy: until the run completes,
// the file itself stays as it was.
void data_file_append(Rad2& r) { open_file(r.data, r.data_name, "w", true); }

void data_copy_line(Rad2& r, std::string_view line) {
    // Bytes go out as given, with no newline added.
    if (r.data) std::fwrite(line.data(), 1, line.size(), r.data.get());
}

void data_copy_token(Rad2& r, std::string_view token) {
    data_copy_line(r, token);
    data_end_block(r);
}

void data_end_block(Rad2& r) { data_copy_line(r, "\n"); }

void data_value_count(Rad2& r, long count) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "%ld\n", count);
    data_copy_line(r, buf);
}

void data_value(Rad2& r, const std::string& name, const std::string& value_text) {
    if (r.data) std::fprintf(r.data.get(), "%s %s\n", name.c_str(), value_text.c_str());
}

void data_value(Rad2& r, const std::string& name, double value) {
    if (r.data) std::fprintf(r.data.get(), "%s %s\n", name.c_str(), value_text(value).c_str());
}

void data_record(Rad2& r, int k, const std::string& det) {
    if (!r.data) return;
    // The text goes out in one piece, not through the formatter.
    std::fprintf(r.data.get(), "%d %zu\n", k, det.size());
    std::fwrite(det.data(), 1, det.size(), r.data.get());
    std::fputc('\n', r.data.get());
    flush_data(r);
}

void flush_data(Rad2& r) {
    if (!r.data) return;
    // Success needs both a zero from fflush and no error flag; otherwise the unfinished file is
    // discarded before `cannot_open` reports the failure.
    if (std::fflush(r.data.get()) == 0 && !std::ferror(r.data.get())) return;
    r.data.discard();
    cannot_open(r.data_name, "RAD2", "open_file");
}

void close_data_file(Rad2& r) {
    if (!r.data) return;
    flush_data(r);
    close_file(r.data, r.data_name);
}

bool data_file_indicator(const Rad2& r, const std::string& first_line, std::string_view routine) {
    if (first_line.empty() || !std::isdigit(static_cast<unsigned char>(first_line[0])))
        fail("\n\nNot a data file: " + r.input_name + " (RAD2 : " + std::string(routine) + ")\n");
    // Any leading digit but '0' sets the indicator.
    return first_line[0] != '0';
}

void read_determinants(Rad2& r) {
    std::fputs("\nReading Determinants...", stdout);
    std::fflush(stdout);
    std::string word, expr;
    std::FILE* in = r.input.get();
    while (read_text_word(in, word)) {
        long index = 0, length = 0;
        // Valid indices run from -1 to n-1, which maps onto result slots 0 to n.
        if (!parse_integer_word(word, index) || index < -1 || index >= static_cast<long>(r.n))
            malformed(r);
        if (!read_text_word(in, word))
            fail("\n\nUnexpected end of file: " + r.input_name + " (RAD2 : read_determinants)\n");
        if (!parse_integer_word(word, length) || length < 0) malformed(r);
        if (!read_text_word(in, expr))
            fail("\n\nUnexpected end of file: " + r.input_name + " (RAD2 : read_determinants)\n");
        // The stated length guards against a record cut short or run together.
        if (expr.size() != static_cast<size_t>(length)) malformed(r);
        r.result[static_cast<size_t>(index + 1)] = expr;
    }
    std::fputs("Done\n", stdout);
    // The denominator is written only when a request is pending, slot 0 was filled and the request
    // file is open.
    if (r.request_pending() && r.result[0] && r.request)
        write_request_record(r.ctx, r.request.get(), "Denominator", *r.result[0]);
}

}  // namespace tarvel::rad2
