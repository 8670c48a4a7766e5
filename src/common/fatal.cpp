/*
 * Builds the console text for each kind of fatal error and throws it as Fatal through fail, for
 * the stage entry to catch and print.
 */
#include "common/fatal.h"

namespace tarvel {

void out_of_memory(std::string_view stage, std::string_view tag) {
    fail("\n\nOut of memory. (" + std::string(stage) + " : " + std::string(tag) + ")\n");
}

void cannot_open(std::string_view name, std::string_view stage, std::string_view tag) {
    fail("\n\nCan not open file: " + std::string(name) + " (" + std::string(stage) + " : " +
         std::string(tag) + ")\n");
}

void end_of_input(std::string_view stage, std::string_view tag) {
    fail("\n\nEnd of input. (" + std::string(stage) + " : " + std::string(tag) + ")\n");
}

// Every helper above ends here, so none of them returns.
void fail(std::string text) { throw Fatal(std::move(text)); }

}  // namespace tarvel
