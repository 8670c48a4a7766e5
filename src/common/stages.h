// The four stage entries. Each has the form of a program's main function and
// is called by the driver with an argument list it builds itself:
//   vuv1: "vuv1", hand-off name
//   rad2: "rad2", ["-s" | "-d",] hand-off name
//   zuz3: "zuz3", hand-off name
//   dod4: "dod4", hand-off name
// A stage returns 0 when its work is done and 1 after the abort path of a
// fatal error; the driver then stops with that status. Only an interrupt
// ends the process from inside a stage.
#pragma once

namespace tarvel {

int vuv1_main(int argc, char** argv);
int rad2_main(int argc, char** argv);
int zuz3_main(int argc, char** argv);
int dod4_main(int argc, char** argv);

}  // namespace tarvel
