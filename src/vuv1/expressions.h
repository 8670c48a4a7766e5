// Expressions of SPICE decks (.param values, {...} fields), evaluated by
// muparser through its C interface. The library is opened at the first
// expression rather than linked: most runs read none, and loading it with
// the C++ runtime and OpenMP libraries it brings cost every start about a
// millisecond of loading and binding.
#pragma once

#include <initializer_list>
#include <map>
#include <optional>
#include <string>

namespace tarvel::vuv1 {

// Reads a number at `at`, whose index in the expression is `*pos`: on
// success moves `*pos` past it, stores it and returns 1; else returns 0.
// Called by the library with its own frames around it: must not throw.
using ValueReader = int (*)(const char* at, int* pos, double* value);

class ExpressionLibrary {
public:
    // Opens the first of `paths` the loader finds (a bare name is searched
    // for as the loader searches for a program's libraries).
    explicit ExpressionLibrary(std::initializer_list<const char*> paths);
    ExpressionLibrary(const ExpressionLibrary&) = delete;
    ExpressionLibrary& operator=(const ExpressionLibrary&) = delete;

    const std::string& failure() const { return failure_; }  // empty once open
    const std::string& opened() const { return opened_; }    // the path that opened

    // The value of `text` with `vars` as its variables, "pi" defined unless
    // `vars` names it, and numbers read by `reader`; nullopt when the
    // library refuses the text or a variable's name, or is not open.
    std::optional<double> evaluate(const std::string& text,
                                   const std::map<std::string, double>& vars,
                                   ValueReader reader) const;

private:
    // The C interface's entries (muParserDLL.h); checked against it where
    // they are bound.
    void* (*create_)(int) = nullptr;
    void (*release_)(void*) = nullptr;
    void (*add_val_ident_)(void*, ValueReader) = nullptr;
    void (*define_const_)(void*, const char*, double) = nullptr;
    void (*define_var_)(void*, const char*, double*) = nullptr;
    void (*set_expr_)(void*, const char*) = nullptr;
    double (*eval_)(void*) = nullptr;
    int (*error_)(void*) = nullptr;
    std::string failure_;
    std::string opened_;
};

// The library the program was built with, opened at the first call and
// kept open for the run.
const ExpressionLibrary& expression_library();

}  // namespace tarvel::vuv1
