// Timing of the two routines that carry the determinant expansion: the
// reduction of a long unreduced sum and the product of two long sums.
#include <benchmark/benchmark.h>

#include <random>
#include <string>
#include <vector>

#include "algebra/algebra.h"

namespace {

// Default-constructed context passed unchanged to every reduce and multiply call in this file.
const tarvel::AlgebraContext rad2{};

// Pool of 47 factor names: G1 to G20 and sC1 to sC20 interleaved, then seven more. The generators
// pick from it uniformly by index, so every name is equally likely.
std::vector<std::string> symbol_set() {
    std::vector<std::string> s;
    for (int i = 1; i <= 20; ++i) {
        const std::string n = std::to_string(i);
        s.push_back(std::string("G").append(n));
        s.push_back(std::string("sC").append(n));
    }
    for (const char* d : {"GPI", "GM", "GO", "sCPI", "sCMU", "k1", "k2"}) s.push_back(d);
    return s;
}

// An unreduced sum as an expansion leaves it: terms of three to five
// factors in no particular order, with many equal and opposite copies.
std::string unreduced_sum(std::size_t terms, unsigned seed) {
    const auto sym = symbol_set();
    std::mt19937 rng(seed);
    std::uniform_int_distribution<std::size_t> pick(0, sym.size() - 1);
    std::uniform_int_distribution<int> nf(3, 5), coin(0, 1);
    std::string s;
    // About 20 characters per term is only an estimate. It saves reallocations, and a longer
    // result still grows.
    s.reserve(terms * 20);
    for (std::size_t i = 0; i < terms; ++i) {
        s += coin(rng) ? '+' : '-';
        int n = nf(rng);
        for (int j = 0; j < n; ++j) {
            if (j) s += '*';
            s += sym[pick(rng)];
        }
    }
    return s;
}

// Each of the `terms` terms has a random sign and exactly two factors, fixed by the seed. The
// product of two such sums therefore has n*n terms before any reduction, which is the item count
// the product benchmark reports.
std::string plain_sum(std::size_t terms, unsigned seed) {
    const auto sym = symbol_set();
    std::mt19937 rng(seed);
    std::uniform_int_distribution<std::size_t> pick(0, sym.size() - 1);
    std::uniform_int_distribution<int> coin(0, 1);
    std::string s;
    for (std::size_t i = 0; i < terms; ++i) {
        s += coin(rng) ? '+' : '-';
        s += sym[pick(rng)] + "*" + sym[pick(rng)];
    }
    return s;
}

void BM_ReduceUnreducedSum(benchmark::State& state) {
    // Seed 1 keeps the input identical from run to run, so timings of the same size compare.
    const std::string input = unreduced_sum(static_cast<std::size_t>(state.range(0)), 1);
    std::string work;
    for (auto _ : state) {
        // reduce works in place. The copy is made with the timer paused because reducing the
        // already reduced string again would time a different input.
        state.PauseTiming();
        work = input;
        state.ResumeTiming();
        tarvel::reduce(rad2, work);
        benchmark::DoNotOptimize(work.data());
    }
    // `work` holds the last iteration's result here, so terms_out is the size after reduction.
    state.counters["terms_out"] = static_cast<double>(tarvel::count_terms(work));
    state.counters["bytes_in"] = static_cast<double>(input.size());
    // Throughput is counted in input terms, so at Arg(100000) each iteration adds 100000 items.
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_ReduceUnreducedSum)
    ->Arg(10000)
    ->Arg(100000)
    ->Arg(1000000)
    ->Unit(benchmark::kMillisecond);

void BM_MultiplyTwoSums(benchmark::State& state) {
    const std::size_t n = static_cast<std::size_t>(state.range(0));
    const std::string a = plain_sum(n, 2), b = plain_sum(n, 3);
    std::string p;
    for (auto _ : state) {
        p = tarvel::multiply(rad2, a, b);
        benchmark::DoNotOptimize(p.data());
    }
    state.counters["bytes_out"] = static_cast<double>(p.size());
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(n * n));
}
BENCHMARK(BM_MultiplyTwoSums)->Arg(100)->Arg(1000)->Unit(benchmark::kMillisecond);

// The product followed by its reduction, as the rational routines use it.
void BM_MultiplyThenReduce(benchmark::State& state) {
    const std::size_t n = static_cast<std::size_t>(state.range(0));
    const std::string a = plain_sum(n, 4), b = plain_sum(n, 5);
    for (auto _ : state) {
        // A fresh product is built every iteration, so each reduce starts from the same unreduced
        // text.
        std::string p = tarvel::multiply(rad2, a, b);
        tarvel::reduce(rad2, p);
        benchmark::DoNotOptimize(p.data());
    }
}
BENCHMARK(BM_MultiplyThenReduce)->Arg(1000)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
