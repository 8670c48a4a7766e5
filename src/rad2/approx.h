// Threshold approximation: within each power of s, terms smaller than a
// fraction of the largest one are dropped.
#pragma once

#include <string>
#include <string_view>

#include "algebra/algebra.h"
#include "common/values.h"

namespace tarvel::rad2 {

// The approximated expression, terms in canonical body order. Terms holding
// a gain-bandwidth symbol k are judged only against each other.
std::string approximate(const AlgebraContext& ctx, std::string_view expr, double t,
                        ValueTable& table);
// The same in place: on a reduced result whose values are known, two passes
// over the text and no copy of it.
void approximate_in_place(const AlgebraContext& ctx, std::string& expr, double t,
                          ValueTable& table);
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
