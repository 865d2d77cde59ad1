// Properties that must hold for every typed line and every single, checked
// by the fuzz drivers (entry_fuzz_main.cpp, entry_fuzz_libfuzzer.cpp). A
// broken property prints the input and aborts.
#pragma once

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <string>
#include <string_view>
#include <vector>

#include "console/entry_parse.h"
#include "console/number_text.h"

namespace fuzz {

[[noreturn]] inline void fail(const char* what, std::string_view input)
{
    std::fprintf(stderr, "property broken: %s\ninput (%zu bytes):", what, input.size());
    for (unsigned char c : input)
        std::fprintf(stderr, " %02x", c);
    std::fprintf(stderr, "\n");
    std::abort();
}

inline void require(bool ok, const char* what, std::string_view input)
{
    if (!ok)
        fail(what, input);
}

inline uint32_t bits_of(float v)
{
    uint32_t b;
    std::memcpy(&b, &v, sizeof b);
    return b;
}

inline bool same_result(const EntryResult& a, const EntryResult& b, const std::vector<ValueKind>& kinds)
{
    if (a.status != b.status || a.values.size() != b.values.size())
        return false;
    for (size_t i = 0; i < a.values.size(); ++i) {
        if (kinds[i] == ValueKind::Whole ? a.values[i].whole != b.values[i].whole
                                         : bits_of(a.values[i].real) != bits_of(b.values[i].real))
            return false;
    }
    return true;
}

// One typed line read for the given kinds.
inline void check_entry_line(std::string_view line, const std::vector<ValueKind>& kinds)
{
    const EntryResult r = parse_entry(line, kinds);
    if (r.status == EntryStatus::Ok) {
        require(r.values.size() == kinds.size(), "an accepted line gives one value per kind", line);
        for (size_t i = 0; i < kinds.size(); ++i) {
            if (kinds[i] != ValueKind::Real)
                continue;
            const float v = r.values[i].real;
            require(std::isfinite(v), "an accepted real is finite", line);
            require(v != 0 || !std::signbit(v), "an accepted zero has no minus sign", line);
        }
    } else {
        require(r.values.empty(), "a rejected line gives no value", line);
    }

    // Blanks and tabs count for nothing anywhere in a line.
    std::string squeezed;
    for (char c : line)
        if (c != ' ' && c != '\t')
            squeezed += c;
    require(same_result(r, parse_entry(squeezed, kinds), kinds), "blanks and tabs change the result", line);

    // Whether a line reads does not depend on the kinds asked for; a whole
    // number that fits is a real that fits, and the two agree to rounding.
    const std::vector<ValueKind> reals(kinds.size(), ValueKind::Real);
    const std::vector<ValueKind> wholes(kinds.size(), ValueKind::Whole);
    const EntryResult as_reals = parse_entry(line, reals);
    const EntryResult as_wholes = parse_entry(line, wholes);
    require((as_reals.status == EntryStatus::Redo) == (r.status == EntryStatus::Redo) &&
                (as_wholes.status == EntryStatus::Redo) == (r.status == EntryStatus::Redo),
            "the kinds decide whether a line reads", line);
    if (as_wholes.status == EntryStatus::Ok) {
        require(as_reals.status == EntryStatus::Ok, "a whole number that fits is a real that fits", line);
        for (size_t i = 0; i < kinds.size(); ++i) {
            const double w = as_wholes.values[i].whole;
            const double x = as_reals.values[i].real;
            require(std::fabs(w - x) <= 0.5 + 1.0 / 512, "a whole number is the nearest whole to its real", line);
        }
    }
    if (as_reals.status == EntryStatus::Ok) {
        bool small = true;
        for (const Value& v : as_reals.values)
            small = small && std::fabs(v.real) <= 32767;
        require(!small || as_wholes.status == EntryStatus::Ok, "a real within 16 bits is a whole number that fits",
                line);
    }
}

// The number text of one single, and how it reads back.
inline void check_number_text(float v)
{
    const std::string t = number_text(v);
    const std::string shown = std::to_string(bits_of(v)) + " -> \"" + t + "\"";
    require(!t.empty() && t.size() <= 13, "a number text has 1 to 13 characters", shown);
    require(t[0] == (std::signbit(v) && v != 0 && !std::isnan(v) ? '-' : ' '), "the first character is the sign",
            shown);
    if (!std::isfinite(v))
        return;

    // The body: digits with at most one point, or d[.dddddd]E±dd; at most
    // seven significant digits, no zero in front of the point.
    const std::string body = t.substr(1);
    const size_t e_at = body.find('E');
    const std::string mantissa = body.substr(0, e_at);
    int digits = 0, points = 0;
    for (char c : mantissa) {
        if (c == '.')
            ++points;
        else
            require(c >= '0' && c <= '9', "a number text holds digits, a point and an exponent only", shown);
        digits += (c != '.');
    }
    require(points <= 1 && !mantissa.empty() && mantissa != ".", "one point at most, and a digit", shown);
    if (v != 0)
        require(mantissa[0] != '0', "no zero in front of the point", shown);
    if (e_at != std::string::npos) {
        const std::string exp = body.substr(e_at + 1);
        require(exp.size() == 3 && (exp[0] == '+' || exp[0] == '-') && exp[1] >= '0' && exp[1] <= '9' &&
                    exp[2] >= '0' && exp[2] <= '9',
                "an exponent is a sign and two digits", shown);
        require(digits <= 7 && (mantissa.size() == 1 || mantissa[1] == '.'), "exponent form is d.dddddd", shown);
        require(mantissa.back() != '0' && mantissa.back() != '.', "no trailing zero in exponent form", shown);
    } else {
        require(digits <= 7, "fixed form has at most seven digits", shown);
    }

    // Reading the text back gives a single whose text is the same, within
    // the rounding to seven digits; whole numbers below 10^7 come back exactly.
    // A power of ten is the exception: the single nearest to it may lie
    // below it, where seven digits are finer (1E-38 reads back as the
    // subnormal that prints 9.999999E-39).
    const EntryResult r = parse_entry(t, {ValueKind::Real});
    require(r.status == EntryStatus::Ok, "a number text reads back as a real", shown);
    const float w = r.values[0].real;
    std::string significant;
    for (char c : mantissa)
        if (c != '.' && (c != '0' || !significant.empty()))
            significant += c;
    const bool power_of_ten =
        !significant.empty() && significant[0] == '1' && significant.find_first_not_of('0', 1) == std::string::npos;
    require(number_text(w) == t || power_of_ten, "a number text read back prints the same", shown);
    const double tolerance = 5.7e-7 * std::fabs(static_cast<double>(v)) + std::numeric_limits<float>::denorm_min();
    require(std::fabs(static_cast<double>(w) - v) <= tolerance, "a number text reads back near its value", shown);
    if (std::fabs(v) < 1e7f && v == std::trunc(v))
        require(w == v || (v == 0 && w == 0), "a whole number below 10^7 reads back exactly", shown);
    if (std::fabs(v) <= 32767 && v == std::trunc(v)) {
        const EntryResult i = parse_entry(t, {ValueKind::Whole});
        require(i.status == EntryStatus::Ok && i.values[0].whole == static_cast<int>(v),
                "a whole number's text reads back as that whole number", shown);
    }
}

}  // namespace fuzz
