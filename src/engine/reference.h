// The reference determinant: every transversal as a text product, the
// products joined and reduced once. Time and memory grow with the number of
// transversals that meet only non-zero entries (n! for a full matrix), each
// costing a text multiplication; the fast engine (engine/determinant.h) is
// checked against it.
#pragma once

#include <string>
#include <vector>

#include "algebra/algebra.h"

namespace tarvel {

// The signed products of every transversal of y, joined and not reduced
// ("" when some column has no non-zero entry).
std::string expand_det(const AlgebraContext& ctx, const std::vector<std::vector<std::string>>& y);
// The determinant of y (y[row][col] canonical entry strings) by the
// transversal expansion, reduced.
std::string expand_det_reference(const AlgebraContext& ctx,
                                 const std::vector<std::vector<std::string>>& y);

}  // namespace tarvel
