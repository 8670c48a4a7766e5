/*
 * Writes and reads the request file laid out in the header. The writers put out the head, the
 * records, the .END line, and then the side file's lines followed by .END2. The readers take the
 * title, pass over the line after it and read the threshold; then each record gives a label, a
 * count and that many words.
 */
#include "report/request_file.h"

#include "common/textio.h"

namespace tarvel {

namespace {

void put(std::FILE* out, std::string_view s) { std::fwrite(s.data(), 1, s.size(), out); }

}  // namespace

void write_request_head(std::FILE* out, std::string_view title, double threshold) {
    std::fprintf(out, "%s\n%f\n", std::string(title).c_str(), threshold);
}

void write_request_record(const AlgebraContext& ctx, std::FILE* out, std::string_view label,
                          std::string_view expr, std::span<const std::uint16_t> lengths) {
    write_labelled(ctx, out, label, expr, lengths);
}

void end_first_section(std::FILE* out) { std::fputs(".END\n", out); }

void append_second_section(std::FILE* out, std::FILE* side) {
    std::string line;
    while (read_text_line(side, line)) put(out, line);
    std::fputs(".END2\n", out);
}

RequestHead read_request_head(std::FILE* in) {
    RequestHead head;
    std::string line;
    read_text_line(in, head.title);
    // The line read here is discarded: it is the empty one that the title's own newline leaves.
    read_text_line(in, line);
    if (read_text_line(in, line)) std::sscanf(line.c_str(), "%f", &head.threshold);
    return head;
}

RequestRecord read_request_record(std::FILE* in, bool markers) {
    std::vector<std::string> terms;
    // Every term is copied into the vector and the callback returns true, so none is passed over.
    RequestRecord record = read_request_record(in, markers, [&](std::string& term) {
        terms.push_back(term);
        return true;
    });
    record.terms = std::move(terms);
    return record;
}

RequestRecord read_request_record(std::FILE* in, bool markers,
                                  const std::function<bool(std::string& term)>& each) {
    RequestRecord record;
    if (!read_text_word(in, record.label)) {
        record.at_end = true;
        if (markers) return record;
    }
    if (markers && (record.label == ".END" || record.label == ".END2")) {
        record.marker = true;
        return record;
    }
    // Everything from the last colon on is cut, so a:b: keeps a:b.
    if (auto colon = record.label.rfind(':'); colon != std::string::npos)
        record.label.resize(colon);
    long n = 0;
    // A missing or negative count reads as 0, so the record has no terms.
    if (std::fscanf(in, "%ld", &n) != 1 || n < 0) n = 0;
    // A record of millions of terms takes seconds: the reader shows its
    // progress.
    read_text_words(in, n, each);
    return record;
}

}  // namespace tarvel
