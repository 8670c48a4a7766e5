#include "rad2/sorting.h"

#include <functional>
#include <map>

namespace tarvel {

int var_power(std::string_view term, std::string_view variable) {
    const size_t len = variable.size();
    if (term.size() < len) return 0;
    int count = 0;
    int run = 0;  // matches in the current run of consecutive positions
    for (size_t i = 0; i + len <= term.size(); ++i) {
        if (term.compare(i, len, variable) == 0) {
            ++run;
            if (run == 1) ++count;
            else if (run == 2) --count;
        } else {
            run = 0;
        }
    }
    return count;
}

namespace {

// Buckets by power, highest first; no power is too high to be kept.
using Buckets = std::map<int, std::string, std::greater<int>>;

}  // namespace

void write_rule(std::FILE* out) {
    std::fputs("\n************************************************\n\n", out);
}

void sort_terms(const AlgebraContext& ctx, std::FILE* out, std::string& expr, bool by_variable,
                std::string_view variable) {
    Buckets by_s, by_var;
    std::string term;
    size_t pos = 0;
    for (;;) {
        pos = getterm(ctx, expr, pos, term);
        if (term.empty()) break;
        by_s[s_power(term)] += term;
        if (by_variable) by_var[var_power(term, variable)] += term;
    }
    expr.clear();
    std::fputs("\nTERMS SORTED ACCORDING TO POWERS OF s\n", out);
    for (const auto& [power, group] : by_s) {
        std::fprintf(out, "\ns**%1d terms:\n", power);
        print_expr(ctx, out, group);
        expr += group;
    }
    if (by_variable) {
        const std::string var(variable);
        std::fprintf(out, "\nTERMS SORTED ACCORDING TO POWERS OF %s \n", var.c_str());
        for (const auto& [power, group] : by_var) {
            std::fprintf(out, "\n%s**%1d terms:\n", var.c_str(), power);
            print_expr(ctx, out, group);
        }
    }
    write_rule(out);
}

}  // namespace tarvel
