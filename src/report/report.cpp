#include "report/report.h"

#include <cerrno>

#include <fcntl.h>
#include <unistd.h>

#include "algebra/algebra.h"
#include "common/fatal.h"

namespace tarvel {

void copy(const std::string& from, const std::string& to, Stage stage, std::string_view tag) {
    int in = ::open(from.c_str(), O_RDONLY);
    if (in < 0) cannot_open(from, stage_name(stage), tag);
    // The request file was read at the start, so it exists: never create it.
    int out = ::open(to.c_str(), O_WRONLY | O_TRUNC);
    if (out < 0) {
        ::close(in);
        cannot_open(to, stage_name(stage), tag);
    }
    char buf[512];
    for (;;) {
        ssize_t got = ::read(in, buf, sizeof buf);
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) break;
        for (ssize_t done = 0; done < got;) {
            ssize_t put = ::write(out, buf + done, static_cast<size_t>(got - done));
            if (put < 0 && errno == EINTR) continue;
            if (put <= 0) {
                // A report that cannot be written whole must not pass for one.
                ::close(in);
                ::close(out);
                cannot_open(to, stage_name(stage), tag);
            }
            done += put;
        }
    }
    ::close(in);
    if (::close(out) != 0) cannot_open(to, stage_name(stage), tag);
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

double value_of(std::string_view x, ValueTable& table, Stage stage) {
    if (is_zero(x)) return 0.0;
    const AlgebraContext ctx = report_algebra(stage);
    double sum = 0.0;
    std::string term;
    for (size_t pos = 0;;) {
        pos = getterm(ctx, x, pos, term);
        if (term.empty()) break;
        double v = term_value(term, table, stage);
        sum += term[0] == '-' ? -v : v;
    }
    return sum;
}

}  // namespace tarvel
