// The nearest whole number, an exact half going to the even neighbour: the
// one rounding of reals to whole numbers everywhere in the program (peak
// numbers, bounds of the peak ordering, pixel positions). The program never
// changes the floating-point rounding mode, so nearbyint rounds this way.
#pragma once

#include <cmath>

inline double round_half_even(double x) { return std::nearbyint(x); }
