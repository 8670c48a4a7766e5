// Classification of second-order filter functions and their parameters:
// Qo, Wo**2 and fo of each denominator, the gain of each recognised
// numerator, and the zero of a band stop.
#include <cmath>
#include <cstdio>

#include "zuz3/zuz3.h"

namespace tarvel::zuz3 {

namespace {

// Turns rad/s into Hz: fo = sqrt(Wo**2) / two_pi.
constexpr double two_pi = 6.283185307179586;
constexpr const char* rule_line = "\n****************************************\n";

// Writes the bytes unformatted, so a "%" in the text is not read as a conversion.
void put(Zuz3& z, std::string_view text) {
    std::fwrite(text.data(), 1, text.size(), z.report.get());
}

void no_standard_form(Zuz3& z, const std::string& name) {
    std::fprintf(z.report.get(),
                 "\nThere exists no standard form second order filter function for : %s\n",
                 name.c_str());
}

// Running out of input or either marker name ends a section.
bool is_marker(const Labelled& f) { return f.at_end || f.name == ".END" || f.name == ".END2"; }

// The coefficient strings of one denominator; classification changes its
// own copy, so every numerator starts from the strings as read.
struct Denominator {
    std::string a0, a1, a2;
};

// Numbers are offered only while have_values holds; otherwise null is passed.
const DenValues* values_of(const Zuz3& z) { return z.have_values ? &z.num : nullptr; }

// The values are stored even when a0 is zero; only later uses check have_values.
void eval_denominator(Zuz3& z, const Denominator& d) {
    z.num.a0 = value_of(z, d.a0);
    z.num.a1 = value_of(z, d.a1);
    z.num.a2 = value_of(z, d.a2);
    // A zero a0 switches numbers off for the rest of the run.
    if (z.num.a0 == 0.0) z.have_values = false;
}

// Wo**2 = a0/a2: e.g. values a0 = 4e6 and a2 = 1 give r = 4e6 and fo = 2000/6.283 ≈ 318.3 Hz. A
// negative ratio prints no fo line.
void print_wo(Zuz3& z, const std::string& a0, const std::string& a2) {
    print_ratio(z.typeset(), a0, a2, "\nWo**2 is: \n");
    if (!z.have_values) return;
    if (z.num.a2 == 0.0) {
        put(z, "\nfo = DIVIDE BY ZERO\n");
        return;
    }
    double r = z.num.a0 / z.num.a2;
    if (r >= 0.0) std::fprintf(z.report.get(), "\nfo = %6gHz\n", std::sqrt(r) / two_pi);
}

// first_line is a format with one %s for the name; the gain is the value of b over den_value, the
// evaluated denominator coefficient of the same power.
void gain_report(Zuz3& z, const char* first_line, const std::string& name, const char* heading,
                 const std::string& b, const std::string& a, double den_value) {
    std::fprintf(z.report.get(), first_line, name.c_str());
    print_ratio(z.typeset(), b, a, heading);
    if (!z.have_values) return;
    if (den_value == 0.0) {
        put(z, "\n = DIVIDE BY ZERO\n");
        return;
    }
    std::fprintf(z.report.get(), "\n = %6g\n", value_of(z, b) / den_value);
}

// Wz**2 = b0/b2; the numerator is evaluated here because only denominator values are kept in
// z.num.
void band_stop_zero(Zuz3& z, const std::string& b0, const std::string& b2) {
    print_ratio(z.typeset(), b0, b2, "\nBAND STOP FREQUENCY (Wz**2) is: \n");
    if (!z.have_values) return;
    double v2 = value_of(z, b2);
    if (v2 == 0.0) {
        put(z, "\nfz = DIVIDE BY ZERO\n");
        return;
    }
    double r = value_of(z, b0) / v2;
    if (r >= 0.0) std::fprintf(z.report.get(), "\nfz = %6gHz\n", std::sqrt(r) / two_pi);
}

// Prints the gain as symbols only, with no numeric value.
void all_pass_gain(Zuz3& z, const std::string& name, const char* heading, const std::string& b0,
                   const std::string& a0) {
    std::fprintf(z.report.get(), "\nThere exists an ALL PASS filter for : %s\n", name.c_str());
    put(z, heading);
    print_expr(z.ctx, z.report.get(), b0);
    put(z, "\n--------------\n");
    print_expr(z.ctx, z.report.get(), a0);
    put(z, "\n");
}

// An all pass numerator mirrors the denominator with the s**1 sign flipped, so c1 is negated
// first; each pair then has common factors cancelled and is tested for a whole-number multiple,
// all in place on b and a.
void all_pass_test(Zuz3& z, Labelled& b, Denominator& a) {
    negate(b.c1);
    cancel_common(z.ctx, b.c0, a.a0);
    cancel_common(z.ctx, b.c1, a.a1);
    cancel_common(z.ctx, b.c2, a.a2);
    long r0 = is_multiple(z.ctx, b.c0, a.a0);
    long r1 = is_multiple(z.ctx, b.c1, a.a1);
    long r2 = is_multiple(z.ctx, b.c2, a.a2);
    if (same_ratio(r0, r1, r2)) {
        all_pass_gain(z, b.name, "\nALL PASS GAIN (Hap) is: \n\n", b.c0, a.a0);
        return;
    }
    // With the s**1 sign given back, equal ratios mean a constant multiple.
    std::string t = b.c1;
    negate(t);
    // Equal ratios with the original s**1 sign make the numerator a multiple of the denominator.
    if (same_ratio(r0, is_multiple(z.ctx, t, a.a1), r2)) {
        no_standard_form(z, b.name);
        return;
    }
    // Last resort after the cancellations: all three numerator strings equal, and all three
    // denominator strings equal.
    if (b.c0 == b.c1 && b.c1 == b.c2 && a.a0 == a.a1 && a.a1 == a.a2) {
        all_pass_gain(z, b.name, "\nALL PASS GAIN (Hap) is:\n\n", b.c0, a.a0);
        return;
    }
    no_standard_form(z, b.name);
}

// a is taken by value so all_pass_test's in-place cancellations reach only this numerator's copy.
// The set of nonzero powers picks the filter: s**0 alone low pass, s**2 alone high pass, s**1
// alone band pass, s**0 and s**2 band stop, all three the all pass test.
void classify(Zuz3& z, Labelled& b, Denominator a) {
    if (b.high_order) {
        no_standard_form(z, b.name);
        return;
    }
    // Absent powers become "+0" so later steps see a zero term rather than an empty string.
    const bool p0 = !is_zero(b.c0), p1 = !is_zero(b.c1), p2 = !is_zero(b.c2);
    if (!p0) b.c0 = "+0";
    if (!p1) b.c1 = "+0";
    if (!p2) b.c2 = "+0";

    if (p0 && !p1 && !p2) {
        gain_report(z, "\nThere exists a LOW PASS filter for : %s\n", b.name,
                    "\nLOW PASS GAIN (Hlp) is: \n", b.c0, a.a0, z.num.a0);
    } else if (!p0 && !p1 && p2) {
        gain_report(z, "\nThere exists a HIGH PASS filter for : %s\n", b.name,
                    "\nHIGH PASS GAIN (Hhp) is:\n", b.c2, a.a2, z.num.a2);
    } else if (!p0 && p1 && !p2) {
        gain_report(z, "\nThere exists a BAND PASS filter for : %s\n", b.name,
                    "\nBAND PASS GAIN (Hbp) is:\n", b.c1, a.a1, z.num.a1);
    } else if (p0 && !p1 && p2) {
        // Band stop needs its two numerator terms free of mixed signs.
        if (band_stop_signs(b.c0, b.c2)) {
            gain_report(z, "\nThere exists a BAND STOP filter for : %s\n", b.name,
                        "\nBAND STOP GAIN (Hbs) is: \n", b.c2, a.a2, z.num.a2);
            band_stop_zero(z, b.c0, b.c2);
        } else {
            no_standard_form(z, b.name);
        }
    } else if (p0 && p1 && p2) {
        all_pass_test(z, b, a);
    } else {
        no_standard_form(z, b.name);
    }
}

// Only a missing s**1 term is filled in; callers reject a missing s**0 or s**2 before this.
Denominator denominator_of(const Labelled& d) {
    Denominator a{d.c0, d.c1, d.c2};
    if (a.a1.empty()) a.a1 = "+0";
    return a;
}

void parameters(Zuz3& z, const Denominator& a) {
    print_qo(z.typeset(), a.a2, a.a1, a.a0, values_of(z));
    print_wo(z, a.a0, a.a2);
}

// One denominator serves every numerator up to the next marker. An unusable one (high order, or no
// s**0 or s**2 term) still has each of its numerators read and reported as having no standard
// form.
void first_section(Zuz3& z) {
    Labelled d = read_labelled(z.request.get());
    if (is_marker(d)) return;  // no denominator at all: nothing to analyse here
    if (d.high_order || d.c0.empty() || d.c2.empty()) {
        put(z, rule_line);
        no_standard_form(z, d.name);
        put(z, rule_line);
        for (;;) {
            Labelled b = read_labelled(z.request.get());
            if (is_marker(b)) return;
            no_standard_form(z, b.name);
            put(z, rule_line);
        }
    }
    const Denominator a = denominator_of(d);
    // Evaluation may switch values off for the rest of the run when a0 is zero.
    if (z.have_values) eval_denominator(z, a);
    put(z, "SECOND ORDER FILTER PARAMETERS:\n");
    parameters(z, a);
    put(z, rule_line);
    for (;;) {
        Labelled b = read_labelled(z.request.get());
        if (is_marker(b)) return;
        classify(z, b, a);
        put(z, rule_line);
    }
}

// Each denominator here is followed by exactly one numerator, and each pair gets its own
// parameters heading.
void second_section(Zuz3& z) {
    for (;;) {
        Labelled d = read_labelled(z.request.get());
        if (d.high_order) {
            no_standard_form(z, d.name);
            put(z, rule_line);
            // The high-order check comes before the marker check; the paired numerator is read
            // only to stay in step.
            if (is_marker(read_labelled(z.request.get()))) return;  // its numerator, dropped
            continue;
        }
        if (is_marker(d)) return;
        if (d.c0.empty() || d.c2.empty()) {
            no_standard_form(z, d.name);
            put(z, rule_line);
            if (is_marker(read_labelled(z.request.get()))) return;
            continue;
        }
        const Denominator a = denominator_of(d);
        if (z.have_values) eval_denominator(z, a);
        std::fprintf(z.report.get(), "\nSECOND ORDER FILTER PARAMETERS FOR : %s\n", d.name.c_str());
        parameters(z, a);
        Labelled b = read_labelled(z.request.get());
        if (is_marker(b)) return;  // a denominator without its numerator
        classify(z, b, a);
        put(z, rule_line);
    }
}

}  // namespace

double value_of(Zuz3& z, std::string_view x) { return value_of(x, z.value_table, value_options); }

// True unless the two terms together hold both signs: "+a" with "+b" passes, "+a" with "-b" fails,
// and two empty strings pass.
bool band_stop_signs(std::string_view b0, std::string_view b2) {
    bool minus = count_char(b0, '-') + count_char(b2, '-') > 0;
    bool plus = count_char(b0, '+') + count_char(b2, '+') > 0;
    return !(minus && plus);
}

// Both strings are reduced in place. Returns k when x is k times y, -k when y is k times x, else
// 0; equal strings give -1. E.g. lengths 12 and 4 give k = 3, so shorter is multiplied by "+1+1+1"
// and compared.
long is_multiple(const AlgebraContext& ctx, std::string& x, std::string& y) {
    reduce(ctx, x);
    reduce(ctx, y);
    // A k-fold copy of a canonical sum is exactly k times as long, so the
    // length ratio gives the only candidate k; the product check decides.
    const bool x_longer = x.size() > y.size();
    const std::string& longer = x_longer ? x : y;
    const std::string& shorter = x_longer ? y : x;
    // An empty shorter string would divide by zero in the length ratio.
    if (shorter.empty()) return 0;
    size_t k = (longer.size() + shorter.size() - 1) / shorter.size();
    std::string m;
    m.reserve(2 * k);
    for (size_t i = 0; i < k; ++i) m += "+1";
    std::string p = multiply(ctx, shorter, m);
    reduce(ctx, p);
    if (p != longer) return 0;
    return x_longer ? static_cast<long>(k) : -static_cast<long>(k);
}

// Zero means "no multiple", so three zeros never count as the same ratio.
bool same_ratio(long r0, long r1, long r2) { return r0 != 0 && r0 == r1 && r1 == r2; }

void analyse_sections(Zuz3& z) {
    first_section(z);
    second_section(z);
}

// inform must come first: it reads the hand-off, opens request and report, and writes the head the
// sections follow.
void analyse_filters(Zuz3& z) {
    inform(z);
    analyse_sections(z);
}

}  // namespace tarvel::zuz3
