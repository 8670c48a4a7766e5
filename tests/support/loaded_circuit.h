// A netlist through the netlist reader and RAD2's loader: the matrix, the
// source vector, the values and whether k terms are truncated.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

#include "common/values.h"
#include "engine/determinant.h"
#include "rad2/load.h"
#include "rad2/rad2.h"
#include "support/run_tarvel.h"
#include "vuv1/vuv1.h"

namespace tarvel_test {

struct LoadedCircuit {
    tarvel::SymMatrix y;
    std::vector<std::string> source;
    bool error_analysis = false;
    tarvel::ValueTable values;
};

inline LoadedCircuit load_circuit(const std::string& netlist) {
    tarvel::vuv1::Vuv1 run;
    std::string mtx = tarvel::vuv1::netlist_to_matrix(netlist, run);
    TempDir dir;
    tarvel::rad2::Rad2 r;
    r.input_name = "c.mtx";
    r.data_name = dir.path + "/c.dat";
    r.ctx.error_analysis = run.nonideal_flag;
    r.input.reset(fmemopen(mtx.data(), mtx.size(), "r"));
    tarvel::rad2::getdata(r);
    return {r.Y, r.I, run.nonideal_flag, r.values};
}

}  // namespace tarvel_test
