// The Bode plot of one function as inline SVG: magnitude and phase over a
// logarithmic frequency axis with a decade grid, pole and zero frequencies
// marked on the axis, and optionally fo.
//
// Each trace path carries its axis mapping in data attributes (pixel box and
// the values at its edges), so the plotted points can be read back.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "numeric/numeric.h"

namespace tarvel::html {

struct Marks {
    std::vector<numeric::cplx> poles, zeros;
    std::optional<double> fo;  // Hz
};

std::string bode_svg(const std::vector<numeric::ResponsePoint>& points, const Marks& marks,
                     const std::string& caption);

}  // namespace tarvel::html
