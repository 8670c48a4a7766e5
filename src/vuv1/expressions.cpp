/*
 * Loads muparser's shared library at run time with dlopen and binds its C entries to the function
 * pointers declared in the header. The object's only shared state is failure_: while it is
 * non-empty, evaluate refuses every text. Each evaluate call builds a fresh parser. It adds the
 * number reader, pi and the variables in that order, then sets and evaluates the text, and reads
 * the parser's error flag after each call. expression_library keeps a single instance in a
 * function-local static, so the library is opened on the first call and never again.
 */
#include "vuv1/expressions.h"

#include <dlfcn.h>
#include <muParserDLL.h>

#include <memory>
#include <numbers>
#include <type_traits>
#include <vector>

namespace tarvel::vuv1 {

ExpressionLibrary::ExpressionLibrary(std::initializer_list<const char*> paths) {
    // These asserts tie each pointer's type to its declaration in muParserDLL.h, so a changed
    // signature fails to compile instead of being called through the wrong type.
    static_assert(std::is_same_v<decltype(create_), decltype(&mupCreate)>);
    static_assert(std::is_same_v<decltype(release_), decltype(&mupRelease)>);
    static_assert(std::is_same_v<decltype(add_val_ident_), decltype(&mupAddValIdent)>);
    static_assert(std::is_same_v<decltype(define_const_), decltype(&mupDefineConst)>);
    static_assert(std::is_same_v<decltype(define_var_), decltype(&mupDefineVar)>);
    static_assert(std::is_same_v<decltype(set_expr_), decltype(&mupSetExpr)>);
    static_assert(std::is_same_v<decltype(eval_), decltype(&mupEval)>);
    static_assert(std::is_same_v<decltype(error_), decltype(&mupError)>);
    void* lib = nullptr;
    for (const char* path : paths) {
        // RTLD_NOW resolves every symbol at open, so a library with unresolved dependencies fails
        // here rather than at its first use.
        if ((lib = dlopen(path, RTLD_NOW | RTLD_LOCAL))) {
            opened_ = path;
            break;
        }
        // The paths' messages are joined, so a failure to open two paths reads "first; second".
        // When dlerror has no text, the path is used instead.
        const char* why = dlerror();
        if (!failure_.empty()) failure_ += "; ";
        failure_ += why ? why : path;
    }
    if (!lib) return;
    // The messages of the paths tried before the one that opened are dropped. From here on,
    // failure_ can only name a missing entry.
    failure_.clear();
    auto bind = [&](auto& entry, const char* name) {
        entry = reinterpret_cast<std::remove_reference_t<decltype(entry)>>(dlsym(lib, name));
        // Only the first missing entry is reported. A non-empty failure_ makes evaluate refuse
        // before it calls any entry, so a null pointer is never called.
        if (!entry && failure_.empty()) failure_ = std::string("no ") + name + " in " + opened_;
    };
    bind(create_, "mupCreate");
    bind(release_, "mupRelease");
    bind(add_val_ident_, "mupAddValIdent");
    bind(define_const_, "mupDefineConst");
    bind(define_var_, "mupDefineVar");
    bind(set_expr_, "mupSetExpr");
    bind(eval_, "mupEval");
    bind(error_, "mupError");
}

std::optional<double> ExpressionLibrary::evaluate(const std::string& text,
                                                  const std::map<std::string, double>& vars,
                                                  ValueReader reader) const {
    if (!failure_.empty()) return std::nullopt;
    // The unique_ptr releases the parser on every return below.
    std::unique_ptr<void, void (*)(void*)> parser(create_(muBASETYPE_FLOAT), release_);
    if (!parser) return std::nullopt;
    // Each entry records an error in the parser instead of throwing (reading
    // the flag clears it); any of them fails the expression.
    void* p = parser.get();
    bool failed = false;
    // Once failed is set, the short-circuit stops error_ from being called again for this parser.
    auto check = [&] { failed = failed || error_(p) != 0; };
    add_val_ident_(p, reader);
    check();
    // A variable named pi is defined by the loop below instead of this constant.
    if (!vars.count("pi")) {
        define_const_(p, "pi", std::numbers::pi);
        check();
    }
    std::vector<double> store;  // the variables' values, where the parser reads them
    // define_var_ keeps the address of each stored value. Reserving space for every variable means
    // no push_back reallocates, so the earlier addresses stay valid.
    store.reserve(vars.size());
    for (const auto& [name, value] : vars) {
        if (failed) break;
        store.push_back(value);
        define_var_(p, name.c_str(), &store.back());
        check();
    }
    if (failed) return std::nullopt;
    set_expr_(p, text.c_str());
    check();
    if (failed) return std::nullopt;
    const double result = eval_(p);
    check();
    if (failed) return std::nullopt;
    return result;
}

const ExpressionLibrary& expression_library() {
    // By its name first, as a linked library would be found; then where the
    // build found it.
    static const ExpressionLibrary library{TARVEL_MUPARSER_SONAME, TARVEL_MUPARSER_PATH};
    return library;
}

}  // namespace tarvel::vuv1
