/*
 * Gives each algebra routine declared in the header a body that does no algebra: every call,
 * whatever its arguments, goes to one helper that throws tarvel::Fatal through fail with the
 * routine's name in the message. A caller of any of these, such as reduce or multiply, ends in the
 * same catch that a bad input reaches, and none of them returns. The parameters are unnamed
 * because no body reads them.
 */
#include "algebra/algebra.h"
#include "driver/fatal.h"

namespace tarvel {
namespace {
[[noreturn]] void todo(const char* what) { fail(std::string("algebra: ") + what + " not built yet\n"); }
}
// Every definition from here to the end follows one pattern: the name it passes is its own, so the
// message names the routine that was reached.
std::size_t getterm(const AlgebraContext&, std::string_view, std::size_t, std::string&) { todo("getterm"); }
std::size_t getfactor(std::string_view, std::size_t, std::string&) { todo("getfactor"); }
std::size_t count_char(std::string_view, char) { todo("count_char"); }
std::size_t count_terms(std::string_view) { todo("count_terms"); }
void strip_char(std::string&, char) { todo("strip_char"); }
void negate(std::string&) { todo("negate"); }
bool is_zero(std::string_view) { todo("is_zero"); }
bool not_unity(std::string_view) { todo("not_unity"); }
void sortterm(const AlgebraContext&, std::string&) { todo("sortterm"); }
int cmp_factor(std::string_view, std::string_view) { todo("cmp_factor"); }
int cmp_body(std::string_view, std::string_view) { todo("cmp_body"); }
int is_opposite(std::string_view, std::string_view) { todo("is_opposite"); }
void reduce(const AlgebraContext&, std::string&) { todo("reduce"); }
std::string add_expr(const AlgebraContext&, std::string_view, std::string_view) { todo("add_expr"); }
std::string subtract(const AlgebraContext&, std::string_view, std::string&) { todo("subtract"); }
void term_product(std::string_view, std::string_view, std::string&) { todo("term_product"); }
std::string multiply(const AlgebraContext&, std::string_view, std::string_view) { todo("multiply"); }
Rational add_ration(const AlgebraContext&, Rational*, Rational*) { todo("add_ration"); }
Rational mul_ration(const AlgebraContext&, Rational*, Rational*) { todo("mul_ration"); }
Rational div_ration(const AlgebraContext&, Rational*, Rational*) { todo("div_ration"); }
std::size_t findfactor(std::string_view, std::string_view) { todo("findfactor"); }
void remove_factor(std::string&, std::string_view) { todo("remove_factor"); }
void divide_factor(const AlgebraContext&, std::string&, std::string_view) { todo("divide_factor"); }
bool divide_out(const AlgebraContext&, std::string_view, std::string&) { todo("divide_out"); }
void common_factor(const AlgebraContext&, std::string&, std::string&) { todo("common_factor"); }
void cancel_pair(std::string&, std::string&) { todo("cancel_pair"); }
void cancel_common(const AlgebraContext&, std::string&, std::string&) { todo("cancel_common"); }
// The printing routines throw before writing anything, so the stream they are given stays
// untouched.
std::size_t print_expr(const AlgebraContext&, std::FILE*, std::string_view) { todo("print_expr"); }
std::size_t print_term(const AlgebraContext&, std::FILE*, std::string_view, std::size_t, std::size_t) { todo("print_term"); }
void write_labelled(const AlgebraContext&, std::FILE*, std::string_view, std::string_view) { todo("write_labelled"); }
}  // namespace tarvel
