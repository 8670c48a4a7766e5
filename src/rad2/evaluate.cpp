/*
 * Turns a typed equation into a rational expression by recursion over its text. evaluate_equation
 * first rejects a syntax error, and in compute mode it forms the circuit determinant; it then
 * hands the text to eval_text. eval_text splits one level with parse_equation, evaluates each part
 * the same way and combines the parts with add_ration, mul_ration or div_ration. eval_leaf
 * resolves what no longer splits: node-voltage forms, unknowns, whole numbers and symbols. One
 * EvalState is shared throughout; it keeps the first message, a too-long flag that cuts the rest
 * short, and whether the result is one unknown alone, which lone_unknown reads from a validate
 * run.
 */
#include "rad2/evaluate.h"

#include <algorithm>
#include <cctype>
#include <cstdio>

#include "common/progress.h"
#include "rad2/equation.h"

namespace tarvel::rad2 {

namespace {

// A whole number becomes a sum of unit terms; numbers beyond this are refused
// rather than spelled out in millions of terms.
constexpr size_t max_whole_number = 32767;

std::optional<Rational> eval_text(const std::string& text, EvalMode mode, EvalState& state);

// Matches any V followed only by digits, and V alone as well, since all_of over an empty tail is
// true; such a name is then looked up among the unknowns.
bool is_unknown_name(const std::string& part) {
    return !part.empty() && part[0] == 'V' && std::all_of(part.begin() + 1, part.end(), [](char c) {
        return std::isdigit(static_cast<unsigned char>(c));
    });
}

// V(OUT) and V(OUT,IN) with the nodes' numbers: V(5), V(5,6). A difference
// to ground by its name is the node voltage itself. An operand that is
// neither a number nor a node's name goes to `unknown`: it would otherwise
// be read as a symbol.
std::string numbered_nodes(const std::string& part,
                           const std::map<std::string, std::string>& numbers,
                           std::string& unknown) {
    // Leaves the text unchanged unless it has the form V( ... ) and a node table exists. With OUT
    // numbered 5 and IN numbered 6, V(OUT,IN) becomes V(5,6) and V(OUT,GND) becomes V(5). Only the
    // first non-numeric operand missing from the table is kept in `unknown`.
    if (numbers.empty() || part.size() < 3 || part[0] != 'V' || part[1] != '(' ||
        part.back() != ')')
        return part;
    std::string inside = part.substr(2, part.size() - 3);
    std::vector<std::string> operands;
    for (size_t start = 0;;) {
        const size_t comma = inside.find(',', start);
        operands.push_back(inside.substr(start, comma - start));
        if (comma == std::string::npos) break;
        start = comma + 1;
    }
    if (operands.size() == 2 && operands[1] == "GND") operands.pop_back();
    std::string out = "V(";
    for (size_t i = 0; i < operands.size(); ++i) {
        auto it = numbers.find(operands[i]);
        const bool numbered = operands[i].find_first_not_of("0123456789") == std::string::npos;
        if (it == numbers.end() && !numbered && unknown.empty()) unknown = operands[i];
        out += (i ? "," : "") + (it == numbers.end() ? operands[i] : it->second);
    }
    return out + ")";
}

// Why a leaf with brackets or signs is no node-voltage difference, where
// that is plain from the text; empty otherwise.
std::string leaf_reason(const std::string& typed) {
    // "2.5" gives the decimal message, and unequal counts of any bracket kind give the bracket
    // message. Anything else leaves the caller's message empty.
    if (typed.find('.') != std::string::npos &&
        typed.find_first_not_of("0123456789.") == std::string::npos)
        return typed + " is a decimal number: equations take whole numbers and their ratios (5/2)";
    auto count = [&](char c) { return std::count(typed.begin(), typed.end(), c); };
    if (count('(') != count(')') || count('[') != count(']') || count('{') != count('}'))
        return typed + ": a bracket closes that was not opened";
    return {};
}

std::optional<Rational> eval_leaf(std::string part, EvalMode mode, EvalState& state) {
    bool minus = false;
    // Parts keep the operator that preceded them, but the node applies that operation. Only a
    // minus matters here, and it is applied to the result at the end.
    if (!part.empty() && (part[0] == '+' || part[0] == '-' || part[0] == '*' || part[0] == '/')) {
        minus = part[0] == '-';
        part.erase(0, 1);
    }
    // An operand with nothing in it ("V1+", "V1*") is no equation.
    if (part.empty()) return std::nullopt;
    const std::string typed = part;
    part = fold_leaf(std::move(part));
    std::optional<Rational> result;
    // Any bracket, comma, operator, dot or = sends the leaf down the node-voltage path: it is
    // renumbered, rewritten as a difference, then evaluated as an equation.
    if (part.find_first_of("(){}[],+*-/.=") != std::string::npos) {
        std::string unknown;
        const std::string numbered = numbered_nodes(part, state.source.node_numbers, unknown);
        if (!unknown.empty()) {
            if (state.message.empty()) state.message = unknown + " doesn't exist";
            return std::nullopt;
        }
        auto rewritten = vdiff_form(numbered);
        if (!rewritten) {
            if (state.message.empty()) state.message = leaf_reason(typed);
            return std::nullopt;
        }
        // Only when there was no earlier message is the failure renamed. For example, V(out)
        // becomes VOUT, which fails as a symbol, and the message then names V(out).
        const bool had_message = !state.message.empty();
        result = eval_text(*rewritten, mode, state);
        // V(out) reads as VOUT: the refusal names what was typed.
        if (!result && !had_message && state.unknown_name) state.message = no_such_name(typed);
        if (!result) return std::nullopt;
    } else if (is_unknown_name(part)) {
        const auto& names = state.source.unknowns;
        auto it = std::find(names.begin(), names.end(), part);
        if (it == names.end()) {
            if (state.message.empty()) state.message = part + " doesn't exist";
            return std::nullopt;
        }
        // In compute mode the unknown stands for its numerator over the circuit determinant. In
        // validate mode it stands for itself over +1, so a check forms no determinant.
        const int k = static_cast<int>(it - names.begin());
        if (mode == EvalMode::compute) {
            std::string num = state.source.numerator(k);
            result = Rational{std::move(num), state.source.denominator()};
        } else {
            result = Rational{"+" + part, "+1"};
        }
        // A leading minus means the result is no longer the stored determinants as they came.
        state.lone_unknown = !minus;
        state.unknown = k;
    } else if (std::all_of(part.begin(), part.end(),
                           [](char c) { return std::isdigit(static_cast<unsigned char>(c)); })) {
        // Leading zeros are dropped, so 007 reads as 7 and 000 as 0. More than five digits is
        // refused before stoul sees the text. For example, 40000 is refused, and 3 becomes +1+1+1
        // over +1.
        size_t first = part.find_first_not_of('0');
        std::string digits = first == std::string::npos ? "0" : part.substr(first);
        if (digits.size() > 5 || std::stoul(digits) > max_whole_number) {
            if (state.message.empty())
                state.message = typed + " is too large: whole numbers in equations go up to " +
                                std::to_string(max_whole_number);
            return std::nullopt;
        }
        const size_t n = std::stoul(digits);
        std::string num;
        for (size_t i = 0; i < n; ++i) num += "+1";
        result = Rational{n == 0 ? "+0" : num, "+1"};
    } else {
        // An empty table takes any leaf as a symbol, as typed. Otherwise the leaf must be listed,
        // and it is replaced by the matrix's spelling.
        const auto& symbols = state.source.symbols;
        auto it = symbols.find(part);
        if (!symbols.empty() && it == symbols.end()) {
            if (state.message.empty()) state.message = no_such_name(typed);
            state.unknown_name = true;
            return std::nullopt;
        }
        result = Rational{"+" + (symbols.empty() ? part : it->second), "+1"};
    }
    if (minus) negate(result->num);
    return result;
}

std::optional<Rational> eval_text(const std::string& text, EvalMode mode, EvalState& state) {
    // Once a product has passed the limit the result is given up: the rest
    // of the equation is not worked out (nor its determinants formed).
    if (state.too_long) return Rational{"+0", "+1"};
    std::string reason;
    auto node = parse_equation(text, &reason);
    if (!node) {
        if (state.message.empty() && !reason.empty()) state.message = text + ": " + reason;
        return std::nullopt;
    }
    std::optional<Rational> result;
    if (node->op == '1') {
        result = eval_leaf(node->parts[0], mode, state);
    } else {
        // Parts combine left to right, so V1/V2/V3 is (V1/V2)/V3. In V1-V2 the part -V2 arrives
        // already negated from its leaf.
        for (size_t i = 0; i < node->parts.size(); ++i) {
            auto part = eval_text(node->parts[i], mode, state);
            if (!part) return std::nullopt;
            if (node->part_negated[i]) negate(part->num);
            if (i == 0) {
                result = std::move(part);
                continue;
            }
            try {
                switch (node->op) {
                    case '+': result = add_ration(state.alg, &*result, &*part); break;
                    case '*': result = mul_ration(state.alg, &*result, &*part); break;
                    default:
                        result = div_ration(state.alg, &*result, &*part);
                        // A zero divisor shows up as a zero denominator after the division. The
                        // result is kept, and the message marks it as failed.
                        if (is_zero(result->den) && state.message.empty())
                            state.message = "Divided by 0 in [ " + text + " ]";
                        break;
                }
            } catch (const ProductTooLong&) {
                state.too_long = true;
            }
            // A sum needs no product to grow: 32767+32767+... a hundred times
            // is 3 million unit terms, each addition reducing all of them
            // again (half a minute). The same limit holds for every result.
            if (state.too_long || result->num.size() + result->den.size() > state.alg.max_length) {
                state.too_long = true;
                return Rational{"+0", "+1"};
            }
        }
    }
    // Any operation, or an enclosing minus, means the result is not one unknown's stored
    // determinants.
    if (node->parts.size() > 1 || node->negated) state.lone_unknown = false;
    if (result && node->negated) negate(result->num);
    return result;
}

}  // namespace

std::optional<std::string> vdiff_form(const std::string& part) {
    // Accepts at most one pair of parentheses and one comma after a leading V. V(5,6) gives V5-V6,
    // V(5) gives V5, and plain V5 stays V5.
    if (part.find_first_of("{}[]+*-/.=") != std::string::npos) return std::nullopt;
    if (std::count(part.begin(), part.end(), ',') >= 2 ||
        std::count(part.begin(), part.end(), '(') >= 2 ||
        std::count(part.begin(), part.end(), ')') >= 2)
        return std::nullopt;
    if (part.empty() || part[0] != 'V') return std::nullopt;
    const size_t open = part.find('(');
    if (open != std::string::npos && part.find(')', open) == std::string::npos) return std::nullopt;
    std::string out;
    for (char c : part) {
        if (c == '(' || c == ')') continue;
        if (c == ',') out += "-V";
        else out += c;
    }
    return out;
}

std::string fold_leaf(std::string leaf) {
    for (size_t i = 0; i < leaf.size(); ++i) {
        // Only an s in first place stays lower case, so sc1 gives sC1 and ssc gives sSC.
        if (i == 0 && leaf[i] == 's') continue;
        leaf[i] = static_cast<char>(std::toupper(static_cast<unsigned char>(leaf[i])));
    }
    return leaf;
}

std::string no_such_name(const std::string& typed) {
    return typed + " is no unknown or symbol of this circuit";
}

namespace {

// The circuit determinant is formed before the equation, in a step of its own.
void form_denominator(EvalState& state) {
    // Skipped when slot 0 is already filled, so the progress output appears only when the
    // determinant is actually formed.
    if (state.source.has_denominator()) return;
    std::printf("\nProcessing: Denominator...");
    std::fflush(stdout);
    ProgressStep step;
    state.source.denominator();
    step.finish();
    std::printf("Done\n");
}

}  // namespace

std::optional<SharedRational> lone_unknown(const std::string& text, EvalState& state) {
    // The text is copied because evaluate_equation strips blanks in place. The probe starts with
    // an empty message, so a refusal leaves the caller's state untouched and, since it runs in
    // validate mode, forms no determinant.
    std::string checked = text;
    EvalState probe{state.alg, state.source, {}};
    if (!evaluate_equation(checked, EvalMode::validate, probe) || !probe.message.empty() ||
        !probe.lone_unknown || probe.unknown < 0)
        return std::nullopt;
    // As evaluate_equation forms them: the circuit determinant first, then
    // the unknown's numerator.
    form_denominator(state);
    const std::string& num = state.source.numerator(probe.unknown);
    const std::string& den = state.source.denominator();
    state.lone_unknown = true;
    state.unknown = probe.unknown;
    return SharedRational{SharedText::borrow(num), SharedText::borrow(den)};
}

std::optional<Rational> evaluate_equation(std::string& text, EvalMode mode, EvalState& state) {
    std::erase(text, ' ');
    std::string reason;
    // The whole text is parsed first, so a syntax error is reported before any determinant is
    // formed.
    if (!parse_equation(text, &reason)) {
        if (state.message.empty() && !reason.empty()) state.message = text + ": " + reason;
        return std::nullopt;
    }
    if (mode == EvalMode::compute) form_denominator(state);
    std::optional<Rational> result;
    if (mode == EvalMode::compute) {
        result = eval_text(text, mode, state);
    } else {
        // Validate runs on a copy of the context with the length capped at max_checked_length. The
        // message is moved into the check and back out, so the first-message rule spans both
        // states.
        AlgebraContext tight = state.alg;
        tight.max_length = std::min(tight.max_length, max_checked_length);
        EvalState check{tight, state.source, std::move(state.message)};
        result = eval_text(text, mode, check);
        state.message = std::move(check.message);
        state.too_long = check.too_long;
        state.unknown_name = check.unknown_name;
        state.lone_unknown = check.lone_unknown;
        state.unknown = check.unknown;
    }
    // In compute mode, the result returned here is the zero that eval_text gave up with.
    if (state.too_long) {
        if (state.message.empty()) state.message = "Too many terms in [ " + text + " ]";
        if (mode == EvalMode::validate) return std::nullopt;
    }
    return result;
}

}  // namespace tarvel::rad2
