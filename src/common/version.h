// The program's version, shown by --version and in the report pages.
#pragma once

namespace tarvel {

inline constexpr const char* program_version = "1.1.0";

}  // namespace tarvel
