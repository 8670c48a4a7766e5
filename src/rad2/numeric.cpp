// The numeric value of a result in the determinant file.
#include <cmath>
#include <cstdio>

#include "rad2/rad2.h"
#include "rad2/sorting.h"

namespace tarvel::rad2 {

void print_numeric(FILE* out, std::string_view expr, ValueTable& table) {
    if (expr.empty() || expr == "+0" || expr == "-0" || expr == "+1" || expr == "-1") return;
    std::fputs("NUMERICAL VALUE OF ABOVE SYMBOLIC RESULT\n\n", out);
    // Terms arrive grouped by descending power of s; one coefficient per run
    // of terms with the same power.
    auto next_term = [&](size_t pos) {
        size_t end = expr.find_first_of("+-", pos + 1);
        return end == std::string_view::npos ? expr.size() : end;
    };
    ValueLookup lookup(table, value_options);
    size_t pos = 0;
    while (pos < expr.size()) {
        size_t end = next_term(pos);
        std::string_view term = expr.substr(pos, end - pos);
        size_t power = s_power(term);
        double sum = 0.0;
        while (pos < expr.size()) {
            end = next_term(pos);
            term = expr.substr(pos, end - pos);
            if (s_power(term) != power) break;
            double v = lookup.term(term);
            sum += term[0] == '-' ? -v : v;
            pos = end;
        }
        std::fprintf(out, "%c %6g * s**%d ", sum < 0 ? '-' : '+', std::fabs(sum),
                     static_cast<int>(power));
    }
    std::fputc('\n', out);
    write_rule(out);
}

}  // namespace tarvel::rad2
