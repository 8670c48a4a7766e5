// Inputs that once took quadratic or worse time, kept here as timings so a
// regression shows as a number; the tests check only what these inputs give.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "algebra/algebra.h"
#include "rad2/evaluate.h"
#include "vuv1/vuv1.h"

namespace {

std::string repeat(const std::string& term, std::size_t n) {
    std::string s;
    s.reserve(term.size() * n);
    for (std::size_t i = 0; i < n; ++i) s += term;
    return s;
}

// Terms without a partner are the worst case of a search for the opposite term.
void ReduceUnpairedTerms(benchmark::State& state) {
    std::vector<std::string> bodies;
    for (int i = 0; i < 100000; ++i) bodies.push_back("G" + std::to_string(i) + "*sC1");
    std::shuffle(bodies.begin(), bodies.end(), std::mt19937(7));
    std::string unreduced;
    for (const auto& b : bodies) unreduced += "-" + b;
    const tarvel::AlgebraContext ctx;
    for (auto _ : state) {
        std::string s = unreduced;
        tarvel::reduce(ctx, s);
        benchmark::DoNotOptimize(s);
    }
}
BENCHMARK(ReduceUnpairedTerms)->Unit(benchmark::kMillisecond);

// Reading every term of a long expression of one sign, then dividing a factor out.
void ReadOneSignedExpression(benchmark::State& state) {
    const std::string expr = repeat("+G1*sC2", 200000);
    const tarvel::AlgebraContext ctx;
    for (auto _ : state) {
        std::string term;
        for (std::size_t pos = 0; pos < expr.size();) pos = tarvel::getterm(ctx, expr, pos, term);
        std::string copy = expr;
        tarvel::divide_out(ctx, "G1", copy);
        benchmark::DoNotOptimize(copy);
    }
}
BENCHMARK(ReadOneSignedExpression)->Unit(benchmark::kMillisecond);

// 6000 chained shorts, and 6000 chained followers, reduced to one unknown.
void ReduceLongChains(benchmark::State& state) {
    const int n = 6000;
    std::string shorts = "SHORTS\nV1 1 0 AC 1\n", followers = "FOLLOWERS\nV1 1 0 AC 1\n";
    for (int k = n; k > 1; --k)
        shorts +=
            "D" + std::to_string(k) + " " + std::to_string(k) + " " + std::to_string(k - 1) + "\n";
    for (int k = 1; k <= n; ++k)
        shorts += "R" + std::to_string(k) + " " + std::to_string(k) + " 0 1\n";
    for (int k = 1; k < n; ++k)
        followers += "XOA" + std::to_string(k) + " " + std::to_string(k) + " " +
                     std::to_string(k + 1) + " " + std::to_string(k + 1) + "\n";
    followers += "RL " + std::to_string(n) + " 0 1\n";
    for (auto _ : state) {
        for (const std::string& netlist : {shorts, followers}) {
            tarvel::vuv1::Vuv1 run;
            benchmark::DoNotOptimize(tarvel::vuv1::netlist_to_matrix(netlist + ".END\n", run));
        }
    }
}
BENCHMARK(ReduceLongChains)->Unit(benchmark::kMillisecond);

// Whole numbers in equations are sums of unit terms: 3C/32767*s carries
// 32767 of them through every rational operation.
void LargestWholeNumberInAnEquation(benchmark::State& state) {
    const std::string det = "+G1*sC1";
    const std::string num = "+G1";
    tarvel::rad2::EquationSource src;
    src.unknowns = {"V1"};
    src.has_denominator = [] { return true; };
    src.denominator = [&]() -> const std::string& { return det; };
    src.numerator = [&](int) -> const std::string& { return num; };
    const tarvel::AlgebraContext ctx;
    for (auto _ : state) {
        for (auto mode : {tarvel::rad2::EvalMode::validate, tarvel::rad2::EvalMode::compute}) {
            tarvel::rad2::EvalState eval{ctx, src, {}};
            std::string text = "3C/32767*s";
            benchmark::DoNotOptimize(tarvel::rad2::evaluate_equation(text, mode, eval));
        }
    }
}
BENCHMARK(LargestWholeNumberInAnEquation)->Unit(benchmark::kMillisecond);

// Equations refused by the product and sum limits must be refused quickly.
void RefusedEquations(benchmark::State& state) {
    const std::string det = "+G1*sC1";
    const std::string num = "+G1";
    tarvel::rad2::EquationSource src;
    src.unknowns = {"V1", "V2"};
    src.has_denominator = [] { return true; };
    src.denominator = [&]() -> const std::string& { return det; };
    src.numerator = [&](int) -> const std::string& { return num; };
    std::string sum = "32767";
    for (int i = 1; i < 100; ++i) sum += "+32767";
    tarvel::AlgebraContext ctx;
    ctx.max_length = 1 << 18;
    for (auto _ : state) {
        for (const std::string& equation : {std::string("V1 * 32767*32767"), sum}) {
            tarvel::rad2::EvalState eval{ctx, src, {}};
            std::string text = equation;
            benchmark::DoNotOptimize(
                tarvel::rad2::evaluate_equation(text, tarvel::rad2::EvalMode::validate, eval));
        }
    }
}
BENCHMARK(RefusedEquations)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
