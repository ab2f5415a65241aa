#pragma once

// The search from a guess with what solve_from refines from: the bracket,
// and the point evaluated behind it, which the refinement's first step
// interpolates through at no cost. Private to the library: not installed.

#include <rootscan/solve.hpp>

#include "guarded_quadratic.hpp"

namespace rootscan {

// find_bracket, with `past` set to the point evaluated before the bracket's
// nearer end on its side (or the other side's farthest point where the
// bracket is the side's first step), for a bracket found; left as it is
// otherwise. Requires "f != nullptr".
bracket search_bracket(objective f, double guess, const search_options& search, past_point& past);

}  // namespace rootscan
