// Placeholder until the solve dialogue is built: behaves as a dialogue in
// which no equation was typed, so only the denominator is formed.
#include <cstdio>

#include "rad2/solve.h"

namespace tarvel {

void solve_dialogue(Rad2& r) {
    if (r.result[0]) return;
    std::fputs("\nProcessing: Denominator...", stdout);
    std::fflush(stdout);
    cramer_det(r, -1);
    std::fputs("Done\n", stdout);
}

}  // namespace tarvel
