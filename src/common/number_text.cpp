#include "common/number_text.h"

#include <cstdio>
#include <cstdlib>

namespace tarvel {

std::string value_text(double value) {
    char buf[40];
    std::snprintf(buf, sizeof buf, "%g", value);
    // Not a number, infinities and values %g writes exactly stop here; 17
    // significant digits always read back to the same double.
    for (int digits = 7; digits <= 17; ++digits) {
        if (std::strtod(buf, nullptr) == value || value != value) break;
        std::snprintf(buf, sizeof buf, "%.*g", digits, value);
    }
    return buf;
}

}  // namespace tarvel
