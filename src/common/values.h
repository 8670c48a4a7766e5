// Numeric values of circuit symbols: the value table, numbers typed with a
// scale suffix, the value questions, and the value of one term. RAD2, ZUZ3
// and DOD4 share this one implementation; the stage selects the variant.
#pragma once

#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "common/handoff.h"
#include "common/stage_tag.h"

namespace tarvel {

// Names as factors stand in terms (sC1, GPI, k1); first match wins.
using ValueTable = std::vector<NamedValue>;

// The number that begins `text`, scaled by its suffix (t g meg k mil m u n p f).
double read_number(std::string_view text);

// Asks the console for the value of `name` until a non-zero number comes;
// returns what is stored (1/answer for k GBPs in RAD2 and DOD4 and for G
// conductances). End of input is fatal for `stage`.
double ask_value(std::string_view name, Stage stage);

// Product of the values of the term's factors (sign not applied); asks for
// and appends missing entries.
double term_value(std::string_view term, ValueTable& table, Stage stage);

}  // namespace tarvel
