#include "rad2/solve.h"

#include <cctype>
#include <cstdio>
#include <string>
#include <vector>

#include "common/console.h"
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
    if (r.comment.size() > 5)
        std::printf("\n\n%s", r.comment.c_str());
    else
        std::printf("\n\nIgnore nodes %d and higher if present. They are used for internal numbering.\n",
                    static_cast<int>(r.n + 1));
    std::printf("\nValid Operators: +, -, *, /, ( ), { }, [ ]\n");
    std::vector<std::string> equations;
    EvalState check{r.ctx, src, {}};
    for (;;) {
        std::printf("\nEquation: ");
        std::string text = ask_line(rad2_tag, "solve_dialogue");
        if (text.find('?') != std::string::npos) {
            show_help();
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
        if (!yes_no("\nSolve for another variable or expression", rad2_tag, "solve_dialogue")) break;
    }
    return equations;
}

// Records of the exact result for the filter stage: results over the circuit
// determinant go to the first section, all others (denominator first) to the
// side file that becomes the second section.
void write_request_records(Rad2& r, const std::string& label, const Rational& result) {
    if (!r.request_pending()) return;
    if (r.result[0] && result.den == *r.result[0]) {
        if (r.request) write_request_record(r.ctx, r.request.get(), label, result.num);
    } else if (r.side) {
        write_request_record(r.ctx, r.side.get(), label, result.den);
        write_request_record(r.ctx, r.side.get(), label, result.num);
    }
}

void report_part(Rad2& r, const char* heading, const std::string& label, const std::string& expr) {
    std::fprintf(r.det.get(), "%s%s\n", heading, label.c_str());
    const bool numeric = r.numeric && !has_k(expr);
    report_sorted(r.ctx, r.det.get(), expr, r.sort_by_variable, r.sort_variable, numeric ? &r.values : nullptr);
}

void process_equation(Rad2& r, EquationSource& src, const std::string& equation) {
    std::printf("\nProcessing: %s...", equation.c_str());
    std::fflush(stdout);
    ProgressStep step;
    const std::string label = equation;
    std::string text = equation;
    EvalState state{r.ctx, src, {}};
    std::optional<Rational> result;
    try {
        result = evaluate_equation(text, EvalMode::compute, state);
    } catch (const ResultTooLarge& big) {
        // the run goes on with the next equation; nothing of this one is written
        step.finish();
        if (r.det) {
            std::fprintf(r.det.get(), "THE ANSWER OF %s CANNOT BE OBTAINED DUE TO :\n", label.c_str());
            std::fprintf(r.det.get(), "\t%s\n", big.message.c_str());
            write_rule(r.det.get());
        }
        std::printf("%s\n", big.message.c_str());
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
            std::fprintf(r.det.get(), "THE ANSWER OF %s CANNOT BE OBTAINED DUE TO :\n", label.c_str());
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
        reduce(r.ctx, result->num);
        reduce(r.ctx, result->den);
    }
    write_request_records(r, label, *result);
    NotedFunction* noted = nullptr;
    if (run_notes().wanted) {
        noted = &run_notes().functions.emplace_back();
        noted->label = label;
        noted->num = result->num;
        noted->den = result->den;
    }
    if (r.threshold != 0.0) {
        approximate_in_place(r.ctx, result->num, r.threshold, r.values);
        approximate_in_place(r.ctx, result->den, r.threshold, r.values);
    }
    cancel_common(r.ctx, result->num, result->den, true);
    if (noted) {
        noted->shown_num = result->num;
        noted->shown_den = result->den;
    }
    if (r.det) {
        report_part(r, "Numerator of: ", label, result->num);
        report_part(r, "Denominator of: ", label, result->den);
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
            step.finish();
            std::printf("%s\n", big.message.c_str());
        }
    }
    for (const auto& equation : equations) process_equation(r, src, equation);
    std::fflush(stdout);
}

}  // namespace tarvel::rad2
