// How values are written into the files one stage hands to the next (matrix
// file, data file, hand-off file): the "%g" text where that reads back to the
// same double, else the shortest "%.Ng" that does. A value travels through
// any number of stages without losing a digit, and values that "%g" already
// writes exactly keep the bytes they always had.
#pragma once

#include <string>

namespace tarvel {

std::string value_text(double value);

}  // namespace tarvel
