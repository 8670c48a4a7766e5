// What a run produced, kept for the reports written after its last stage
// (the HTML page). The stages add to it only when the driver asked for such
// a report; the files they write stay what they are without it.
//
// Like the abort registry, it is process-wide: the stages run one after
// another in one process, and the driver reads the notes once they are done.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "common/handoff.h"

namespace tarvel {

// One equation of the solve dialogue and its result.
struct NotedFunction {
    std::string label;      // the equation as typed
    std::string num, den;   // exact, reduced, before any approximation
    std::string shown_num;  // as reported: approximated when a threshold
    std::string shown_den;  // was chosen, common factors cancelled
};

struct RunNotes {
    bool wanted = false;  // the driver will write a report after the run

    // VUV1
    std::string netlist_name;
    std::string netlist_text;

    // RAD2
    bool rad2_done = false;
    bool system_mode = false;
    bool data_file_mode = false;
    bool numeric = false;
    int error_analysis = 0;
    double threshold = 0.0;
    std::string input_name;                        // matrix or data file read
    std::string base_name;                         // input name without its extension
    std::string det_name;                          // empty in an error analysis
    std::string request_name;                      // .fun or .err; empty without a request
    std::string title;                             // without its newline
    std::vector<std::vector<std::string>> matrix;  // Y[row][col], canonical entries
    std::vector<std::string> sources;              // I[row]
    std::vector<std::string> unknowns;             // V1 .. without signs
    std::vector<std::pair<std::string, std::string>> node_names;  // V5 and "out"
    std::vector<NamedValue> values;                               // as RAD2 used them
    std::string determinant;                                      // slot 0 when formed
    std::vector<NotedFunction> functions;
};

RunNotes& run_notes();

}  // namespace tarvel
