// A request as RAD2 leaves it for the follow-on stage: written under its
// temporary name and handed on, so that a stage run in a test finds it the
// way it does in a whole run.
#pragma once

#include <cstdio>
#include <string>

#include "common/output_file.h"

namespace tarvel_test {

inline bool hand_on_request(const std::string& name, const std::string& text) {
    tarvel::OutputFile out;
    if (!out.open(name)) return false;
    const bool written = std::fwrite(text.data(), 1, text.size(), out.get()) == text.size();
    if (!out.close() || !written) return false;
    out.hand_on();
    return true;
}

}  // namespace tarvel_test
