#include "rad2/solve.h"

#include <cctype>
#include <cmath>
#include <cstdio>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "common/console.h"
#include "common/help.h"
#include "common/platform.h"
#include "common/progress.h"
#include "common/run_notes.h"
#include "rad2/approx.h"
#include "report/request_file.h"
#include "rad2/evaluate.h"
#include "rad2/sorting.h"

namespace tarvel::rad2 {

namespace {

constexpr std::string_view rad2_tag = "RAD2";

// The evaluator's view of the run: unknowns by name, and the result table,
// whose slots are formed once by Cramer's rule on first use.
EquationSource make_source(Rad2& r) {
    EquationSource src;
    for (const auto& v : r.V) src.unknowns.push_back(v.empty() ? v : v.substr(1));
    for (const auto& [unknown, name] : r.node_names) {
        std::string folded = name;
        for (char& c : folded) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        src.node_numbers[folded] = unknown.substr(1);
    }
    // The symbols are the factors of the system's entries and the names of
    // its values; s, the complex frequency, belongs to every circuit.
    auto add_symbols = [&src](const std::string& entry) {
        size_t pos = 0;
        while (pos < entry.size()) {
            size_t end = entry.find_first_of("+-*", pos);
            if (end == std::string::npos) end = entry.size();
            const std::string factor = entry.substr(pos, end - pos);
            if (!factor.empty() && !std::isdigit(static_cast<unsigned char>(factor[0])))
                src.symbols.emplace(fold_leaf(factor), factor);
            pos = end + 1;
        }
    };
    for (const auto& row : r.Y)
        for (const auto& entry : row) add_symbols(entry);
    for (const auto& entry : r.I) add_symbols(entry);
    for (const auto& value : r.values) add_symbols(value.name);
    src.symbols.emplace("s", "s");
    src.has_denominator = [&r] { return r.result[0].has_value(); };
    src.denominator = [&r]() -> const std::string& { return cramer_det(r, -1); };
    src.numerator = [&r](int k) -> const std::string& { return cramer_det(r, k); };
    src.canonical = !r.data_file_mode;
    return src;
}

std::vector<std::string> collect_equations(Rad2& r, EquationSource& src) {
    std::printf("\nAvailable Unknowns:\n");
    for (const auto& name : src.unknowns) {
        std::printf("%s ", name.c_str());
        for (const auto& [unknown, node] : r.node_names)
            if (unknown == name) std::printf("(%s) ", node.c_str());
    }
    if (r.comment.size() > 5) std::printf("\n\n%s", r.comment.c_str());
    else
        std::printf(
            "\n\nIgnore nodes %d and higher if present. They are used for internal numbering.\n",
            static_cast<int>(r.n + 1));
    std::printf("\nValid Operators: +, -, *, /, ( ), { }, [ ]\n");
    std::vector<std::string> equations;
    EvalState check{r.ctx, src, {}};
    for (;;) {
        std::printf("\nEquation: ");
        std::string text = ask_line(rad2_tag, "solve_dialogue");
        if (text.find('?') != std::string::npos) {
            show_help(text, help::equations);
            continue;
        }
        check.message.clear();
        check.unknown_name = false;
        if (evaluate_equation(text, EvalMode::validate, check)) {
            equations.push_back(text);
        } else {
            if (check.message.empty()) check.message = text;
            std::printf("\nError in Equation : %s\n", check.message.c_str());
            // A misspelt name is asked for again at once.
            if (check.unknown_name) continue;
        }
        if (!yes_no("\nSolve for another variable or expression", help::equations, rad2_tag,
                    "solve_dialogue"))
            break;
    }
    return equations;
}

// The engine's facts of a side that is one of its results, unedited and
// not negated; null otherwise.
const TermFacts* engine_facts(const Rad2& r, const SharedText& side) {
    if (!side.shared() || side.negated() || side.changes() != 0) return nullptr;
    for (std::size_t i = 0; i < r.result.size(); ++i)
        if (r.result[i] && side.shares(*r.result[i]) && r.result_facts[i].size() != 0)
            return &r.result_facts[i];
    return nullptr;
}

// Records of the exact result for the filter stage: results over the circuit
// determinant go to the first section, all others (denominator first) to the
// side file that becomes the second section.
void write_request_records(Rad2& r, const std::string& label, const SharedRational& result) {
    if (!r.request_pending()) return;
    // Neither side stands negated yet.
    const std::string_view num = result.num.view(), den = result.den.view();
    const auto lengths = [&r](const SharedText& side) {
        const TermFacts* facts = engine_facts(r, side);
        return facts ? std::span<const std::uint16_t>(facts->lengths)
                     : std::span<const std::uint16_t>();
    };
    if (r.result[0] && (result.den.shares(*r.result[0]) || den == *r.result[0])) {
        if (r.request)
            write_request_record(r.ctx, r.request.get(), label, num, lengths(result.num));
    } else if (r.side) {
        write_request_record(r.ctx, r.side.get(), label, den, lengths(result.den));
        write_request_record(r.ctx, r.side.get(), label, num, lengths(result.num));
    }
}

void report_part(Rad2& r, const char* heading, const std::string& label, const std::string& expr) {
    std::fprintf(r.det.get(), "%s%s\n", heading, label.c_str());
    const bool numeric = r.numeric && !has_k(expr);
    report_sorted(r.ctx, r.det.get(), expr, r.sort_by_variable, r.sort_variable,
                  numeric ? &r.values : nullptr);
}

// A side of a solved equation; `kept`, what the approximation or the engine
// found of each of its terms, or null.
void report_part(Rad2& r, const char* heading, const std::string& label, const SharedText& expr,
                 const KeptTerms* kept) {
    std::fprintf(r.det.get(), "%s%s\n", heading, label.c_str());
    const bool numeric = r.numeric && !has_k(expr.view());
    if (kept && kept->size() == 0) kept = nullptr;
    const bool counts = kept && kept->counts.size() == kept->size();
    report_sorted(r.ctx, r.det.get(),
                  ReportedText{expr.view(), expr.negated(), kept ? &kept->values : nullptr,
                               kept ? &kept->s_powers : nullptr, kept ? &kept->lengths : nullptr,
                               counts ? &kept->counts : nullptr},
                  r.sort_by_variable, r.sort_variable, numeric ? &r.values : nullptr);
}

// The console line and the determinant file's reason for a result too
// large to write; without a threshold it says how to see its terms.
std::string too_large_reason(const Rad2& r, const std::string& message) {
    return r.threshold == 0.0 ? message + " Choose a threshold to see its dominant terms."
                              : message;
}

void refuse_equation(Rad2& r, const std::string& label, const std::string& reason) {
    if (r.det) {
        std::fprintf(r.det.get(), "THE ANSWER OF %s CANNOT BE OBTAINED DUE TO :\n", label.c_str());
        std::fprintf(r.det.get(), "\t%s\n", reason.c_str());
        write_rule(r.det.get());
    }
}

// One side of a result too large to write flat: the Cramer determinant it
// is (k = -1: the circuit determinant) and its sign.
struct Side {
    int k;
    bool negative;
};

// The equation with every Cramer determinant standing as a symbol of its
// own ("@D", "@N5"): when it comes out as one determinant over another, the
// two sides; otherwise nothing. The rational operations treat the symbols
// as any others, so V5/V1 gives @N5/@N1 just as it gives N5/N1 flat.
std::optional<std::pair<Side, Side>> as_determinant_ratio(Rad2& r, const EquationSource& src,
                                                          std::string text) {
    EquationSource symbolic = src;
    symbolic.has_denominator = [] { return true; };
    const std::string denominator = "+@D";
    std::vector<std::string> numerators;
    for (std::size_t k = 0; k < src.unknowns.size(); ++k)
        numerators.push_back("+@N" + std::to_string(k));
    symbolic.denominator = [&]() -> const std::string& { return denominator; };
    symbolic.numerator = [&](int k) -> const std::string& {
        return numerators.at(static_cast<std::size_t>(k));
    };
    EvalState state{r.ctx, symbolic, {}};
    std::optional<Rational> result = evaluate_equation(text, EvalMode::compute, state);
    if (!result || !state.message.empty()) return std::nullopt;
    reduce(r.ctx, result->num);
    reduce(r.ctx, result->den);
    auto side = [&](const std::string& expr) -> std::optional<Side> {
        if (expr.size() < 3 || (expr[0] != '+' && expr[0] != '-') || expr[1] != '@')
            return std::nullopt;
        const bool negative = expr[0] == '-';
        if (expr.substr(2) == "D") return Side{-1, negative};
        for (std::size_t k = 0; k < numerators.size(); ++k)
            if (expr.substr(1) == numerators[k].substr(1))
                return Side{static_cast<int>(k), negative};
        return std::nullopt;
    };
    const auto num = side(result->num), den = side(result->den);
    if (!num || !den) return std::nullopt;
    return std::pair{*num, *den};
}

// The numbers of a side approximated from the graph: how many terms were
// kept of how many products, the relative error of the kept terms per
// power of s, and the exact coefficients in the numeric section's layout.
void report_graph_numbers(Rad2& r, const GraphAnswer& answer, bool negative) {
    std::FILE* out = r.det.get();
    std::fprintf(out,
                 "KEPT %s OF %s PRODUCTS; RELATIVE ERROR OF THE KEPT TERMS:", answer.kept.c_str(),
                 answer.products.c_str());
    for (std::size_t p = answer.error.size(); p-- > 0;)
        if (!std::isnan(answer.error[p]))
            std::fprintf(out, " %+.3g * s**%d", answer.error[p], static_cast<int>(p));
    std::fputs("\n\n", out);
    if (!r.numeric || has_k(answer.text)) return;
    std::fputs("NUMERICAL VALUE OF ABOVE SYMBOLIC RESULT\n\n", out);
    for (std::size_t p = answer.exact.size(); p-- > 0;) {
        const double c = negative ? -answer.exact[p] : answer.exact[p];
        if (c != 0)
            std::fprintf(out, "%c %6g * s**%d ", c < 0 ? '-' : '+', std::fabs(c),
                         static_cast<int>(p));
    }
    std::fputc('\n', out);
    write_rule(out);
}

// A result whose determinants are too large to write, with a threshold:
// each side that fits is approximated as always, each that does not comes
// from the expansion graph, shown with its kept count, its error and the
// exact numbers. Common factors are not cancelled, so that the numbers are
// those of the side shown. False when the equation is no ratio of two
// determinants (the caller refuses it).
bool answer_from_graph(Rad2& r, const EquationSource& src, const std::string& equation) {
    const auto ratio = as_determinant_ratio(r, src, equation);
    if (!ratio) return false;
    for (const auto& [heading, side] : {std::pair{"Numerator of: ", ratio->first},
                                        std::pair{"Denominator of: ", ratio->second}}) {
        std::optional<GraphAnswer> answer;
        std::string text;
        try {
            text = cramer_det(r, side.k);
            reduce(r.ctx, text);
            approximate_in_place(r.ctx, text, r.threshold, r.values);
        } catch (const ResultTooLarge&) {
            answer = graph_answer(r, side.k);
            text = answer->text;
        }
        if (side.negative) negate(text);
        if (!r.det) continue;
        if (!answer) {
            report_part(r, heading, equation, text);
            continue;
        }
        std::fprintf(r.det.get(), "%s%s\n", heading, equation.c_str());
        report_sorted(r.ctx, r.det.get(), text, r.sort_by_variable, r.sort_variable, nullptr);
        report_graph_numbers(r, *answer, side.negative);
    }
    return true;
}

void process_equation(Rad2& r, EquationSource& src, const std::string& equation) {
    std::printf("\nProcessing: %s...", equation.c_str());
    std::fflush(stdout);
    ProgressStep step;
    const std::string label = equation;
    std::string text = equation;
    EvalState state{r.ctx, src, {}};
    std::optional<SharedRational> result;
    try {
        // One unknown alone shares the stored determinants until something
        // changes them: they may run to millions of terms.
        if (src.canonical) result = lone_unknown(text, state);
        if (!result) {
            if (auto own = evaluate_equation(text, EvalMode::compute, state))
                result = SharedRational{SharedText(std::move(own->num)),
                                        SharedText(std::move(own->den))};
        }
    } catch (const ResultTooLarge& big) {
        // the run goes on with the next equation; what cannot be written is not
        std::string reason = too_large_reason(r, big.message);
        try {
            if (r.threshold != 0.0) {
                if (answer_from_graph(r, src, equation)) {
                    step.finish();
                    std::printf("%s\nDone\n", big.message.c_str());
                    return;
                }
                reason +=
                    " Only an unknown or a ratio of two unknowns is approximated without its whole "
                    "text.";
            }
        } catch (const ResultTooLarge& bigger) {
            reason = bigger.message;
        }
        step.finish();
        refuse_equation(r, label, reason);
        std::printf("%s\n", reason.c_str());
        return;
    }
    if (!result) {
        step.finish();
        std::printf("\nError : %s", label.c_str());
        std::printf("Done...Error\n");
        return;
    }
    if (!state.message.empty()) {
        if (r.det) {
            std::fprintf(r.det.get(), "THE ANSWER OF %s CANNOT BE OBTAINED DUE TO :\n",
                         label.c_str());
            std::fprintf(r.det.get(), "\t%s\n", state.message.c_str());
            write_rule(r.det.get());
        }
        step.finish();
        std::printf("Done...Error\n");
        return;
    }
    // Products and sums of the rational operations may come back unreduced;
    // the canonical text is what the request records and the approximation
    // must see, so that terms that cancel never get judged one by one. An
    // unknown alone, as the engine gave it, is canonical already.
    if (!(state.lone_unknown && src.canonical)) {
        reduce(r.ctx, result->num.edit());
        reduce(r.ctx, result->den.edit());
    }
    write_request_records(r, label, *result);
    NotedFunction* noted = nullptr;
    if (run_notes().wanted) {
        noted = &run_notes().functions.emplace_back();
        noted->label = label;
        noted->num = result->num.text();
        noted->den = result->den.text();
    }
    // The approximation judged each kept term by its value: the report adds
    // the same values, unless the cancellation below changes the terms.
    // Without an approximation the report takes them from the engine, for a
    // side that is one of its results as it wrote it.
    const TermFacts* num_facts = engine_facts(r, result->num);
    const TermFacts* den_facts = engine_facts(r, result->den);
    KeptTerms num_kept, den_kept;
    if (r.threshold != 0.0) {
        if (!approximate_shared(r.ctx, result->num, r.threshold, r.values, &num_kept, num_facts))
            num_facts = &num_kept;
        if (!approximate_shared(r.ctx, result->den, r.threshold, r.values, &den_kept, den_facts))
            den_facts = &den_kept;
    }
    const auto num_changes = result->num.changes(), den_changes = result->den.changes();
    cancel_common(r.ctx, result->num, result->den, true);
    if (noted) {
        noted->shown_num = result->num.text();
        noted->shown_den = result->den.text();
    }
    if (r.det) {
        report_part(r, "Numerator of: ", label, result->num,
                    result->num.changes() == num_changes ? num_facts : nullptr);
        report_part(r, "Denominator of: ", label, result->den,
                    result->den.changes() == den_changes ? den_facts : nullptr);
    }
    step.finish();
    std::printf("Done\n");
}

}  // namespace

void solve_dialogue(Rad2& r) {
    EquationSource src = make_source(r);
    const std::vector<std::string> equations = collect_equations(r, src);
    if (!r.result[0]) {
        std::printf("\nProcessing: Denominator...");
        std::fflush(stdout);
        ProgressStep step;
        try {
            cramer_det(r, -1);
            step.finish();
            std::printf("Done\n");
        } catch (const ResultTooLarge& big) {
            // a filter request needs the whole denominator: nothing of it is written
            if (r.request_pending())
                fail("\n\n" + big.message +
                     " The filter functions need it whole. (RAD2 : cramer_det)\n");
            step.finish();
            std::printf("%s\n", too_large_reason(r, big.message).c_str());
        }
    }
    for (const auto& equation : equations) process_equation(r, src, equation);
    std::fflush(stdout);
}

}  // namespace tarvel::rad2
