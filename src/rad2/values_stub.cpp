// Placeholder until the numeric-values module is built.
#include "driver/fatal.h"
#include "rad2/values.h"

namespace tarvel {

// Each of the four passes fail a message naming itself and does nothing else: no argument is read
// and no value is computed.
double read_number(std::string_view) { fail("\n\nread_number is not built yet.\n"); }
double ask_value(std::string_view, Stage) { fail("\n\nask_value is not built yet.\n"); }
double term_value(std::string_view, ValueTable&, Stage) { fail("\n\nterm_value is not built yet.\n"); }
void print_numeric(FILE*, std::string_view, ValueTable&) { fail("\n\nprint_numeric is not built yet.\n"); }

}  // namespace tarvel
