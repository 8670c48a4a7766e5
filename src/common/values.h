// Numeric values of circuit symbols: the value table, numbers typed with a
// scale suffix, the value questions, and the value of one term. RAD2, ZUZ3
// and DOD4 share this one implementation; ValueOptions says what differs.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "common/handoff.h"
#include "common/stage_tag.h"

namespace tarvel {

// Names as factors stand in terms (sC1, GPI, k1); first match wins.
using ValueTable = std::vector<NamedValue>;

// How a stage asks for values and takes the values of terms; each stage
// sets its own once (`value_options` in its header). The defaults are RAD2's.
struct ValueOptions {
    Stage stage = Stage::rad2;       // named in messages
    bool gbp_question = true;        // a k name is asked for as an op amp's GBP, stored as 1/GBP
    bool k_in_terms = false;         // k factors count in a term's value, else are passed over
    bool capacitor_aliases = false;  // a capacitor's answer is stored as both sC1 and C1
};

// How a typed number was read: the value, and what of the text the reading
// passed over (letters after the suffix, or text after a blank), which the
// value questions report so that "1MHz" or "1 MHz" is never read silently.
struct NumberReading {
    double value = 0.0;
    std::string_view ignored;  // trimmed; empty when every character counted
    bool milli = false;        // an "m" suffix that is neither "meg" nor "mil"
    bool blank = false;        // a blank stood between the number and the rest
};

// The number that begins `text`, scaled by its suffix (t g meg k mil m u n p f).
// A power-of-ten suffix shifts the decimal exponent, so 4.7n is the double
// nearest 4.7e-9, as if it were typed that way.
NumberReading read_number_reading(std::string_view text);
double read_number(std::string_view text);

// "1MHz read as 0.001: M is milli, MEG is mega" when the reading passed
// over part of the answer; empty otherwise.
std::string reading_notice(std::string_view answer, const NumberReading& reading);

// Asks the console for the value of `name` until a non-zero number comes;
// returns what is stored (1/answer for a GBP and for a G conductance). End
// of input is fatal for the options' stage.
double ask_value(std::string_view name, const ValueOptions& options);

// A factor that counts 1 in a term's value: a unit factor, and with the
// options' gain-bandwidth symbols left out, a k (the ideal op amp).
inline bool counts_one(std::string_view factor, const ValueOptions& options) {
    return factor.empty() || factor[0] == '1' || (factor[0] == 'k' && !options.k_in_terms);
}

// The entry term_value takes for a factor `name` (the first of that name),
// or null.
const NamedValue* find_value(const ValueTable& table, std::string_view name);

// Product of the values of the term's factors (sign not applied); asks for
// and appends missing entries.
double term_value(std::string_view term, ValueTable& table, const ValueOptions& options);

// term_value for many terms: names are found through a hash of the table
// instead of a search of it, and a missing one is asked for (and added to
// the table) exactly as term_value does. The table may only grow meanwhile.
class ValueLookup {
public:
    ValueLookup(ValueTable& table, const ValueOptions& options);
    // term_value(term, table, options).
    double term(std::string_view term);
    // The same without questions: false when a name has no value yet.
    bool known(std::string_view term, double& value);

private:
    template <bool Ask>
    bool evaluate(std::string_view term, double& value);
    const double* find(std::string_view name);
    void take_new_entries();
    ValueTable& table_;
    ValueOptions options_;
    std::size_t taken_ = 0;             // table entries hashed so far
    std::vector<std::string> names_;    // first entry of each name
    std::vector<std::uint64_t> heads_;  // head_word of each name
    std::vector<double> values_;
    std::vector<std::uint32_t> slots_;  // open addressing: index + 1, 0 free
    // The body of the last term evaluated, where each of its factors ends,
    // and the product after each.
    std::string previous_;
    std::vector<std::size_t> ends_;
    std::vector<double> products_;
};

}  // namespace tarvel
