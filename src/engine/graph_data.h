// The graph's levels, shared by the readers of the graph.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "engine/expansion.h"
#include "engine/run.h"

namespace tarvel::engine {

struct GraphData {
    // An edge joins minor `from` of the level below through row `row` of the
    // level's column; each term of that entry is one way along it.
    struct Edge {
        std::uint32_t from;
        std::uint32_t row;
        std::int8_t sign;
    };
    struct Level {
        std::vector<RowSet> rows;  // row set of each minor
        std::vector<std::uint32_t>
            edge_start;  // minor t's edges: [edge_start[t], edge_start[t + 1])
        std::vector<Edge> edges;
    };

    EngineRun run;
    std::vector<Level> levels;  // levels[j]: minors of the first j columns
    bool usable = false;
    bool zero = false;       // no transversal meets only non-zero entries
    bool odd = false;        // sign of the column order
    bool any_marks = false;  // truncation in k takes part

    GraphData(const SymMatrix& y, bool error_analysis);
    std::size_t column(std::size_t level) const;  // the column that level's minors end with
};

}  // namespace tarvel::engine
