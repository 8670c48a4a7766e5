// The solve dialogue: collects the user's equations, then forms and reports
// each result (numerator and denominator) in the determinant file and, with
// a request pending, in the request file.
#pragma once

#include "rad2/rad2.h"

namespace tarvel::rad2 {

// Called by run_analysis after the user asked to solve; returns when every
// equation has been processed. Forms the circuit determinant (slot 0) if the
// run has none yet.
void solve_dialogue(Rad2& r);

}  // namespace tarvel::rad2
