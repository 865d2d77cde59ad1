// The text of a peak's line kept in compact form: its two angles cut to
// hundredths of a degree and its indices, written out when shown. The
// coherent model's many lines keep no text of their own this way.
#pragma once

#include <cstdint>
#include <string>

#include "state/run_state.h"

// Cut angles below this many hundredths and whole indices below this
// magnitude are written as plain digits, as number_text writes them.
constexpr int32_t kPlainHundredths = 100000;
constexpr int32_t kPlainIndex = 1000000;

// " " + the first angle in a field of 10, the second in 11, the three
// indices, six blanks: "  8.13      8.18       1 0 0      ". The angle's
// text drops trailing zeros and a leading 0 (" 100", " .5").
std::string plain_peak_line(int32_t cut_1, int32_t cut_2, int32_t h, int32_t k, int32_t l);

// The line a peak shows: its text, or its compact form written out with the
// relative intensity once the report has given it ("... 1 0 0       57  ").
std::string peak_line_of(const Peak& p);
