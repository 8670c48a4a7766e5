// The equation parser and evaluator of the solve dialogue. Every text goes
// through the check that decides whether the dialogue keeps it (validate
// mode); a kept one is then computed against a small fixed circuit - the
// RC low pass's determinant and numerators - as the solver would.
//
// First byte: bit 0 the error-analysis variant (truncation in k). The rest
// is one typed line.
#include <stdexcept>

#include "common/fatal.h"
#include "fuzz_support.h"
#include "rad2/evaluate.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz::quiet_console();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    // Every operation works on whole results (reduce, cancel), so the time
    // grows with the number of operations times the longest product the
    // context allows: 3*s*32767*s*s, ten 100000-term products under the
    // check's own limit, takes 0.3 s in a plain build and seconds under the
    // sanitizers, and a line of fifty divisions by V2 near 128 KiB each takes
    // one. A thirty-second of that limit keeps legitimate but long equations
    // under the time limit here.
    const tarvel::AlgebraContext ctx{tarvel::Stage::rad2, (data[0] & 1) != 0,
                                     tarvel::rad2::max_checked_length / 32};
    const std::string line(fuzz::as_text(data + 1, size - 1));
    // V1 V2 V3 of  G1 (V1 - V2) = I, G1 (V2 - V1) + sC1 V2 = 0, with a k term.
    const std::string det = "+G1*sC1+G1*G1*k1";
    const std::string nums[3] = {"+G1+sC1", "+G1", "+k1*G1-sC1"};
    bool formed = false;
    tarvel::rad2::EquationSource src;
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
        tarvel::rad2::EvalState check{ctx, src, {}};
        std::string text = line;
        if (!tarvel::rad2::evaluate_equation(text, tarvel::rad2::EvalMode::validate, check))
            return 0;
        tarvel::rad2::EvalState state{ctx, src, {}};
        text = line;
        auto result = tarvel::rad2::evaluate_equation(text, tarvel::rad2::EvalMode::compute, state);
        if (result && state.message.empty()) {
            tarvel::reduce(ctx, result->num);
            tarvel::reduce(ctx, result->den);
            tarvel::cancel_common(ctx, result->num, result->den);
        }
    } catch (const tarvel::Fatal&) {}
    return 0;
}
