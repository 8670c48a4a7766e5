// Threshold approximation: within each power of s, terms smaller than a
// fraction of the largest one are dropped.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "algebra/algebra.h"
#include "common/values.h"
#include "engine/determinant.h"

namespace tarvel::rad2 {

// What the approximation found of each kept term, in text order, for the
// report, which then need not work it out again: values, s_powers and
// lengths, and counts when the text's facts had them (its with_k is left
// empty).
using KeptTerms = TermFacts;

// The approximated expression, terms in canonical body order. Terms holding
// a gain-bandwidth symbol k are judged only against each other. On a
// reduced result whose values are known, two passes over the text and a
// copy of the kept terms only; there `kept` (when given) receives what was
// found of each kept term. It is left empty otherwise.
std::string approximate(const AlgebraContext& ctx, std::string_view expr, double t,
                        ValueTable& table, KeptTerms* kept = nullptr);
// The same in place, with no copy on such a result.
void approximate_in_place(const AlgebraContext& ctx, std::string& expr, double t, ValueTable& table,
                          KeptTerms* kept = nullptr);
// The same on a text that may be shared: one that keeps every term is left
// as it is, neither copied nor edited. `facts`, when given, are the facts of
// the text's terms as the engine wrote them (the text neither negated nor
// edited since): their values and powers are taken instead of being worked
// out again. True when every term stays and `facts` were taken: they then
// stand for the kept terms, and `kept` is left empty.
bool approximate_shared(const AlgebraContext& ctx, SharedText& expr, double t, ValueTable& table,
                        KeptTerms* kept = nullptr, const TermFacts* facts = nullptr);
// The plain form: the groups built as strings, each pruned by prune_group,
// joined and sorted by body. It asks for missing values group by group, and
// takes every input.
std::string approximate_by_groups(const AlgebraContext& ctx, std::string_view expr, double t,
                                  ValueTable& table);

// Keeps the terms of one group whose magnitude is at least t times the
// largest; the group is changed in place.
void prune_group(const AlgebraContext& ctx, std::string& group, double t, ValueTable& table);

// Orders the terms by body as the reduction does (signs ignored), in place.
void sort_bodies(const AlgebraContext& ctx, std::string& expr);

}  // namespace tarvel::rad2
