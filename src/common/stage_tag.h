// Which stage is running: names it in messages ("RAD2 : reduce") and selects
// the stage's way of asking for and taking values (common/values.h).
#pragma once

#include <string_view>

namespace tarvel {

enum class Stage { vuv1, rad2, zuz3, dod4 };

constexpr std::string_view stage_name(Stage s) {
    switch (s) {
        case Stage::vuv1: return "VUV1";
        case Stage::rad2: return "RAD2";
        case Stage::zuz3: return "ZUZ3";
        case Stage::dod4: return "DOD4";
    }
    return "";
}

}  // namespace tarvel
