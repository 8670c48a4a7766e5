#include "report/request_file.h"

#include <sys/stat.h>

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>
#include <memory>

#include "common/progress.h"
#include "common/textio.h"

namespace tarvel {

namespace {

void put(std::FILE* out, std::string_view s) { std::fwrite(s.data(), 1, s.size(), out); }

// As read_text_word divides a stream into words.
bool is_space(unsigned char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

// The first space at or after i in p[0, n), or n. Spaces are bytes below
// 0x21: eight bytes at a time, the lowest byte flagged by the test for a
// byte below 0x21 is one, and only such a byte is looked at closely.
std::size_t next_space(const char* p, std::size_t i, std::size_t n) {
    if constexpr (std::endian::native == std::endian::little) {
        constexpr std::uint64_t ones = 0x0101010101010101ULL, highs = 0x8080808080808080ULL;
        while (i + 8 <= n) {
            std::uint64_t w;
            std::memcpy(&w, p + i, 8);
            const std::uint64_t low = (w - ones * 0x21) & ~w & highs;
            if (!low) {
                i += 8;
                continue;
            }
            const std::size_t at = i + static_cast<std::size_t>(std::countr_zero(low) >> 3);
            if (is_space(static_cast<unsigned char>(p[at]))) return at;
            i = at + 1;  // a control byte that is not a space: part of the word
        }
    }
    while (i < n && !is_space(static_cast<unsigned char>(p[i]))) ++i;
    return i;
}

// Up to n words of `in`, each handed to `each`, as n calls of read_text_word
// would give them, read a block at a time instead of a character at a time
// (a record's millions of terms took a fifth of a filter run that way).
// The stream is then set just past the last word handed over, where
// read_text_word leaves it. False when the stream cannot be set back (a
// pipe): nothing is read then. `size` is the file's size for the progress.
bool read_words_in_blocks(std::FILE* in, long n, const std::function<void(std::string&)>& each,
                          double size) {
    const long start = std::ftell(in);
    if (start < 0 || std::fseek(in, start, SEEK_SET) != 0) return false;
    // As large as what is left of the file, up to a megabyte: a short record
    // does not pay for a large block.
    std::size_t length = std::size_t{1} << 20;
    if (size > 0)
        length = std::clamp<std::size_t>(
            static_cast<std::size_t>(std::max(size - static_cast<double>(start), 0.0)), 4096,
            length);
    const auto block = std::make_unique_for_overwrite<char[]>(length);
    std::string word;
    bool in_word = false;     // word holds the start of one the block cut
    long at = start;          // file offset of block[0]
    long after_last = start;  // just past the last word handed over
    long done = 0;
    const auto hand_over = [&](long end) {
        after_last = end;
        each(word);
        if ((done & 0xffff) == 0xffff && size > 0) report_progress(static_cast<double>(end) / size);
        ++done;
    };
    while (done < n) {
        const std::size_t got = std::fread(block.get(), 1, length, in);
        if (got == 0) break;
        std::size_t i = 0;
        while (i < got && done < n) {
            if (!in_word) {
                while (i < got && is_space(static_cast<unsigned char>(block[i]))) ++i;
                if (i == got) break;
                word.clear();
                in_word = true;
            }
            const std::size_t j = next_space(block.get(), i, got);
            word.append(block.get() + i, j - i);
            i = j;
            if (j == got) break;  // it may go on in the next block
            in_word = false;
            hand_over(at + static_cast<long>(j));
        }
        at += static_cast<long>(got);
    }
    if (in_word && done < n) hand_over(at);  // the end of the file ends a word
    std::fseek(in, after_last, SEEK_SET);
    return true;
}

}  // namespace

void write_request_head(std::FILE* out, std::string_view title, double threshold) {
    std::fprintf(out, "%s\n%f\n", std::string(title).c_str(), threshold);
}

void write_request_record(const AlgebraContext& ctx, std::FILE* out, std::string_view label,
                          std::string_view expr) {
    write_labelled(ctx, out, label, expr);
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
    read_text_line(in, line);
    if (read_text_line(in, line)) std::sscanf(line.c_str(), "%f", &head.threshold);
    return head;
}

RequestRecord read_request_record(std::FILE* in, bool markers) {
    std::vector<std::string> terms;
    RequestRecord record =
        read_request_record(in, markers, [&](std::string& term) { terms.push_back(term); });
    record.terms = std::move(terms);
    return record;
}

RequestRecord read_request_record(std::FILE* in, bool markers,
                                  const std::function<void(std::string& term)>& each) {
    RequestRecord record;
    if (!read_text_word(in, record.label)) {
        record.at_end = true;
        if (markers) return record;
    }
    if (markers && (record.label == ".END" || record.label == ".END2")) {
        record.marker = true;
        return record;
    }
    if (auto colon = record.label.rfind(':'); colon != std::string::npos)
        record.label.resize(colon);
    long n = 0;
    if (std::fscanf(in, "%ld", &n) != 1 || n < 0) n = 0;
    // A record of millions of terms takes seconds: its share of the file
    // read so far is the progress.
    struct stat st {};
    const double size =
        fstat(fileno(in), &st) == 0 && st.st_size > 0 ? static_cast<double>(st.st_size) : 0.0;
    if (n > 0 && read_words_in_blocks(in, n, each, size)) return record;
    std::string term;
    for (long i = 0; i < n && read_text_word(in, term); ++i) {
        each(term);
        if ((i & 0xffff) == 0xffff && size > 0)
            report_progress(static_cast<double>(std::ftell(in)) / size);
    }
    return record;
}

}  // namespace tarvel
