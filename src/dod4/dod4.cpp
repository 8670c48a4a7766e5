// DOD4's analysis: the characteristic equation, the error passes and the
// numerical box.
#include "dod4/dod4.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "common/fatal.h"
#include "common/handoff.h"
#include "common/platform.h"
#include "report/report.h"
#include "report/request_file.h"

namespace tarvel::dod4 {

namespace {

// The tag passed to cannot_open when the hand-off file cannot be read.
constexpr std::string_view stage_tag = "DOD4";
// Used in fo = sqrt(a0/a2) / two_pi: with a0/a2 = 1e8 the root is 1e4 and fo is about 1591.5 Hz.
constexpr double two_pi = 6.283185307179586;

void put(std::FILE* out, std::string_view text) { std::fwrite(text.data(), 1, text.size(), out); }

// The terms of the request's one record, after its head.
std::vector<std::string> read_record(std::FILE* in) { return read_request_record(in, false).terms; }

// Powers 0 and 1 pick a0 and a1, and any other power picks a2. error_pass calls it with 2, 0 or 1
// to get the values of the ideal coefficients I_A and I_B.
double num_of(const Dod4& d, int power) {
    return power == 0 ? d.num.a0 : power == 1 ? d.num.a1 : d.num.a2;
}

void write_not_second_order(Dod4& d) {
    put(d.report.get(), "Characteristic Equation is Not Second Order.\n");
}

}  // namespace

// This must run before inform replaces the hand-off file with the report, since that file holds
// the request name, the merge flag and the values. A value named "sC1" is stored twice, first as
// "sC1" and then as "C1", both with the same number.
void io(Dod4& d) {
    auto b = handoff_read_b(d.handoff_name, true);
    if (!b) cannot_open(d.handoff_name, stage_tag, "io");
    d.request_name = b->request_name;
    d.merge_flag = b->merge_flag;
    d.have_values = b->has_values;
    d.staged_request = take_handed_on(d.request_name);
    for (const NamedValue& v : b->values) {
        d.value_table.push_back(v);
        // The coefficients are evaluated with their s removed, the error
        // products with their s kept: both forms of the name must be found.
        if (v.name.find('s') != std::string::npos) {
            std::string stripped = v.name;
            std::erase(stripped, 's');
            d.value_table.push_back({stripped, v.value});
        }
    }
}

void inform(Dod4& d) {
    io(d);
    // The staged request is tried under its temporary name before request_name.
    d.request = open_stream(request_path(d.staged_request, d.request_name), "r");
    if (!d.request) fail("Can not open file: " + d.request_name + " (DOD4 : inform)\n");
    // The hand-off file has already been read by io, so it is removed and created anew for
    // writing.
    std::remove(d.handoff_name.c_str());
    d.report = open_stream(d.handoff_name, "w");
    if (!d.report) fail("Can not open file: " + d.handoff_name + " (DOD4 : inform)\n");
}

// The first character, the term's sign, is copied as it stands. The rest is split at each '*', and
// every factor starting with k is shortened to "k". For example, "+k1*R1*k2" becomes "+k*R1*k".
// The condition pos <= size lets the last factor, which has no following '*', be taken.
void merge_k(std::string& term) {
    if (term.empty()) return;
    std::string merged(1, term[0]);
    std::size_t pos = 1;
    bool first = true;
    while (pos <= term.size()) {
        std::size_t star = term.find('*', pos);
        if (star == std::string::npos) star = term.size();
        std::string_view factor = std::string_view(term).substr(pos, star - pos);
        if (!first) merged += '*';
        merged += (!factor.empty() && factor[0] == 'k') ? std::string_view("k") : factor;
        first = false;
        pos = star + 1;
    }
    term = merged;
}

// This reads the head a second time because char_equation rewound the request. Merging comes
// before s_power, so each power is taken from the term as stored.
void read_terms(Dod4& d) {
    read_request_head(d.request.get());
    d.term_table.clear();
    d.power_table.clear();
    for (std::string& term : read_record(d.request.get())) {
        if (d.merge_flag) merge_k(term);
        d.power_table.push_back(s_power(term));
        d.term_table.push_back(std::move(term));
    }
}

double value_of(Dod4& d, std::string_view x) { return value_of(x, d.value_table, value_options); }

// Each term without a k is added, with its s removed, to a0, a1 or a2 by its power of s. A power
// above 2 returns at once, without the rewind at the end.
Outcome char_equation(Dod4& d) {
    const RequestHead head = read_request_head(d.request.get());
    put(d.report.get(), "\n");
    put(d.report.get(), head.title);
    put(d.report.get(), "\n");
    if (head.threshold > 0.0f)
        std::fprintf(d.report.get(),
                     "RESULTS APPROXIMATED USING A THRESHOLD MAGNITUDE OF: %-2.2f\n\n",
                     head.threshold);

    d.a0.clear();
    d.a1.clear();
    d.a2.clear();
    std::string* coefficient[3] = {&d.a0, &d.a1, &d.a2};
    for (std::string& term : read_record(d.request.get())) {
        // A power above 2 ends the stage even for a k term.
        std::size_t power = s_power(term);
        if (power > 2) return Outcome::not_second_order;
        if (has_k(term)) continue;
        std::erase(term, 's');
        *coefficient[power] += term;
    }
    // A missing s**2 or s**0 coefficient leaves no Qo or fo to form.
    if (is_zero(d.a2) || is_zero(d.a0)) return Outcome::not_second_order;
    // An empty a1 still needs text to evaluate and print. Its value 0 then turns numbers off
    // below.
    if (d.a1.empty()) d.a1 = "+0";

    put(d.report.get(), "\t\t*************\n\t\t* Qo and fo *\n\t\t*************\n");
    if (d.have_values) {
        d.num.a0 = value_of(d, d.a0);
        d.num.a1 = value_of(d, d.a1);
        d.num.a2 = value_of(d, d.a2);
        // One zero coefficient turns numbers off for the rest of the stage, including both error
        // passes and the numerical box.
        if (d.num.a0 == 0.0 || d.num.a1 == 0.0 || d.num.a2 == 0.0) d.have_values = false;
    }
    const Typeset ts = d.typeset();
    d.qo_value = print_qo(ts, d.a2, d.a1, d.a0, d.have_values ? &d.num : nullptr);
    print_ratio(ts, d.a0, d.a2, "(2*PI*fo)**2 is:\n");
    if (d.have_values && d.num.a2 == 0.0) {
        put(d.report.get(), "\nfo = DIVIDE BY ZERO\n");
    } else if (d.have_values) {
        double r = d.num.a0 / d.num.a2;
        // When a0/a2 is negative, fo_value stays empty and numerical_evaluation reports that fo
        // could not be formed.
        if (r >= 0.0) {
            d.fo_value = std::sqrt(r) / two_pi;
            std::fprintf(d.report.get(), "\nfo = %6g Hz\n", *d.fo_value);
        }
    }
    // Rewinding lets read_terms read the head and record again.
    std::rewind(d.request.get());
    return Outcome::complete;
}

// Terms of power a or b are split into their ideal part (I, no k) and their error part (K, with
// k).
void error_pass(Dod4& d, int a, int b) {
    // D_A - D_B = K_A / I_A - K_B / I_B = (I_B K_A - I_A K_B) / (I_A I_B)
    std::string ia, ib, ka, kb;
    for (std::size_t i = 0; i < d.term_table.size(); ++i) {
        const std::string& term = d.term_table[i];
        const std::size_t power = d.power_table[i];
        if (power == static_cast<std::size_t>(a)) (has_k(term) ? ka : ia) += term;
        else if (power == static_cast<std::size_t>(b)) (has_k(term) ? kb : ib) += term;
    }

    if (d.have_values) {
        const double den_a = num_of(d, a);
        const double den_b = num_of(d, b);
        double diff = 0.0;
        if (den_a != 0.0 && den_b != 0.0) {
            // With values, the difference is K_A/I_A - K_B/I_B. For example, K_A = 4 with I_A = 2
            // and K_B = 3 with I_B = 1 give 2 - 3 = -1. If either denominator is zero, diff stays
            // 0.
            double ka_value = value_of(d, ka);
            double kb_value = value_of(d, kb);
            diff = ka_value / den_a - kb_value / den_b;
        }
        (b == 0 ? d.d2_d0 : d.d2_d1) = diff;
    }

    // p1 = I_B K_A, p2 = I_A K_B and m = I_A I_B, as in the formula above.
    std::string p1 = multiply(d.ctx, ib, ka);
    std::string p2 = multiply(d.ctx, ia, kb);
    std::string m = multiply(d.ctx, ia, ib);
    // The D2-D1 numerator and denominator differ by one power of s, which
    // cancels in the ratio: that pass writes them without s.
    const bool strip_s = b == 1;
    if (strip_s) strip_char(m, 's');
    std::string n = subtract(d.ctx, p1, p2);
    reduce(d.ctx, n);
    if (strip_s) strip_char(n, 's');

    std::string q, r;
    // q receives the factor common to the numerator's terms.
    common_factor(d.ctx, n, q);
    // A one-term denominator is all factor: it moves whole into r, and m is left as "+1".
    if (count_terms(m) > 1) {
        reduce(d.ctx, m);
        common_factor(d.ctx, m, r);
    } else {
        sortterm(d.ctx, m);
        r = m;
        m = "+1";
    }
    // cancel_pair is called only when both q and r hold a factor.
    if (!q.empty() && !r.empty()) cancel_pair(q, r);

    const Typeset ts = d.typeset();
    if (!q.empty() && q != "+1") {
        put(d.report.get(), "\n");
        put(d.report.get(), q);
        put(d.report.get(), " TIMES\n");
    }
    put(d.report.get(), "\n");
    print_paired(ts, n, true);
    put(d.report.get(), "\n");
    // With a factor the denominator is written as (r)*(m). Without one, only m is written.
    if (!r.empty() && r != "+1") {
        put(d.report.get(), "\nThe denominator is:\n\n(");
        print_expr(d.ctx, d.report.get(), r);
        put(d.report.get(), ")*(");
        print_paired(ts, m, false);
        put(d.report.get(), ")\n");
    } else {
        put(d.report.get(), "\nThe denominator is: \n\n");
        print_paired(ts, m, true);
        put(d.report.get(), "\n");
    }
}

void numerical_evaluation(Dod4& d) {
    put(d.report.get(),
        "\n\t\t*****************************\n"
        "\t\t*   NUMERICAL  EVALUATION   *\n"
        "\t\t*****************************\n");
    // The gain-bandwidth products the numbers rest on, one line per op amp
    // (k<n> = 1/GBP of XNOA<n>).
    for (const NamedValue& v : d.value_table)
        if (v.name.size() > 1 && v.name[0] == 'k' && v.value != 0.0)
            std::fprintf(d.report.get(), "\nGBP of XNOA%s = %6g Hz\n", v.name.c_str() + 1,
                         1.0 / v.value);
    // fo and Qo share the radicand a0/a2: a negative one leaves both unformed.
    const char* missing = !d.fo_value && !d.qo_value ? "fo and Qo"
                          : !d.fo_value              ? "fo"
                          : !d.qo_value              ? "Qo"
                                                     : nullptr;
    // The return comes before the optionals are dereferenced.
    if (missing) {
        std::fprintf(d.report.get(),
                     "\n%s could not be formed (negative value under the square root): "
                     "Dfo/fo and DQo/Qo are not evaluated.\n",
                     missing);
        return;
    }
    const double fo = *d.fo_value;
    const double qo = *d.qo_value;
    // For example, fo = 1000, D2-D1 = 0.002 and Qo = 0.5 give Dfo/fo = 2/1 = 2. With D2-D0 =
    // 0.001, DQo/Qo = 0.5*1000*0.001 - 2 = -1.5.
    const double dfo = (fo * d.d2_d1) / (2.0 * qo);
    const double dqo = qo * fo * d.d2_d0 - dfo;
    std::fprintf(d.report.get(), "\nDfo/fo = %6g\n", dfo);
    std::fprintf(d.report.get(), "\nDQo/Qo = %6g\n", dqo);
}

// char_equation must come first: it fills a0, a1, a2 and their values, then rewinds the request
// for read_terms.
Outcome analyse_request(Dod4& d) {
    if (char_equation(d) == Outcome::not_second_order) {
        write_not_second_order(d);
        return Outcome::not_second_order;
    }
    read_terms(d);
    put(d.report.get(),
        "\n\t\t**********************************\n"
        "\t\t* DQo/Qo = (D2-D0)foQo - Dfo/fo  *\n"
        "\t\t**********************************\n"
        "\nD2-D0:\t\twhere k{i} = 1/GBP{i}\n"
        "\nThe numerator is:\n");
    // The D2-D0 pass stores its number in d2_d0, and the D2-D1 pass stores its number in d2_d1.
    error_pass(d, 2, 0);
    put(d.report.get(),
        "\n\t\t*****************************\n"
        "\t\t* Dfo/fo = (D2-D1)fo/(2Qo)  *\n"
        "\t\t*****************************\n\nD2-D1 :"
        "\t\twhere k{i} = 1/GBP{i}\n");
    // D1 divides by the ideal s**1 coefficient: without one there is no
    // ratio to write, only "+1 over +1", which would read as a value.
    if (is_zero(d.a1)) {
        put(d.report.get(),
            "\nD2-D1 and Dfo/fo are not formed: the ideal characteristic equation has no "
            "s**1 term.\n");
    } else {
        put(d.report.get(), "\nThe numerator is:\n");
        error_pass(d, 2, 1);
    }
    // The box uses fo_value, qo_value and both differences set above.
    if (d.have_values) numerical_evaluation(d);
    return Outcome::complete;
}

// The request and report streams stay open, and dod4_main's finish closes them.
Outcome analyse_errors(Dod4& d) {
    inform(d);
    return analyse_request(d);
}

}  // namespace tarvel::dod4
