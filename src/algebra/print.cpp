// The readable form of an expression (spaced signs, counts of repeated
// terms, lines wrapped before column 72) and the labelled form of the
// analysis request files (one term per line). Both stream over the terms
// through a block buffer: no term is copied out of the text.
#include <cstdint>
#include <cstring>
#include <new>

#include "algebra/algebra.h"
#include "algebra/detail.h"

namespace tarvel {

using namespace algebra_detail;

namespace {

constexpr std::size_t line_width = 72;

// The column after `term` and whether it starts a new line.
std::size_t advance(std::size_t column, std::size_t w, bool& wrap) {
    wrap = column + w > line_width;
    return wrap ? w : column + w;
}

}  // namespace

std::size_t print_term(const AlgebraContext& ctx, std::FILE* out, std::string_view term,
                       std::size_t repeat, std::size_t column) {
    BlockWriter w(out, 256);
    return print_term(ctx, w, term, repeat, column);
}

std::size_t print_term(const AlgebraContext& ctx, BlockWriter& out, std::string_view term,
                       std::size_t repeat, std::size_t column, bool negated) {
    if (term.empty()) return column;
    bool wrap = false;
    column = advance(column, term.size() + 5, wrap);  // the count is not included
    if (wrap) out.put('\n');
    out.put(' ');
    out.put(negated && is_sign(term[0]) ? static_cast<char>('+' + '-' - term[0]) : term[0]);
    out.put(' ');
    if (repeat > 0) out.format(ctx.pad_repeat_count ? "%2zu*" : "%zu*", repeat + 1);
    out.put(body_of(term));
    return column;
}

TermPrinter::TermPrinter(const AlgebraContext& ctx, std::FILE* out, bool negated)
    : ctx_(ctx), out_(out), negated_(negated) {
    if (ctx_.newline_around_print) out_.put('\n');
}

namespace {

// Neighbours in canonical order share a long start and differ near the
// end, and a repeat is rare: their last eight bytes tell most of them
// apart before a whole comparison.
bool same_term(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    if (a.size() >= 8) {
        std::uint64_t x, y;
        std::memcpy(&x, a.data() + a.size() - 8, 8);
        std::memcpy(&y, b.data() + b.size() - 8, 8);
        if (x != y) return false;
    }
    return a == b;
}

}  // namespace

void TermPrinter::add(std::string_view term) {
    if (same_term(term, previous_)) {
        ++repeat_;
        return;
    }
    flush_previous();
    previous_ = term;
    repeat_ = 0;
}

void TermPrinter::flush_previous() {
    column_ = print_term(ctx_, out_, previous_, repeat_, column_, negated_);
    if (!previous_.empty()) width_ += previous_.size() + 2;
}

std::size_t TermPrinter::finish() {
    flush_previous();
    previous_ = {};
    if (ctx_.newline_around_print) out_.put('\n');
    out_.flush();
    return width_;
}

std::size_t print_expr(const AlgebraContext& ctx, std::FILE* out, std::string_view expr) {
    return mem_guard(ctx, "mem_check", [&] {
        // As many terms as signs: a first term without a sign is printed and
        // the last one is not, as reading them one by one gives.
        const std::size_t n = count_terms(expr);
        TermPrinter printer(ctx, out);
        std::size_t pos = 0;
        for (std::size_t i = 0; i < n && pos < expr.size(); ++i) {
            const std::size_t end = term_end(expr, pos);
            check_term_length(ctx, expr, pos, end);
            printer.add(expr.substr(pos, end - pos));
            pos = end;
        }
        return printer.finish();
    });
}

void check_term_length(const AlgebraContext& ctx, std::string_view expr, std::size_t pos,
                       std::size_t end) {
    if (end - pos > max_term_length) {
        std::string unused;
        getterm(ctx, expr, pos, unused);
    }
}

bool lengths_fit(std::string_view expr, std::span<const std::uint16_t> lengths) {
    if (lengths.empty()) return false;
    std::size_t pos = 0;
    for (const std::uint16_t len : lengths) {
        if (len == 0 || len > expr.size() - pos || (expr[pos] != '+' && expr[pos] != '-'))
            return false;
        pos += len;
    }
    return pos == expr.size();
}

void write_labelled(const AlgebraContext& ctx, std::FILE* out, std::string_view label,
                    std::string_view expr, std::span<const std::uint16_t> lengths) {
    mem_guard(ctx, "mem_check", [&] {
        if (lengths_fit(expr, lengths)) {
            BlockWriter w(out);
            w.put(label);
            w.format(":\n%zu\n", lengths.size());
            std::size_t pos = 0;
            for (const std::uint16_t len : lengths) {
                check_term_length(ctx, expr, pos, pos + len);
                w.put(expr.substr(pos, len));
                w.put('\n');
                pos += len;
            }
            return;
        }
        const std::size_t n = count_terms(expr);
        BlockWriter w(out);
        w.put(label);
        w.format(":\n%zu\n", n);
        std::size_t pos = 0;
        for (std::size_t i = 0; i < n && pos < expr.size(); ++i) {
            const std::size_t end = term_end(expr, pos);
            check_term_length(ctx, expr, pos, end);
            w.put(expr.substr(pos, end - pos));
            w.put('\n');
            pos = end;
        }
    });
}

}  // namespace tarvel
