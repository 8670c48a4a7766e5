#include "common/textio.h"

#include <stdio.h>
#include <sys/stat.h>

#include <algorithm>
#include <bit>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "common/progress.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace tarvel {

namespace {

// The program never changes the locale, so isspace is the C locale's set;
// written out, a word of a request file with millions of terms costs no
// library call per character. The streams are the caller's alone, so the
// stream lock is not taken per character either.
bool is_space(int c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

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

// Bits set in x. std::popcount is a library call where the target has no
// instruction for it (the baseline x86-64 has none); this is a dozen.
inline long bits_set(std::uint64_t x) {
    x -= (x >> 1) & 0x5555555555555555ULL;
    x = (x & 0x3333333333333333ULL) + ((x >> 2) & 0x3333333333333333ULL);
    x = (x + (x >> 4)) & 0x0f0f0f0f0f0f0f0fULL;
    return static_cast<long>((x * 0x0101010101010101ULL) >> 56);
}

// Passes over words of p[i, n) without gathering them, until `left` of them
// have ended: returns the index of the space that ends the last one, with
// left 0, or n with left lowered by the words that ended before it.
// `in_word`: the byte before p[i] (in this block or the one before) is part
// of a word; it holds for p[n - 1] on return at n. A word ends at a space
// after a byte that is not one. A word at a time, each took a search for its
// end and a call; a filter request passes over millions of terms of a
// high-order function.
std::size_t pass_words(const char* p, std::size_t i, std::size_t n, long& left, bool& in_word) {
#if defined(__SSE2__)
    // Sixty-four bytes at a time: a bit per byte that is a space (' ' or
    // '\t' to '\r', that is c - 9 at most 4 unsigned); the spaces after a
    // byte that is not one are the ends.
    const __m128i blank = _mm_set1_epi8(' '), tab = _mm_set1_epi8('\t'), four = _mm_set1_epi8(4);
    for (; i + 64 <= n; i += 64) {
        std::uint64_t spaces = 0;
        for (int k = 0; k < 4; ++k) {
            const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i + 16 * k));
            const __m128i t = _mm_sub_epi8(v, tab);
            const __m128i space =
                _mm_or_si128(_mm_cmpeq_epi8(v, blank), _mm_cmpeq_epi8(_mm_min_epu8(t, four), t));
            spaces |= std::uint64_t{static_cast<std::uint16_t>(_mm_movemask_epi8(space))}
                      << (16 * k);
        }
        const std::uint64_t words = ~spaces;
        const std::uint64_t ends = spaces & ((words << 1) | (in_word ? 1 : 0));
        const long count = bits_set(ends);
        if (count >= left) {
            std::uint64_t e = ends;
            for (long k = 1; k < left; ++k) e &= e - 1;
            left = 0;
            in_word = false;
            return i + static_cast<std::size_t>(std::countr_zero(e));
        }
        left -= count;
        in_word = (words >> 63) != 0;
    }
#endif
    for (; i < n; ++i) {
        const bool space = is_space(static_cast<unsigned char>(p[i]));
        if (space && in_word && --left == 0) {
            in_word = false;
            return i;
        }
        in_word = !space;
    }
    return n;
}

// read_text_words a block at a time: the stream is then set just past the
// last word handed over, where read_text_word leaves it. False when the
// stream cannot be set back (a pipe): nothing is read then. `size` is the
// file's size for the progress, 0 when unknown.
bool read_words_in_blocks(std::FILE* in, long n, const std::function<bool(std::string&)>& each,
                          double size) {
    const long start = std::ftell(in);
    if (start < 0 || std::fseek(in, start, SEEK_SET) != 0) return false;
    // As large as what is left of the file, up to a megabyte: a short record
    // does not pay for a large block. A stream of unknown size (a memory
    // stream) gets 64 KiB: a megabyte for each of its short records made a
    // file of many records crawl.
    std::size_t length = std::size_t{1} << 16;
    if (size > 0)
        length = std::clamp<std::size_t>(
            static_cast<std::size_t>(std::max(size - static_cast<double>(start), 0.0)), 4096,
            std::size_t{1} << 20);
    const auto block = std::make_unique_for_overwrite<char[]>(length);
    std::string word;
    bool in_word = false;     // word holds the start of one the block cut
    long at = start;          // file offset of block[0]
    long after_last = start;  // just past the last word handed over
    long done = 0;
    bool wanted = true;  // each still takes words
    const auto hand_over = [&](long end) {
        after_last = end;
        if (wanted) wanted = each(word);
        if ((done & 0xffff) == 0xffff && size > 0) report_progress(static_cast<double>(end) / size);
        ++done;
    };
    while (done < n) {
        const std::size_t got = std::fread(block.get(), 1, length, in);
        if (got == 0) break;
        std::size_t i = 0;
        while (i < got && done < n) {
            if (!wanted) {
                // The rest are passed over: counted, not gathered. Where
                // the words run out first, the end of the file is where the
                // stream is left (below).
                long left = n - done;
                const std::size_t j = pass_words(block.get(), i, got, left, in_word);
                done = n - left;
                if (left == 0) after_last = at + static_cast<long>(j);
                if (size > 0) report_progress(static_cast<double>(at + static_cast<long>(j)) / size);
                i = j;
                break;
            }
            if (!in_word) {
                while (i < got && is_space(static_cast<unsigned char>(block[i]))) ++i;
                if (i == got) break;
                word.clear();
                in_word = true;
            }
            const std::size_t j = next_space(block.get(), i, got);
            if (wanted) word.append(block.get() + i, j - i);
            i = j;
            if (j == got) break;  // it may go on in the next block
            in_word = false;
            hand_over(at + static_cast<long>(j));
        }
        at += static_cast<long>(got);
    }
    if (in_word && done < n) hand_over(at);  // the end of the file ends a word
    // Fewer words than asked: a word reader would have gone through the
    // spaces after the last one, to the end.
    if (done < n) after_last = at;
    std::fseek(in, after_last, SEEK_SET);
    return true;
}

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

void read_text_words(std::FILE* in, long n, const std::function<bool(std::string& word)>& each) {
    if (n <= 0) return;
    // The share of the file read so far is the progress.
    struct stat st {};
    const double size =
        fstat(fileno(in), &st) == 0 && st.st_size > 0 ? static_cast<double>(st.st_size) : 0.0;
    if (read_words_in_blocks(in, n, each, size)) return;
    std::string word;
    bool wanted = true;
    for (long i = 0; i < n && read_text_word(in, word); ++i) {
        if (wanted) wanted = each(word);
        if ((i & 0xffff) == 0xffff && size > 0)
            report_progress(static_cast<double>(std::ftell(in)) / size);
    }
}

}  // namespace tarvel
