// The text of a number as the console and the report show it: a sign blank
// or minus sign, then at most seven significant digits, in fixed form or,
// outside its range, in exponent form (1E+07, 1.5E-07).
#pragma once

#include <cstdint>
#include <string>

std::string number_text(float value);
std::string integer_text(int16_t value);
