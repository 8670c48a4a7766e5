// The equation parser and evaluator of the solve dialogue. Every text goes
// through the check that decides whether the dialogue keeps it (validate
// mode); a kept one is then computed against a small fixed circuit - the
// RC low pass's determinant and numerators - as the solver would.
//
// First byte: bit 0 the error-analysis variant (truncation in k). The rest
// is one typed line.
#include <stdexcept>

#include "driver/fatal.h"
#include "fuzz_support.h"
#include "rad2/evaluate.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz::quiet_console();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    const tarvel::AlgebraContext ctx{tarvel::Stage::rad2, (data[0] & 1) != 0};
    const std::string line(fuzz::as_text(data + 1, size - 1));
    // A whole number N is N unit terms, and every operation with it carries
    // them along: the work grows with the product of the numbers in the line
    // (V3/C/23/C/22/1/11 holds 5566 units in each part). Past a thousand
    // units it passes the time limit under the sanitizers without ever
    // hanging; lines beyond that are left out here.
    double units = 1;
    size_t run = 0;
    double number = 0;
    for (size_t i = 0; i <= line.size(); ++i) {
        const char c = i < line.size() ? line[i] : ' ';
        if (c >= '0' && c <= '9') {
            if (++run >= 5) return 0;
            number = number * 10 + (c - '0');
            continue;
        }
        if (run > 0 && number > 1) units *= number;
        run = 0;
        number = 0;
        if (units > 1000) return 0;
    }
    // Likewise every unknown brings in a determinant over the circuit
    // determinant, and sums multiply the denominators: more than six
    // unknowns in a line pass the time limit the same way.
    size_t unknowns = 0;
    for (size_t i = 0; i + 1 < line.size(); ++i)
        if ((line[i] == 'V' || line[i] == 'v') && line[i + 1] >= '0' && line[i + 1] <= '9') ++unknowns;
    if (unknowns > 6) return 0;

    // V1 V2 V3 of  G1 (V1 - V2) = I, G1 (V2 - V1) + sC1 V2 = 0, with a k term.
    const std::string det = "+G1*sC1+G1*G1*k1";
    const std::string nums[3] = {"+G1+sC1", "+G1", "+k1*G1-sC1"};
    bool formed = false;
    tarvel::EquationSource src;
    src.unknowns = {"V1", "V2", "V3"};
    src.has_denominator = [&] { return formed; };
    src.denominator = [&]() -> const std::string& {
        formed = true;
        return det;
    };
    src.numerator = [&](int k) -> const std::string& {
        if (k < 0 || k > 2) throw std::logic_error("unknown out of range");
        return nums[k];
    };

    try {
        tarvel::EvalState check{ctx, src, {}};
        std::string text = line;
        if (!tarvel::evaluate_equation(text, tarvel::EvalMode::validate, check)) return 0;
        tarvel::EvalState state{ctx, src, {}};
        text = line;
        auto result = tarvel::evaluate_equation(text, tarvel::EvalMode::compute, state);
        if (result && state.message.empty()) {
            tarvel::reduce(ctx, result->num);
            tarvel::reduce(ctx, result->den);
            tarvel::cancel_common(ctx, result->num, result->den);
        }
    } catch (const tarvel::Fatal&) {
    }
    return 0;
}
