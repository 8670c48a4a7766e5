/*
 * Holds what the filter and error stages share. report_algebra sets the algebra options their
 * formulas use, value_of sums an expression's terms through term_value, and copy moves a finished
 * report over its request file through a staged output file.
 */
#include "report/report.h"

#include <cstdio>

#include "algebra/algebra.h"
#include "common/fatal.h"
#include "common/file.h"
#include "common/output_file.h"

namespace tarvel {

void copy(const std::string& from, const std::string& to, Stage stage, std::string_view tag) {
    File in = open_stream(from, "rb");
    if (!in) cannot_open(from, stage_name(stage), tag);
    // The report replaces the request only when it is whole.
    OutputFile out;
    if (!out.open(to, "wb")) cannot_open(to, stage_name(stage), tag);
    char buf[65536];
    size_t got;
    while ((got = std::fread(buf, 1, sizeof buf, in.get())) > 0)
        if (std::fwrite(buf, 1, got, out.get()) != got) break;
    const bool read_whole = !std::ferror(in.get());
    // A read error discards the staged copy before commit; that or a failed commit goes to
    // cannot_open under the stage's tag.
    if (!read_whole) out.discard();
    if (!out.commit() || !read_whole) cannot_open(to, stage_name(stage), tag);
}

AlgebraContext report_algebra(Stage stage) {
    AlgebraContext ctx{stage};
    ctx.left_operand_outer = true;
    ctx.unit_term_copies = false;
    ctx.keep_zero_terms = true;
    ctx.pad_repeat_count = false;
    ctx.newline_around_print = false;
    ctx.capital_memory_in_limit = true;
    ctx.long_term_tag = "reduce";
    return ctx;
}

double value_of(std::string_view x, ValueTable& table, const ValueOptions& options) {
    if (is_zero(x)) return 0.0;
    const AlgebraContext ctx = report_algebra(options.stage);
    double sum = 0.0;
    std::string term;
    for (size_t pos = 0;;) {
        pos = getterm(ctx, x, pos, term);
        // getterm leaves term empty past the last term; each term's sign is read from its first
        // byte.
        if (term.empty()) break;
        double v = term_value(term, table, options);
        sum += term[0] == '-' ? -v : v;
    }
    return sum;
}

}  // namespace tarvel
