/*
 * Joins a term's factor names with "*" in the given id order, giving "1" for a term without
 * factors.
 */
#include "engine/render.h"

namespace tarvel::engine {

std::string body_text(const FactorTable& ft, std::span<const std::uint32_t> ids) {
    if (ids.empty()) return "1";
    std::string s;
    for (std::size_t i = 0; i < ids.size(); ++i) {
        if (i) s += '*';
        s += ft.names[ids[i]];
    }
    return s;
}

}  // namespace tarvel::engine
