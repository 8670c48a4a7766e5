// The report of a result and the threshold approximation, as streamed over
// the text, against their plain forms: sort_terms rebuilding the text and
// print_numeric walking it with term_value; the approximation built from
// group strings. Random results and determinants the program computed.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <vector>

#include "algebra/algebra.h"
#include "common/factors.h"
#include "rad2/approx.h"
#include "rad2/load.h"
#include "support/scripted_console.h"
#include "rad2/sorting.h"
#include "dod4/dod4.h"
#include "rad2/rad2.h"
#include "zuz3/zuz3.h"
#include "support/real_results.h"

using namespace tarvel;
using namespace tarvel::rad2;
using tarvel_test::MemoryFile;
using tarvel_test::ScriptedConsole;

namespace {

const AlgebraContext ctx{Stage::rad2, false};

const std::vector<std::string> names = {"sC1", "sC2", "sL3", "G1", "G2", "GM", "GO", "kA", "A#"};

ValueTable full_table() {
    return {{"sC1", 1e-9}, {"sC2", 2.2e-9}, {"sL3", 1e-3}, {"G1", 1e-3}, {"G2", 5e-4},
            {"GM", 0.04},  {"GO", 1e-5},    {"kA", 1e-6},  {"A#", -3.0}, {"GM", 99.0}};
}

// A result as the solver holds it: canonical, with repeated terms, several
// powers of s, terms with k and values of both signs.
std::string random_result(std::mt19937& rng) {
    std::uniform_int_distribution<int> terms(1, 12), factors(1, 4),
        pick(0, static_cast<int>(names.size()) - 1), copies(1, 3);
    std::string e;
    for (int t = terms(rng); t > 0; --t) {
        std::string term(1, rng() % 2 ? '+' : '-');
        for (int f = factors(rng); f > 0; --f)
            term += (term.size() > 1 ? "*" : "") + names[pick(rng)];
        for (int c = copies(rng); c > 0; --c) e += term;
    }
    reduce(ctx, e);
    return e;
}

// print_numeric as it walks the text with term_value.
void plain_numeric(FILE* out, std::string_view expr, ValueTable& table) {
    if (expr.empty() || expr == "+0" || expr == "-0" || expr == "+1" || expr == "-1") return;
    std::fputs("NUMERICAL VALUE OF ABOVE SYMBOLIC RESULT\n\n", out);
    auto next = [&](size_t pos) {
        size_t end = expr.find_first_of("+-", pos + 1);
        return end == std::string_view::npos ? expr.size() : end;
    };
    size_t pos = 0;
    while (pos < expr.size()) {
        const int power = static_cast<int>(count_char(expr.substr(pos, next(pos) - pos), 's'));
        double sum = 0.0;
        while (pos < expr.size()) {
            const std::string_view term = expr.substr(pos, next(pos) - pos);
            if (static_cast<int>(count_char(term, 's')) != power) break;
            const double v = term_value(term, table, value_options);
            sum += term[0] == '-' ? -v : v;
            pos = next(pos);
        }
        std::fprintf(out, "%c %6g * s**%d ", sum < 0 ? '-' : '+', std::fabs(sum), power);
    }
    std::fputs("\n\n************************************************\n\n", out);
}

struct Printed {
    std::string file, console;
    ValueTable table;
};

Printed plain_report(const std::string& expr, bool by_var, const std::string& var, bool numeric,
                     ValueTable table, const std::string& answers) {
    MemoryFile out;
    ScriptedConsole console(answers);
    std::string copy = expr;
    sort_terms(ctx, out.get(), copy, by_var, var);
    if (numeric) plain_numeric(out.get(), copy, table);
    return {out.text(), console.printed(), table};
}

Printed streamed_report(const std::string& expr, bool by_var, const std::string& var, bool numeric,
                        ValueTable table, const std::string& answers) {
    MemoryFile out;
    ScriptedConsole console(answers);
    report_sorted(ctx, out.get(), expr, by_var, var, numeric ? &table : nullptr);
    return {out.text(), console.printed(), table};
}

void expect_same_report(const std::string& expr, const std::string& what,
                        const ValueTable& table = full_table(), const std::string& answers = "") {
    for (bool by_var : {false, true})
        for (bool numeric : {false, true}) {
            SCOPED_TRACE(what + (by_var ? " by GM" : "") + (numeric ? " numeric" : "") + ": " +
                         expr.substr(0, 200));
            const Printed a = plain_report(expr, by_var, "GM", numeric, table, answers);
            const Printed b = streamed_report(expr, by_var, "GM", numeric, table, answers);
            EXPECT_EQ(b.file, a.file);
            EXPECT_EQ(b.console, a.console);
            ASSERT_EQ(b.table.size(), a.table.size());
            for (std::size_t i = 0; i < a.table.size(); ++i)
                EXPECT_EQ(b.table[i].name, a.table[i].name);
        }
}

void expect_same_approximation(const std::string& expr, double t, const std::string& what,
                               const ValueTable& table = full_table(),
                               const std::string& answers = "") {
    SCOPED_TRACE(what + " t=" + std::to_string(t) + ": " + expr.substr(0, 200));
    ValueTable ta = table, tb = table;
    std::string plain, streamed = expr, plain_console, streamed_console;
    {
        ScriptedConsole console(answers);
        plain = approximate_by_groups(ctx, expr, t, ta);
        plain_console = console.printed();
    }
    {
        ScriptedConsole console(answers);
        approximate_in_place(ctx, streamed, t, tb);
        streamed_console = console.printed();
    }
    EXPECT_EQ(streamed, plain);
    EXPECT_EQ(streamed_console, plain_console);
    EXPECT_EQ(tb.size(), ta.size());
}

// The approximation of a text its owner keeps, and the report of the kept
// terms with the values the approximation found, as it stands and negated,
// against the plain paths.
void expect_same_handed_report(const std::string& expr, double t, const std::string& what,
                               const ValueTable& table = full_table()) {
    SCOPED_TRACE(what + " t=" + std::to_string(t) + ": " + expr.substr(0, 200));
    ValueTable ta = table, tb = table;
    std::string kept = expr;
    KeptTerms found, shared_found;
    approximate_in_place(ctx, kept, t, ta, &found);
    SharedText shared = SharedText::borrow(expr);
    approximate_shared(ctx, shared, t, tb, &shared_found);
    EXPECT_EQ(shared.text(), kept);
    EXPECT_EQ(shared_found.values, found.values);
    EXPECT_EQ(shared_found.s_powers, found.s_powers);
    if (shared.shared()) {
        EXPECT_EQ(kept, expr);
    }
    const std::vector<double>& values = found.values;
    if (!values.empty()) {
        // One value and one power of s (its count of s) per kept term.
        std::vector<std::uint16_t> powers;
        for (std::size_t pos = 0; pos < kept.size(); pos = term_end(kept, pos))
            powers.push_back(static_cast<std::uint16_t>(
                count_char(std::string_view(kept).substr(pos, term_end(kept, pos) - pos), 's')));
        EXPECT_EQ(values.size(), powers.size());
        EXPECT_EQ(found.s_powers, powers);
    }
    std::string negated = kept;
    negate(negated);
    for (bool by_var : {false, true})
        for (bool minus : {false, true}) {
            SCOPED_TRACE(std::string(by_var ? "by GM" : "") + (minus ? " negated" : ""));
            const Printed a = plain_report(minus ? negated : kept, by_var, "GM", true, table, "");
            MemoryFile out;
            ValueTable tc = table;
            report_sorted(ctx, out.get(), ReportedText{kept, minus, &values, &found.s_powers},
                          by_var, "GM", &tc);
            EXPECT_EQ(out.text(), a.file);
            MemoryFile plain_out;
            report_sorted(ctx, plain_out.get(), ReportedText{kept, minus}, by_var, "GM", nullptr);
            EXPECT_EQ(plain_out.text(),
                      plain_report(minus ? negated : kept, by_var, "GM", false, table, "").file);
        }
}

}  // namespace

TEST(ReportPaths, HandedValuesAndNegationReportAsThePlainPath) {
    std::mt19937 rng(4711);
    for (int i = 0; i < 300; ++i) {
        const std::string e = random_result(rng);
        for (double t : {0.5, 0.01, 1e-9})
            expect_same_handed_report(e, t, "random " + std::to_string(i));
    }
    for (const char* e : {"+0", "+1", "-1", "+GM", "-sC1*sC1*sC1", "+1+1+1", "+GM+sC1*GO"})
        expect_same_handed_report(e, 0.1, "edge");
}

TEST(ReportPaths, PowersHandedForAnotherTextAreWorkedOutAgain) {
    // One power too few, or one too many: the report counts them itself.
    const std::string expr = "+sC1*sC2*G1+sC1*GM+G1*GO";
    const std::vector<std::uint16_t> too_few = {2, 1}, too_many = {2, 1, 0, 0};
    const std::string expected = plain_report(expr, false, "GM", false, full_table(), "").file;
    for (const auto* powers : {&too_few, &too_many}) {
        MemoryFile out;
        report_sorted(ctx, out.get(), ReportedText{expr, false, nullptr, powers}, false, "GM",
                      nullptr);
        EXPECT_EQ(out.text(), expected);
    }
}

TEST(ReportPaths, ValueLookupTellsNamesOfEveryLengthApart) {
    // Names of 1 to 12 bytes, each beside names that agree with it in all
    // but the last byte, in all but the first, or that one byte longer or
    // shorter: only a name in the table has its value.
    ValueTable table;
    std::vector<std::string> known, unknown;
    for (std::size_t n = 1; n <= 12; ++n) {
        std::string name = "G";
        for (std::size_t i = 1; i < n; ++i) name += static_cast<char>('A' + (i * 7 + n) % 26);
        table.push_back({name, static_cast<double>(n) + 0.5});
        known.push_back(name);
        std::string last = name, first = name;
        last.back() = last.back() == 'Z' ? 'Y' : static_cast<char>(last.back() + 1);
        first[0] = 'R';
        unknown.push_back(last);
        unknown.push_back(first);
        unknown.push_back(name + "Q");
    }
    ValueTable reference = table;
    for (const ValueOptions& options : {rad2::value_options, dod4::value_options}) {
        ValueLookup lookup(table, options);
        for (int round = 0; round < 2; ++round)  // with and without a shared leading factor
            for (const std::string& name : known) {
                const std::string term = round ? "+" + name : "+" + known[3] + "*" + name;
                double v = 0;
                ASSERT_TRUE(lookup.known(term, v)) << term;
                EXPECT_EQ(v, term_value(term, reference, options)) << term;
            }
        for (const std::string& name : unknown) {
            double v = 0;
            if (std::find(known.begin(), known.end(), name) != known.end()) continue;
            EXPECT_FALSE(lookup.known("+" + name, v)) << name;
        }
    }
}

TEST(ReportPaths, RandomResultsReportAsThePlainPathReports) {
    std::mt19937 rng(1612);
    for (int i = 0; i < 400; ++i)
        expect_same_report(random_result(rng), "random " + std::to_string(i));
    for (const char* e : {"+0", "+1", "-1", "+GM", "-sC1*sC1*sC1", "+1+1+1", "GM+GO", "+GM+sC1*GO"})
        expect_same_report(e, "edge");
}

TEST(ReportPaths, MissingValuesAreAskedInTheSameOrder) {
    std::mt19937 rng(7);
    const ValueTable few = {{"G1", 1e-3}, {"sC1", 1e-9}};
    // Every other name is asked for once, in the order the terms meet it.
    const std::string answers = "1\n2\n3\n4\n5\n6\n7\n8\n9\n10\n";
    for (int i = 0; i < 60; ++i) {
        const std::string e = random_result(rng);
        expect_same_report(e, "asked " + std::to_string(i), few, answers);
        expect_same_approximation(e, 0.1, "asked " + std::to_string(i), few, answers);
    }
}

TEST(ReportPaths, RandomApproximationsKeepThePlainPathsTerms) {
    std::mt19937 rng(99);
    for (int i = 0; i < 400; ++i) {
        const std::string e = random_result(rng);
        for (double t : {0.9, 0.1, 0.01, 1e-6})
            expect_same_approximation(e, t, "random " + std::to_string(i));
    }
    // Text that is not canonical: the plain path's order by body is kept.
    for (const char* e :
         {"+GM*GO+GO*G1+G1*G2", "+G1-G1+GM", "+GM+GM-GM", "GM+GO*G1", "+sC1+GM+sC1*GO"})
        for (double t : {0.5, 0.01, 2.0}) expect_same_approximation(e, t, "unsorted");
}

TEST(ReportPaths, ComputedDeterminantsReportAndApproximateAsThePlainPaths) {
    const ValueTable values = {
        {"G1", 1e-3},   {"G2", 2e-3},  {"G3", 5e-4},  {"G4", 1e-4},  {"G5", 1e-3},  {"G6", 1e-3},
        {"G7", 1e-3},   {"G8", 1e-3},  {"G9", 1e-3},  {"sC1", 1e-9}, {"sC2", 1e-8}, {"sC3", 1e-9},
        {"sC4", 1e-10}, {"sC5", 1e-9}, {"sC6", 1e-9}, {"sC7", 1e-9}, {"sC8", 1e-9}, {"sC9", 1e-9}};
    for (const auto& r : tarvel_test::real_results()) {
        if (r.circuit == "diffpair") continue;  // its device symbols are not in the table
        expect_same_report(r.denominator, r.circuit, values);
        expect_same_report(r.numerator, r.circuit, values);
        for (double t : {0.5, 0.05, 0.001}) {
            expect_same_approximation(r.denominator, t, r.circuit, values);
            expect_same_handed_report(r.denominator, t, r.circuit, values);
        }
        expect_same_handed_report(r.numerator, 0.01, r.circuit, values);
    }
}

TEST(ReportPaths, ValueLookupGivesTermValue) {
    std::mt19937 rng(3);
    for (const ValueOptions& options :
         {rad2::value_options, zuz3::value_options, dod4::value_options}) {
        ValueTable a = full_table(), b = full_table();
        ValueLookup lookup(b, options);
        for (int i = 0; i < 300; ++i) {
            const std::string e = random_result(rng);
            std::vector<std::string_view> terms;
            for (std::size_t pos = 0; pos < e.size();) {
                const std::size_t end = term_end(e, pos);
                terms.emplace_back(e.data() + pos, end - pos);
                pos = end;
            }
            // In text order (neighbours share leading factors) and shuffled.
            for (bool shuffled : {false, true}) {
                if (shuffled) std::shuffle(terms.begin(), terms.end(), rng);
                for (std::string_view term : terms) {
                    double known = 0;
                    ASSERT_TRUE(lookup.known(term, known));
                    EXPECT_EQ(lookup.term(term), term_value(term, a, options)) << term;
                    EXPECT_EQ(known, term_value(term, a, options)) << term;
                }
            }
        }
    }
    // Terms that share part of a factor, empty and unit factors, a name
    // without a value between known ones, one after the other.
    const std::vector<std::string> terms = {
        "+G1*G2", "+G1*G2*GM", "+G1*G2*GMX", "+G1*G2*GM", "+G1", "+G1*", "+G1**G2", "-1*G1",
        "+kA*G1", "+G1*X9*G2", "+G1*G2", "G2*sC1", "+G2*sC1*sC1", "+G2*sC",
        // neighbours that part within the first eight bytes of the body, in
        // the second eight, and after them
        "+G1*G2*GM*sC1*sL3", "+G1*G2*GM*sC2*sL3", "+G1*G2*GO*sC2*sL3", "+G1*G2*GO*sC2*sL3*GM",
        "+G1*G2*GO*sC2*sL3*GO", "+G2*G2*GO*sC2*sL3*GO"};
    for (const ValueOptions& options : {rad2::value_options, dod4::value_options}) {
        ValueTable a = full_table(), b = full_table();
        ValueLookup lookup(b, options);
        for (const std::string& term : terms) {
            SCOPED_TRACE(term);
            double known = 0;
            const bool has_all = term.find("X9") == std::string::npos &&
                                 term.find("GMX") == std::string::npos &&
                                 term.find("sC*") == std::string::npos && term != "+G2*sC";
            EXPECT_EQ(lookup.known(term, known), has_all);
            if (has_all) {
                EXPECT_EQ(known, term_value(term, a, options));
            }
        }
    }
}

namespace {

// A random system over names the value table knows (and, in some rounds,
// one it does not), with k names, unit factors and names one of which is a
// prefix of another; the determinant as the solver forms it with numeric
// evaluation on.
struct Solved {
    Rad2 r;
    bool all_known = true;
};

Solved solved_with_facts(std::mt19937& rng, bool missing) {
    const std::vector<std::string> pool = {
        "sC1", "sC2", "sL3", "G1", "G2", "GM", "kA", "A#", "A", "1", "GLONGERTHANAWORD", "sCs2"};
    ValueTable table = {{"sC1", 1e-9},   {"sC2", 2.2e-9}, {"sL3", 1e-3},
                        {"G1", 1e-3},    {"G2", 5e-4},    {"GM", 0.04},
                        {"A#", -3.0},    {"A", 7.0},      {"GLONGERTHANAWORD", 3e-3},
                        {"sCs2", 4e-12}, {"GM", 99.0}};
    if (missing) table.erase(table.begin() + static_cast<long>(rng() % 3));
    Solved s;
    const std::size_t n = 2 + rng() % 3;
    alloc_matrix(s.r, n);
    for (std::size_t i = 0; i < n; ++i) {
        s.r.I[i] = i + 1 == n ? "+1" : "+0";
        for (std::size_t c = 0; c < n; ++c) {
            if (rng() % 3 == 0 && i != c) {
                s.r.Y[i][c] = "+0";
                continue;
            }
            std::string e;
            for (unsigned t = 0; t < 1 + rng() % 3; ++t) {
                std::string term = rng() % 2 ? "+" : "-";
                for (unsigned f = 0; f < 1 + rng() % 2; ++f) {
                    const std::string& name = pool[rng() % pool.size()];
                    // a unit stands alone: a longer body that starts with 1 takes
                    // the reference expansion, which gives no facts
                    if (name == "1") break;
                    term += (f ? "*" : "") + name;
                }
                if (term.size() == 1) term += "1";
                e += term;
                if (rng() % 4 == 0) e += term;  // written twice: a coefficient
            }
            reduce(ctx, e);
            s.r.Y[i][c] = e;
        }
    }
    s.r.numeric = true;
    s.r.values = table;
    return s;
}

}  // namespace

TEST(ReportPaths, EngineFactsAreThoseOfTheWrittenTerms) {
    // Each term's power of s and length are those of its text; with numeric
    // evaluation its value is term_value's, to the last bit, and whether it
    // holds a k is its text's too. A factor without a value, or no numeric
    // evaluation, leaves the values out. Sorted by a variable, its count of
    // the variable is var_power's over the whole term (the unity term's "1"
    // included); a variable with a sign or a "*", which could match across
    // factors, is left to the report.
    const std::vector<std::string> variables = {"GM", "G", "1", "A", "C", "O",
                                                "s",  "2", "G1*", "+A", "*"};
    std::mt19937 rng(2612);
    int with_values = 0;
    for (int round = 0; round < 240; ++round) {
        Solved s = solved_with_facts(rng, round % 4 == 3);
        s.r.numeric = round % 5 != 4;
        s.r.ctx.error_analysis = round % 3 == 0;  // products of two k terms dropped
        const std::string& variable = variables[static_cast<std::size_t>(round) % variables.size()];
        s.r.sort_by_variable = round % 7 != 6;
        s.r.sort_variable = variable;
        const bool counted =
            s.r.sort_by_variable && variable.find_first_of("+-*") == std::string::npos;
        const std::string& det = cramer_det(s.r, -1);
        const TermFacts& facts = s.r.result_facts[0];
        SCOPED_TRACE("round " + std::to_string(round) + ": " + det.substr(0, 200));
        bool known = s.r.numeric;
        ValueTable probe = s.r.values;
        for_each_term(det, [&](std::string_view term) {
            for_each_factor(term.substr(1), [&](std::string_view f) {
                if (!f.empty() && f[0] != '1' && f[0] != 'k' && !find_value(probe, f))
                    known = false;
            });
        });
        if (is_zero(det)) {
            EXPECT_EQ(facts.size(), 0u);
            continue;
        }
        EXPECT_EQ(facts.has_values(), known);
        with_values += known;
        std::size_t i = 0;
        for (std::size_t pos = 0; pos < det.size(); pos = term_end(det, pos), ++i) {
            const std::string_view term(det.data() + pos, term_end(det, pos) - pos);
            ASSERT_LT(i, facts.size());
            EXPECT_EQ(facts.s_powers[i], count_char(term, 's')) << term;
            EXPECT_EQ(facts.lengths[i], term.size()) << term;
            if (counted && i < facts.counts.size()) {
                EXPECT_EQ(facts.counts[i], var_power(term, variable)) << term << " by " << variable;
            }
            if (!known) continue;
            EXPECT_EQ(facts.values[i], term_value(term, probe, value_options)) << term;
            EXPECT_EQ(facts.with_k[i], term.find('k') != std::string_view::npos) << term;
        }
        EXPECT_EQ(i, facts.size());
        EXPECT_EQ(facts.s_powers.size(), i);
        EXPECT_EQ(facts.counts.size(), counted ? i : 0);
        EXPECT_EQ(facts.values.size(), known ? i : 0);
        EXPECT_EQ(facts.with_k.size(), known ? i : 0);
    }
    EXPECT_GT(with_values, 100);
}

TEST(ReportPaths, EngineCountsTheVariableInTheUnityTerm) {
    // | 1+GM  G1 |
    // | G1    1  |  = GM - G1*G1 + 1: the term without factors is written
    // "1", which the variable "1" matches once, as in the text.
    const struct {
        const char* variable;
        std::vector<std::uint16_t> counts;  // of "+GM", "-G1*G1", "+1"
    } cases[] = {{"1", {0, 2, 1}}, {"G1", {0, 2, 0}}, {"G", {1, 2, 0}}, {"M", {1, 0, 0}}};
    for (const auto& c : cases) {
        Rad2 r;
        alloc_matrix(r, 2);
        r.Y[0][0] = "+1+GM";
        r.Y[0][1] = r.Y[1][0] = "+G1";
        r.Y[1][1] = "+1";
        r.sort_by_variable = true;
        r.sort_variable = c.variable;
        const std::string& det = cramer_det(r, -1);
        ASSERT_EQ(det, "+GM-G1*G1+1");
        EXPECT_EQ(r.result_facts[0].counts, c.counts) << c.variable;
    }
}

TEST(ReportPaths, EngineFactsApproximateAndReportAsThePlainPaths) {
    std::mt19937 rng(1712);
    for (int round = 0; round < 150; ++round) {
        Solved s = solved_with_facts(rng, false);
        s.r.sort_by_variable = true;
        s.r.sort_variable = "GM";
        const std::string det = cramer_det(s.r, -1);
        const TermFacts& facts = s.r.result_facts[0];
        if (!facts.has_values()) continue;
        SCOPED_TRACE("round " + std::to_string(round) + ": " + det.substr(0, 200));
        // The report of the text as the engine wrote it, also sorted by a
        // variable (its powers handed over, or worked out; lengths taken).
        for (bool by_var : {false, true})
            for (bool minus : {false, true})
                for (bool counts : {false, true}) {
                    std::string negated = det;
                    if (minus) negate(negated);
                    const Printed a = plain_report(negated, by_var, "GM", true, s.r.values, "");
                    MemoryFile out;
                    ValueTable tc = s.r.values;
                    report_sorted(ctx, out.get(),
                                  ReportedText{det, minus, &facts.values, &facts.s_powers,
                                               &facts.lengths, counts ? &facts.counts : nullptr},
                                  by_var, "GM", &tc);
                    EXPECT_EQ(out.text(), a.file) << (by_var ? "by GM" : "")
                                                  << (minus ? " negated" : "")
                                                  << (counts ? " counts handed" : "");
                }
        // The approximation with the facts, and without them.
        for (double t : {0.5, 0.01}) {
            ValueTable ta = s.r.values, tb = s.r.values;
            SharedText with = SharedText::borrow(det), without = SharedText::borrow(det);
            KeptTerms kept_with, kept_without;
            // What the report is handed: the facts themselves when every
            // term stayed.
            const TermFacts& handed =
                approximate_shared(ctx, with, t, ta, &kept_with, &facts) ? facts : kept_with;
            EXPECT_FALSE(approximate_shared(ctx, without, t, tb, &kept_without));
            EXPECT_EQ(with.text(), without.text());
            EXPECT_EQ(with.shared(), without.shared());
            EXPECT_EQ(handed.values, kept_without.values);
            EXPECT_EQ(handed.s_powers, kept_without.s_powers);
            EXPECT_EQ(handed.lengths, kept_without.lengths);
            // The counts of the variable go with the kept terms (a lone
            // term is not approximated, and nothing is handed over).
            std::vector<std::uint16_t> counts;
            for_each_term(with.view(), [&](std::string_view term) {
                counts.push_back(static_cast<std::uint16_t>(var_power(term, "GM")));
            });
            if (handed.size() != 0) {
                EXPECT_EQ(handed.counts, counts);
            }
        }
    }
}

TEST(ReportPaths, FactsOfAnotherTextAreSetAside) {
    // Facts one term short, one term long, or with a length that does not
    // fit: the approximation and the report work the terms out themselves.
    const std::string expr = "+sC1*sC2*G1+sC1*GM+G1*GO";
    ValueTable table = full_table();
    table.push_back({"GO", 1e-5});
    const TermFacts right = {.s_powers = {2, 1, 0},
                             .lengths = {11, 7, 6},
                             .values = {2.2e-21, 0.04e-9, 1e-8},
                             .with_k = {0, 0, 0},
                             .counts = {}};
    TermFacts short_one = right, long_one = right, misfit = right;
    for (auto* v : {&short_one.values}) v->pop_back();
    short_one.s_powers.pop_back();
    short_one.with_k.pop_back();
    short_one.lengths.pop_back();
    long_one.values.push_back(1.0);
    long_one.s_powers.push_back(0);
    long_one.with_k.push_back(0);
    long_one.lengths.push_back(3);
    misfit.lengths = {11, 9, 4};
    ValueTable plain_table = table;
    SharedText plain = SharedText::borrow(expr);
    KeptTerms plain_kept;
    approximate_shared(ctx, plain, 0.5, plain_table, &plain_kept);
    const std::string plain_report_text = plain_report(expr, false, "GM", true, table, "").file;
    for (const TermFacts* facts : {&short_one, &long_one, &misfit}) {
        ValueTable t = table;
        SharedText text = SharedText::borrow(expr);
        KeptTerms kept;
        approximate_shared(ctx, text, 0.5, t, &kept, facts);
        EXPECT_EQ(text.text(), plain.text());
        EXPECT_EQ(kept.values, plain_kept.values);
        MemoryFile out;
        ValueTable tc = table;
        report_sorted(ctx, out.get(),
                      ReportedText{expr, false, nullptr, &facts->s_powers, &facts->lengths}, false,
                      "GM", &tc);
        EXPECT_EQ(out.text(), plain_report_text);
    }
}
