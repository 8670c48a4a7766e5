// The expression algebra on arbitrary strings: what a hand-edited matrix,
// data or request file can put in front of it.
//
// First byte: low three bits pick the operation, the next two the stage
// (RAD2, RAD2 with truncation in k, ZUZ3, DOD4). The rest is two operands
// separated by a newline.
#include "algebra/algebra.h"
#include "report/report.h"
#include "report/request_file.h"
#include "common/fatal.h"
#include "fuzz_support.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz::quiet_console();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    using namespace tarvel;
    const int op = data[0] & 7;
    // Two operands of 2000 short terms each multiply out to 4 million
    // terms, which the rational sum then reduces: held to 128 KiB a product
    // still runs every path of multiply, and the limit's own message, at
    // many times the executions.
    constexpr size_t limit = size_t{1} << 17;
    AlgebraContext ctx;
    switch ((data[0] >> 3) & 3) {
        case 0: ctx = {Stage::rad2, false, limit}; break;
        case 1: ctx = {Stage::rad2, true, limit}; break;
        case 2:
            ctx = report_algebra(Stage::zuz3);
            ctx.max_length = limit;
            break;
        default:
            ctx = report_algebra(Stage::dod4);
            ctx.max_length = limit;
            break;
    }
    auto [first, second] = fuzz::split_at(fuzz::as_text(data + 1, size - 1), '\n');
    std::string a(first), b(second);
    FILE* out = fuzz::sink();
    try {
        switch (op) {
            case 0:
                reduce(ctx, a);
                print_expr(ctx, out, a);
                break;
            case 1: add_expr(ctx, a, b); break;
            case 2: subtract(ctx, a, b); break;
            case 3: {
                std::string p = multiply(ctx, a, b);
                if (p.size() < 20000) reduce(ctx, p);
                break;
            }
            case 4: {
                std::string f;
                common_factor(ctx, a, f);
                break;
            }
            case 5: cancel_common(ctx, a, b); break;
            case 6: {
                Rational x{a, b}, y{b, a};
                add_ration(ctx, &x, &y);
                Rational u{a, b}, v{b, a};
                mul_ration(ctx, &u, &v);
                Rational p{a, b}, q{b, a};
                div_ration(ctx, &p, &q);
                break;
            }
            default: {
                write_request_record(ctx, out, "F", a);
                std::string t = a;
                sortterm(ctx, t);
                divide_out(ctx, b, a);
                break;
            }
        }
    } catch (const Fatal&) {}
    std::fclose(out);
    return 0;
}
