// Expression strings and every operation on them: a signed sum of terms,
// each term a sign and factors joined by '*' ("+sCMU*GPI-GO"); "+0" is zero
// and "+1" unity. All algebra works on the text directly.
//
// The context names the running stage in messages and holds the forms a
// stage asks of products, reductions and printing; its defaults are the
// determinant stage's. Failures throw tarvel::Fatal with the exact text.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <span>
#include <string>
#include <string_view>
#include <utility>

#include "common/block_writer.h"
#include "common/fatal.h"
#include "common/stage_tag.h"

namespace tarvel {

// Longest product text multiply builds by default: a third of the run's
// memory budget (never below 256 MiB), so that a
// product too large to hold, reduce and sort ends with the stage's "m_check"
// message at once instead of filling the memory for minutes.
std::size_t default_expression_limit();

struct AlgebraContext {
    Stage stage = Stage::rad2;    // named in messages
    bool error_analysis = false;  // multiply drops products of two k-carrying terms
    std::size_t max_length = default_expression_limit();  // longest product text multiply builds

    // multiply(a, b) runs over the terms of a, each product written with a's
    // term first; otherwise over the terms of b, b's term first.
    bool left_operand_outer = false;
    // An outer term whose body starts with '1' gives a copy of the other
    // operand (negated for "-"), and a cancelled unit factor leaves the
    // expression as it is; otherwise such a term multiplies like any other.
    bool unit_term_copies = true;
    // reduce keeps "+0" and "-0" terms.
    bool keep_zero_terms = false;
    // The count of a repeated term printed in two columns ("%2zu*").
    bool pad_repeat_count = true;
    // print_expr puts a newline before and after the expression.
    bool newline_around_print = true;
    // multiply's length-limit message spells "Out of Memory." instead of the
    // out-of-memory message.
    bool capital_memory_in_limit = false;
    // The routine a term too long for reduce is reported under.
    std::string_view long_term_tag = "reduce,term";
};

// What multiply throws when a product would pass the context's max_length:
// the stage's "m_check" message, and a type of its own so that a caller that
// can refuse the work (the equation evaluator) tells it from other failures.
struct ProductTooLong : Fatal {
    using Fatal::Fatal;
};

// Longest term the term reader, the reduction and multiply accept.
inline constexpr std::size_t max_term_length = 4080;
// Two terms of one product must be shorter than this together.
inline constexpr std::size_t max_product_length = 8160;

// ---- scanning ----------------------------------------------------------
// Copies the term starting at pos (sign included) into out; returns the
// position of the next term's sign or expr.size() after the last term.
std::size_t getterm(const AlgebraContext&, std::string_view expr, std::size_t pos,
                    std::string& out);
// Copies the factor after pos (pos is the sign or a '*') into out; returns the
// position of the next '*' or term.size().
std::size_t getfactor(std::string_view term, std::size_t pos, std::string& out);
// End of the term that starts at pos: the first sign after pos (the term's
// own sign never ends it), or the end of the text. Eight bytes at a time:
// every pass over a result of millions of terms goes through here.
inline std::size_t term_end(std::string_view expr, std::size_t pos) {
    const char* p = expr.data();
    const std::size_t n = expr.size();
    std::size_t i = pos + 1;
    if constexpr (std::endian::native == std::endian::little) {
        constexpr std::uint64_t ones = 0x0101010101010101ULL, highs = 0x8080808080808080ULL;
        for (; i + 8 <= n; i += 8) {
            std::uint64_t w;
            std::memcpy(&w, p + i, 8);
            const std::uint64_t a = w ^ (ones * '+'), b = w ^ (ones * '-');
            // The lowest marked byte is always a true match.
            const std::uint64_t hit = (((a - ones) & ~a) | ((b - ones) & ~b)) & highs;
            if (hit) return i + static_cast<std::size_t>(std::countr_zero(hit) >> 3);
        }
    }
    for (; i < n; ++i)
        if (p[i] == '+' || p[i] == '-') return i;
    return n;
}
std::size_t count_char(std::string_view s, char c);
std::size_t count_terms(std::string_view expr);  // number of '+' plus '-'
// The term's power of the complex frequency: its number of lower-case s.
std::size_t s_power(std::string_view term);
// The term (or expression) holds a gain-bandwidth symbol k = 1/GBP.
bool has_k(std::string_view term);
void strip_char(std::string& s, char c);
// Exchanges every '+' and '-' from position `from` on.
void negate(std::string& expr, std::size_t from = 0);
bool is_zero(std::string_view expr);
bool not_unity(std::string_view term);

// ---- reduction and sums ------------------------------------------------
void sortterm(const AlgebraContext&, std::string& term);
int cmp_factor(std::string_view a, std::string_view b);  // < 0 when a is the greater
int cmp_body(std::string_view a, std::string_view b);    // same on bodies (from the 2nd byte)
int is_opposite(std::string_view key, std::string_view other);  // 0 when opposite terms
void reduce(const AlgebraContext&, std::string& expr);          // in place
// True when reduce would leave expr unchanged; one pass, nothing allocated.
bool is_canonical(const AlgebraContext&, std::string_view expr);
std::string add_expr(const AlgebraContext&, std::string_view a, std::string_view b);
std::string subtract(const AlgebraContext&, std::string_view a, std::string& b);  // b left negated

// ---- products ----------------------------------------------------------
// The signed product of two terms; a body starting with '1' is unity.
void term_product(std::string_view t, std::string_view u, std::string& out);
// Unreduced product, in the order the context's left_operand_outer gives,
// truncated in k under error_analysis. "+0" for a zero operand.
std::string multiply(const AlgebraContext&, std::string_view a, std::string_view b);

// ---- rational expressions ----------------------------------------------
// A null record stands for zero (except as the divisor of div_ration).
struct Rational {
    std::string num;
    std::string den;
};
// The denominators of a and b are reduced in place.
Rational add_ration(const AlgebraContext&, Rational* a, Rational* b);
// The four strings are reduced in place; no argument is left negated.
Rational mul_ration(const AlgebraContext&, Rational* a, Rational* b);
// "+1" over "+0" when b's numerator or a's denominator is zero; a null b is fatal.
Rational div_ration(const AlgebraContext&, Rational* a, Rational* b);

// ---- common-factor cancellation ----------------------------------------
inline constexpr std::size_t no_factor = std::string_view::npos;
// Position where f starts as a whole factor of term, or no_factor.
std::size_t findfactor(std::string_view term, std::string_view f);
// Removes one occurrence of f with its joining '*'; a body of just f becomes
// "1"; a term without f is left alone.
void remove_factor(std::string& term, std::string_view f);
void divide_factor(const AlgebraContext&, std::string& expr, std::string_view f);
// Divides f out of every term; false (expr unchanged) when some term lacks it.
bool divide_out(const AlgebraContext&, std::string_view f, std::string& expr);
// out receives the common factor product ("+GM*GO", "-1", or ""); expr keeps the cofactor.
void common_factor(const AlgebraContext&, std::string& expr, std::string& out);
// Cancels the factors two factor products share (and two minus signs).
void cancel_pair(std::string& x, std::string& y);
// Divides numerator and denominator by their common factors, in place; both
// come out reduced. `reduced`: both are canonical already, so a side that
// loses no factor is not checked again.
void cancel_common(const AlgebraContext&, std::string& num, std::string& den, bool reduced = false);

// A result's text that may still be the one its owner keeps (the solver's
// determinants, millions of terms): it is copied only when something
// changes it, and a shared text negated as a whole stands negated without a
// copy. view() is the text as stored: readers take negated() into account,
// or ask for text(), a copy as it stands.
class SharedText {
public:
    SharedText() = default;
    explicit SharedText(std::string text) : own_(std::move(text)) {}
    static SharedText borrow(const std::string& text) {
        SharedText t;
        t.shared_ = &text;
        return t;
    }
    std::string_view view() const { return shared_ ? std::string_view(*shared_) : own_; }
    bool negated() const { return negated_; }
    bool shared() const { return shared_ != nullptr; }
    bool shares(const std::string& text) const { return shared_ == &text; }
    std::string text() const;
    // Every sign flipped; a shared text only notes it.
    void negate_all();
    // The text to change, copied first when shared (negation applied); each
    // call counts as a change.
    std::string& edit();
    // A new text of its own, which counts as a change.
    void assign(std::string text) {
        shared_ = nullptr;
        negated_ = false;
        own_ = std::move(text);
        ++changes_;
    }
    // Changes through edit() so far: a reader that knows something of each
    // term (its value) knows it while this stays.
    std::uint64_t changes() const { return changes_; }

private:
    const std::string* shared_ = nullptr;
    std::string own_;
    bool negated_ = false;  // only while shared
    std::uint64_t changes_ = 0;
};

// cancel_common over texts that may be shared: a side the cancellation
// leaves alone (no common factor, or only a common sign) is neither copied
// nor edited.
void cancel_common(const AlgebraContext&, SharedText& num, SharedText& den, bool reduced = false);

// Whether common_factor would take nothing from expr but perhaps the common
// sign (`negative`: every term negative), found in one read-only pass that
// stops at the first term without the reference's factors. False also
// where that is not known without its stepwise path.
bool no_common_factor(std::string_view expr, bool& negative);

// ---- printing ----------------------------------------------------------
// Readable form, wrapped before column 72. Returns the printed width.
std::size_t print_expr(const AlgebraContext&, std::FILE* out, std::string_view expr);
// Prints term with repeat further copies; returns the new column.
std::size_t print_term(const AlgebraContext&, std::FILE* out, std::string_view term,
                       std::size_t repeat, std::size_t column);
std::size_t print_term(const AlgebraContext&, BlockWriter& out, std::string_view term,
                       std::size_t repeat, std::size_t column, bool negated = false);

// print_expr one term at a time: the terms given to add() are printed as
// print_expr prints the text they make up, so a caller prints a selection of
// a longer text's terms without joining them. The views must stay valid
// until the next add() or finish().
class TermPrinter {
public:
    // `negated`: each term is printed with its sign flipped.
    TermPrinter(const AlgebraContext& ctx, std::FILE* out, bool negated = false);
    void add(std::string_view term);
    // Ends the expression and hands the text to the stream; print_expr's return.
    std::size_t finish();

private:
    void flush_previous();
    const AlgebraContext& ctx_;
    BlockWriter out_;
    std::string_view previous_;
    std::size_t repeat_ = 0, column_ = 0, width_ = 0;
    bool negated_ = false;
};
// Term lengths handed over by the writer of `expr` fit it: there is one at
// least, none is empty, each term starts at a sign and the last ends at the
// text's end. (Two whole terms given as one would fit: only a writer's own
// lengths may be handed over.)
bool lengths_fit(std::string_view expr, std::span<const std::uint16_t> lengths);
// Stops with the term reader's message when the term at [pos, end) is
// longer than max_term_length.
void check_term_length(const AlgebraContext& ctx, std::string_view expr, std::size_t pos,
                       std::size_t end);
// "label:\n<n>\n" then one term per line. `lengths`, when given, is each
// term's length as the text's writer knew it: taken when lengths_fit, and
// the text is then not scanned for them.
void write_labelled(const AlgebraContext&, std::FILE* out, std::string_view label,
                    std::string_view expr, std::span<const std::uint16_t> lengths = {});

}  // namespace tarvel
