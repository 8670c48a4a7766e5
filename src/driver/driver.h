// Program entry: banner, choice of the first stage, follow-on dispatch.
#pragma once

#include <string>
#include <vector>

namespace tarvel {

// The first stage the command line chooses: exactly one argument "-s"/"-S"
// gives System Mode, "-d"/"-D" Data File Mode; anything else a normal run.
enum class FirstStage { normal, system_mode, data_file_mode };
FirstStage choose_first_stage(int argc, const char* const* argv);

// The boxed banner, each row newline-terminated.
std::string banner_text();

// Runs the whole program; returns the exit status of a normal end.
int run_driver(int argc, char** argv);

}  // namespace tarvel
