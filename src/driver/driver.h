// Program entry: banner, choice of the first stage, follow-on dispatch.
#pragma once

#include <string>
#include <vector>

namespace tarvel {

// The first stage the command line chooses: exactly one argument "-s"/"-S"
// gives System Mode, "-d"/"-D" Data File Mode; anything else a normal run.
enum class FirstStage { normal, system_mode, data_file_mode };
FirstStage choose_first_stage(int argc, const char* const* argv);

// The program's own options: arguments that begin with "--". They are taken
// out of the command line before the first stage is chosen, so the old
// command lines keep their meaning.
struct Options {
    bool html = false;              // --html: write <base>.html after the run
    bool help = false;              // --help
    bool version = false;           // --version
    std::string unknown;            // the first "--" argument that is none of these
    std::vector<const char*> rest;  // argv without the options (program name first)
};
Options take_options(int argc, const char* const* argv);

// The usage line and the text of --help.
extern const char* const usage_line;
std::string help_text();

// The boxed banner, each row newline-terminated.
std::string banner_text();

using StageEntry = int (*)(int, char**);

// After RAD2: reads the hand-off file's entry word and calls ZUZ3 ("1") or
// DOD4 ("2"), returning its status; any other entry removes the hand-off
// file and the file its second word names. No hand-off file means no
// follow-on analysis.
int follow_on(const std::string& handoff, StageEntry zuz3, StageEntry dod4);

// Runs the whole program; returns the exit status: 0, or 1 when a stage
// took its abort path.
int run_driver(int argc, char** argv);

}  // namespace tarvel
