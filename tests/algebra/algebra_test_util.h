// Small helpers for the algebra tests.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <string>

#include "algebra/algebra.h"
#include "common/fatal.h"
#include "report/report.h"

namespace algebra_test {

inline const tarvel::AlgebraContext rad2{tarvel::Stage::rad2, false};
inline const tarvel::AlgebraContext rad2_err{tarvel::Stage::rad2, true};
// The forms of the filter and error reports.
inline const tarvel::AlgebraContext zuz3 = tarvel::report_algebra(tarvel::Stage::zuz3);
inline const tarvel::AlgebraContext dod4 = tarvel::report_algebra(tarvel::Stage::dod4);

// The message a call stops with, or "" when it returns normally.
template <class F>
std::string fatal_text(F&& f) {
    try {
        f();
    } catch (const tarvel::Fatal& e) {
        return e.message;
    }
    return "";
}

// What a printing call writes to its stream.
template <class F>
std::string captured(F&& f) {
    char* buf = nullptr;
    std::size_t len = 0;
    std::FILE* out = open_memstream(&buf, &len);
    f(out);
    std::fclose(out);
    std::string text(buf, len);
    std::free(buf);
    return text;
}

inline std::string reduced(const tarvel::AlgebraContext& ctx, std::string s) {
    tarvel::reduce(ctx, s);
    return s;
}

}  // namespace algebra_test
