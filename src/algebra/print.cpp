// The readable form of an expression: spaced signs, counts of repeated
// terms, lines wrapped before column 72.
#include "algebra/algebra.h"
#include "algebra/detail.h"

namespace tarvel {

using namespace algebra_detail;

namespace {

constexpr std::size_t line_width = 72;

void put(std::FILE* out, std::string_view s) { std::fwrite(s.data(), 1, s.size(), out); }

}  // namespace

std::size_t print_term(const AlgebraContext& ctx, std::FILE* out, std::string_view term,
                       std::size_t repeat, std::size_t column) {
    if (term.empty()) return column;
    const std::size_t w = term.size() + 5;  // the count is not included
    if (column + w > line_width) {
        std::fputc('\n', out);
        column = w;
    } else {
        column += w;
    }
    std::fprintf(out, " %c ", term[0]);
    if (repeat > 0) std::fprintf(out, filter_variant(ctx) ? "%zu*" : "%2zu*", repeat + 1);
    put(out, body_of(term));
    return column;
}

std::size_t print_expr(const AlgebraContext& ctx, std::FILE* out, std::string_view expr) {
    const bool variant = filter_variant(ctx);
    const std::size_t n = count_terms(expr);
    std::string previous, term;
    std::size_t repeat = 0, column = 0, width = 0;
    if (!variant) std::fputc('\n', out);
    auto flush = [&] {
        column = print_term(ctx, out, previous, repeat, column);
        if (!previous.empty()) width += previous.size() + 2;
    };
    std::size_t pos = 0;
    for (std::size_t i = 0; i < n; ++i) {
        pos = getterm(ctx, expr, pos, term);
        if (term == previous) {
            ++repeat;
        } else {
            flush();
            previous.swap(term);
            repeat = 0;
        }
    }
    flush();
    if (!variant) std::fputc('\n', out);
    return variant ? width : std::size_t{0};
}

}  // namespace tarvel
