// The formulas of the error report read back as arithmetic: for many
// second-order determinants with k terms, the typeset Qo, (2*PI*fo)**2 and
// both D differences are evaluated with values of every symbol and compared
// with the same quantities computed directly from the determinant's terms:
//   Qo = SQRT(a0 a2) / a1,  (2 PI fo)**2 = a0 / a2,
//   D2-D0 = K2/I2 - K0/I0,  D2-D1 = K2/I2 - K1/I1.
// Every s factor counts as the value of its element (sC1 as C1): the s
// characters balance in each ratio, so they change nothing.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <map>
#include <random>
#include <stdexcept>

#include "dod4_support.h"

using namespace tarvel;
using namespace tarvel::dod4;
using namespace dod4_test;
using tarvel_test::TempDir;

namespace {

// Arithmetic on the printed formulas: sums, products, parentheses, counts
// such as 2*G1, and SQRT{...}; blanks and line breaks are ignored.
struct Reader {
    std::string text;
    const std::map<std::string, double>& values;
    std::size_t pos = 0;

    char peek() const { return pos < text.size() ? text[pos] : '\0'; }

    double sum() {
        double total = 0.0;
        bool first = true;
        while (true) {
            char c = peek();
            double sign = 1.0;
            if (c == '+' || c == '-') {
                sign = c == '-' ? -1.0 : 1.0;
                ++pos;
            } else if (!first) {
                break;
            }
            total += sign * product();
            first = false;
        }
        return total;
    }

    double product() {
        double p = factor();
        while (peek() == '*') {
            ++pos;
            p *= factor();
        }
        return p;
    }

    double factor() {
        char c = peek();
        if (c == '(') {
            ++pos;
            double v = sum();
            expect(')');
            return v;
        }
        if (text.compare(pos, 5, "SQRT{") == 0) {
            pos += 5;
            double v = sum();
            expect('}');
            return std::sqrt(v);
        }
        std::size_t start = pos;
        while (std::isalnum(static_cast<unsigned char>(peek())) || peek() == '_') ++pos;
        std::string word = text.substr(start, pos - start);
        if (word.empty())
            throw std::runtime_error("no factor at " + std::to_string(start) + " in " + text);
        if (std::isdigit(static_cast<unsigned char>(word[0]))) return std::stod(word);
        auto it = values.find(word[0] == 's' ? word.substr(1) : word);
        if (it == values.end()) throw std::runtime_error("unknown symbol " + word);
        return it->second;
    }

    void expect(char c) {
        if (peek() != c) throw std::runtime_error(std::string("expected ") + c + " in " + text);
        ++pos;
    }
};

double evaluate(const std::string& printed, const std::map<std::string, double>& values) {
    std::string compact;
    for (char c : printed)
        if (!std::isspace(static_cast<unsigned char>(c))) compact += c;
    Reader r{compact, values};
    double v = r.sum();
    if (r.pos != compact.size()) throw std::runtime_error("left over in " + compact);
    return v;
}

// A typeset ratio: the lines above the rule of dashes over those below it.
double evaluate_ratio(const std::string& block, const std::map<std::string, double>& values) {
    std::size_t line = 0;
    while (line < block.size()) {
        std::size_t end = block.find('\n', line);
        if (end == std::string::npos) end = block.size();
        if (end > line && block.find_first_not_of('-', line) >= end)
            return evaluate(block.substr(0, line), values) / evaluate(block.substr(end), values);
        line = end + 1;
    }
    throw std::runtime_error("no rule in " + block);
}

std::string between(const std::string& text, const std::string& from, const std::string& to) {
    std::size_t a = text.find(from);
    if (a == std::string::npos) throw std::runtime_error("missing " + from);
    a += from.size();
    std::size_t b = to.empty() ? text.size() : text.find(to, a);
    if (b == std::string::npos) throw std::runtime_error("missing " + to);
    return text.substr(a, b - a);
}

// One pass: ["q TIMES"] numerator, "The denominator is:" denominator.
double evaluate_pass(const std::string& pass, const std::map<std::string, double>& values) {
    const std::string den_label = "\nThe denominator is:";
    std::size_t split = pass.find(den_label);
    if (split == std::string::npos) throw std::runtime_error("no denominator in " + pass);
    std::string upper = pass.substr(0, split);
    double q = 1.0;
    if (std::size_t times = upper.find(" TIMES\n"); times != std::string::npos) {
        q = evaluate(upper.substr(0, times), values);
        upper = upper.substr(times + 7);
    }
    std::string lower = pass.substr(split + den_label.size());
    lower = lower.substr(lower.find("\n\n") + 2);
    return q * evaluate(upper, values) / evaluate(lower, values);
}

struct Determinant {
    std::vector<std::string> terms;
    double ideal[3] = {0, 0, 0};  // a0, a1, a2
    double k[3] = {0, 0, 0};      // K0, K1, K2
};

// Random terms over C1..C3 (as sC in the terms), G1..G4, k1, k2.
Determinant random_determinant(std::mt19937& gen, const std::map<std::string, double>& values) {
    auto pick = [&](int n) { return std::uniform_int_distribution<int>(1, n)(gen); };
    Determinant d;
    auto add = [&](int power, bool with_k, bool negative) {
        std::vector<std::string> factors;
        double v = 1.0;
        for (int i = 0; i < power; ++i) {
            std::string c = "C" + std::to_string(pick(3));
            factors.push_back("s" + c);
            v *= values.at(c);
        }
        int gs = pick(3) - 1;
        if (power == 0 && gs == 0) gs = 1;
        for (int i = 0; i < gs; ++i) {
            std::string g = "G" + std::to_string(pick(4));
            factors.push_back(g);
            v *= values.at(g);
        }
        if (with_k) {
            std::string k = "k" + std::to_string(pick(2));
            factors.push_back(k);
            v *= values.at(k);
        }
        std::shuffle(factors.begin(), factors.end(), gen);
        std::string term = negative ? "-" : "+";
        for (std::size_t i = 0; i < factors.size(); ++i) term += (i ? "*" : "") + factors[i];
        d.terms.push_back(term);
        (with_k ? d.k : d.ideal)[power] += negative ? -v : v;
    };
    for (int power = 0; power < 3; ++power) {
        int ideal = pick(3), ks = pick(4) - 1;
        for (int i = 0; i < ideal; ++i) add(power, false, false);
        for (int i = 0; i < ks; ++i) add(power, true, pick(3) == 1);
    }
    // Opposite signs of a0 and a2 (an unstable circuit): only the s**0
    // terms are negated.
    if (pick(4) == 1) {
        for (auto& t : d.terms)
            if (std::count(t.begin(), t.end(), 's') == 0) t[0] = t[0] == '+' ? '-' : '+';
        d.ideal[0] = -d.ideal[0];
        d.k[0] = -d.k[0];
    }
    // A determinant often comes out negated as a whole.
    if (pick(3) == 1) {
        for (auto& t : d.terms) t[0] = t[0] == '+' ? '-' : '+';
        for (int p = 0; p < 3; ++p) {
            d.ideal[p] = -d.ideal[p];
            d.k[p] = -d.k[p];
        }
    }
    std::shuffle(d.terms.begin(), d.terms.end(), gen);
    return d;
}

void expect_near_rel(double got, double want, double scale, const std::string& what) {
    EXPECT_NEAR(got, want, 1e-9 * (std::fabs(scale) + 1e-30)) << what;
}

}  // namespace

TEST(Dod4Formulas, ReportFormulasEvaluateToTheQuantitiesOfTheDeterminant) {
    std::mt19937 gen(20261216);
    std::uniform_real_distribution<double> value(0.5, 2.0);
    for (int round = 0; round < 150; ++round) {
        std::map<std::string, double> values;
        for (const char* name : {"C1", "C2", "C3", "G1", "G2", "G3", "G4", "k1", "k2"})
            values[name] = value(gen);
        // Every third round merges the k symbols into one k, which stands
        // for op amps of one GBP.
        const int merge = round % 3 == 0;
        if (merge) values["k"] = values["k2"] = values["k1"];
        Determinant d = random_determinant(gen, values);
        std::string listing = merge ? "(merged) " : "";
        for (const auto& t : d.terms) listing += t + " ";

        TempDir dir;
        auto a = analyse(dir, d.terms, nullptr, merge);
        ASSERT_EQ(a.outcome, Outcome::complete) << listing;
        const double a0 = d.ideal[0], a1 = d.ideal[1], a2 = d.ideal[2];
        const double d20_parts = std::fabs(d.k[2] / a2) + std::fabs(d.k[0] / a0);
        const double d21_parts = std::fabs(d.k[2] / a2) + std::fabs(d.k[1] / a1);
        try {
            const std::string& r = a.report;
            // a1's common factor is written as the root of its square, and a1
            // without one is written whole: the sign of a negated determinant
            // depends on the layout, the magnitude does not. (A negative a0 a2
            // has no real root to compare.)
            if (a0 * a2 > 0.0) {
                double qo =
                    evaluate_ratio(between(r, "\nQo is:\n\n", "\n(2*PI*fo)**2 is:\n"), values);
                expect_near_rel(std::fabs(qo), std::sqrt(a0 * a2) / std::fabs(a1), qo,
                                "Qo: " + listing + "\n" + r);
            }
            double wo2 = evaluate_ratio(
                between(r, "\n(2*PI*fo)**2 is:\n\n", "\n\t\t**********************************"),
                values);
            expect_near_rel(wo2, a0 / a2, wo2, "Wo**2: " + listing + "\n" + r);
            double d20 =
                evaluate_pass(between(r, "\nD2-D0:\t\twhere k{i} = 1/GBP{i}\n\nThe numerator is:\n",
                                      "\n\t\t*****************************"),
                              values);
            expect_near_rel(d20, d.k[2] / a2 - d.k[0] / a0, d20_parts,
                            "D2-D0: " + listing + "\n" + r);
            double d21 = evaluate_pass(
                between(r, "\nD2-D1 :\t\twhere k{i} = 1/GBP{i}\n\nThe numerator is:\n", ""),
                values);
            expect_near_rel(d21, d.k[2] / a2 - d.k[1] / a1, d21_parts,
                            "D2-D1: " + listing + "\n" + r);
        } catch (const std::exception& e) {
            ADD_FAILURE() << e.what() << "\n" << listing << "\n" << a.report;
        }
        if (HasFailure()) break;
    }
}

TEST(Dod4Formulas, NumbersAgreeWithTheDeterminant) {
    std::mt19937 gen(1216);
    std::uniform_int_distribution<int> hundredths(50, 200);
    const double two_pi = 6.283185307179586;
    for (int round = 0; round < 100; ++round) {
        std::map<std::string, double> values;
        std::vector<std::string> listed;  // the hand-off's value lines, as RAD2 names them
        for (const char* name : {"C1", "C2", "C3", "G1", "G2", "G3", "G4", "k1", "k2"}) {
            char text[32];
            std::snprintf(text, sizeof text, "%g", hundredths(gen) / 100.0);
            values[name] = std::strtod(text, nullptr);
            listed.push_back((name[0] == 'C' ? "s" : "") + std::string(name) + " " + text);
        }
        Determinant d = random_determinant(gen, values);
        std::string listing;
        for (const auto& t : d.terms) listing += t + " ";

        TempDir dir;
        auto a = analyse(dir, d.terms, &listed);
        ASSERT_EQ(a.outcome, Outcome::complete) << listing;
        const double a0 = d.ideal[0], a1 = d.ideal[1], a2 = d.ideal[2];
        const std::string& r = a.report;
        const std::string why = listing + "\n" + r;
        ASSERT_TRUE(a.state.have_values) << why;

        const double d20 = d.k[2] / a2 - d.k[0] / a0;
        const double d21 = d.k[2] / a2 - d.k[1] / a1;
        expect_near_rel(a.state.d2_d0, d20, std::fabs(d.k[2] / a2) + std::fabs(d.k[0] / a0), why);
        expect_near_rel(a.state.d2_d1, d21, std::fabs(d.k[2] / a2) + std::fabs(d.k[1] / a1), why);

        if (a0 / a2 < 0.0) {
            // Neither number can be formed: no Qo or fo line, and one line
            // in the numerical box says why.
            EXPECT_EQ(r.find("\n = "), std::string::npos) << why;
            EXPECT_EQ(r.find("\nfo = "), std::string::npos) << why;
            EXPECT_NE(r.find("\nfo and Qo could not be formed"), std::string::npos) << why;
            EXPECT_EQ(r.find("\nDfo/fo = "), std::string::npos) << why;
            continue;
        }
        // Printed with six significant digits.
        const double fo = std::sqrt(a0 / a2) / two_pi;
        const double qo = a2 * std::sqrt(a0 / a2) / a1;
        EXPECT_NEAR(number_after(r, "\nfo = "), fo, 1e-5 * fo) << why;
        const std::size_t fo_at = r.find("\nfo = ") + 1;
        const std::string fo_line = r.substr(fo_at, r.find('\n', fo_at) - fo_at);
        EXPECT_TRUE(fo_line.ends_with(" Hz")) << fo_line;
        EXPECT_NEAR(number_after(r, "\n = "), qo, 1e-5 * std::fabs(qo)) << why;
        const double dfo = fo * d21 / (2.0 * qo);
        const double dqo = qo * fo * d20 - dfo;
        EXPECT_NEAR(number_after(r, "\nDfo/fo = "), dfo, 1e-5 * std::fabs(dfo) + 1e-12) << why;
        EXPECT_NEAR(number_after(r, "\nDQo/Qo = "), dqo,
                    1e-5 * (std::fabs(qo * fo * d20) + std::fabs(dfo)) + 1e-12)
            << why;
        if (HasFailure()) break;
    }
}
