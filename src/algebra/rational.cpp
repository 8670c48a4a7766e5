// Quotients of expression strings. Equal (or opposite) numerators and
// denominators are cancelled by comparing canonical text before anything is
// multiplied out.
#include "algebra/algebra.h"
#include "algebra/detail.h"

namespace tarvel {

using namespace algebra_detail;

namespace {

Rational zero_ration() { return {"+0", "+1"}; }

std::string negated(std::string_view x) {
    std::string s(x);
    negate(s);
    return s;
}

}  // namespace

// A null operand counts as zero. Both denominators are reduced in place, so equal canonical text
// shows a shared denominator, as in x/d + y/d = (x+y)/d, with nothing multiplied.
Rational add_ration(const AlgebraContext& ctx, Rational* a, Rational* b) {
    if (!a && !b) return zero_ration();
    if (!a) return *b;
    if (!b) return *a;
    reduce(ctx, a->den);
    reduce(ctx, b->den);
    if (a->den == b->den) return {add_expr(ctx, a->num, b->num), a->den};
    Rational r;
    // Otherwise the sum is cross-multiplied: a.den*b.num + a.num*b.den over a.den*b.den.
    r.den = multiply(ctx, a->den, b->den);
    std::string left = multiply(ctx, a->den, b->num);
    std::string right = multiply(ctx, a->num, b->den);
    r.num = add_expr(ctx, left, right);
    return r;
}

// All four parts are reduced in place first, so the text comparisons below find equal or opposite
// factors before anything is multiplied out.
Rational mul_ration(const AlgebraContext& ctx, Rational* a, Rational* b) {
    if (!a || !b) return zero_ration();
    reduce(ctx, a->num);
    reduce(ctx, a->den);
    reduce(ctx, b->num);
    reduce(ctx, b->den);
    const std::string& an = a->num;
    const std::string& ad = a->den;
    const std::string& bn = b->num;
    const std::string& bd = b->den;
    // a's numerator cancels b's denominator and leaves bn/ad; when ad also equals bn, only +1 is
    // left.
    if (an == bd) {
        if (ad == bn) return {"+1", "+1"};
        if (equals_negated(ad, bn)) return {"-1", "+1"};
        return {bn, ad};
    }
    // The cancelled pair is opposite, so one sign moves into the result.
    if (equals_negated(an, bd)) {
        if (ad == bn) return {"-1", "+1"};
        if (equals_negated(ad, bn)) return {"+1", "+1"};
        return {negated(bn), ad};
    }
    if (ad == bn) return {an, bd};
    if (equals_negated(ad, bn)) return {negated(an), bd};
    return {multiply(ctx, an, bn), multiply(ctx, ad, bd)};
}

// Division multiplies by b inverted: b's parts are exchanged in place, and SwapBack's destructor
// exchanges them back however mul_ration returns.
Rational div_ration(const AlgebraContext& ctx, Rational* a, Rational* b) {
    if (!b) fail("\n\nDivide by zero. (" + std::string(stage_name(ctx.stage)) + " : div_ration)\n");
    if (!a) return zero_ration();
    if (is_zero(b->num) || is_zero(a->den)) return {"+1", "+0"};
    if (a == b) {
        // Exchanging b in place would exchange a as well.
        Rational copy = *b;
        Rational q = div_ration(ctx, a, &copy);
        return q;
    }
    b->num.swap(b->den);
    struct SwapBack {
        Rational* r;
        ~SwapBack() { r->num.swap(r->den); }
    } restore{b};
    return mul_ration(ctx, a, b);
}

}  // namespace tarvel
