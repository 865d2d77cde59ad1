#include "console/entry_parse.h"

#include <cmath>
#include <cstdlib>
#include <string>
#include <utility>

// A line is first read as a whole: every item must be a well-formed number
// followed by the right separator. Only a line that reads completely has its
// items converted, so "Overflow" is reported for a line whose sole fault is a
// value out of range, and a line that does not read is answered with a plain
// Redo whatever its numbers.

namespace {

// One number as typed, with the blanks inside it removed.
struct NumberText {
    bool negative = false;
    std::string int_digits;   // digits before the point
    std::string frac_digits;  // digits after the point
    bool exp_negative = false;
    std::string exp_digits;   // exponent digits, possibly none
    bool has_digits() const { return !int_digits.empty() || !frac_digits.empty(); }
};

bool is_digit(char c) { return c >= '0' && c <= '9'; }

struct Reader {
    std::string_view line;
    size_t pos = 0;

    bool at_end() const { return pos >= line.size(); }
    char peek() const { return at_end() ? '\0' : line[pos]; }

    // Blanks and tabs between the characters of a number count for nothing.
    void skip_inner_blanks()
    {
        while (!at_end() && (line[pos] == ' ' || line[pos] == '\t'))
            ++pos;
    }

    // The next character of the number, looking past blanks and tabs.
    char next_in_number()
    {
        skip_inner_blanks();
        return peek();
    }

    void skip_leading()
    {
        while (!at_end() && (line[pos] == ' ' || line[pos] == '\t' || line[pos] == '\n'))
            ++pos;
    }

    std::string digits()
    {
        std::string out;
        while (is_digit(next_in_number()))
            out += line[pos++];
        return out;
    }

    NumberText number()
    {
        NumberText n;
        char c = next_in_number();
        if (c == '+' || c == '-') {
            n.negative = (c == '-');
            ++pos;
        }
        n.int_digits = digits();
        if (next_in_number() == '.') {
            ++pos;
            n.frac_digits = digits();
        }
        // An exponent letter belongs to the number only after a digit.
        c = next_in_number();
        if (n.has_digits() && (c == 'E' || c == 'e' || c == 'D' || c == 'd')) {
            ++pos;
            c = next_in_number();
            if (c == '+' || c == '-') {
                n.exp_negative = (c == '-');
                ++pos;
            }
            n.exp_digits = digits();
        }
        return n;
    }
};

// Exponent digits as a number, held at a bound far beyond any exponent that
// could still give a value in range.
long exponent_value(const NumberText& n)
{
    long e = 0;
    for (char c : n.exp_digits) {
        e = e * 10 + (c - '0');
        if (e > 1000000)
            e = 1000000;
    }
    return n.exp_negative ? -e : e;
}

// The typed value rounded to the nearest integer, an exact half to the even
// neighbour, worked on the decimal digits themselves so that no binary
// rounding comes in between. False when the result lies outside 16 bits.
bool to_whole(const NumberText& n, int16_t& out)
{
    out = 0;
    if (!n.has_digits())
        return true;
    // All digits as one string with the point after position `point`.
    const std::string all = n.int_digits + n.frac_digits;
    const long point = static_cast<long>(n.int_digits.size()) + exponent_value(n);

    // Integer part: the digits in front of the point (zeros beyond the end).
    long magnitude = 0;
    for (long i = 0; i < point; ++i) {
        const char c = i < static_cast<long>(all.size()) ? all[static_cast<size_t>(i)] : '0';
        magnitude = magnitude * 10 + (c - '0');
        if (magnitude > 100000)
            return false;  // far out of range whatever follows
    }
    // Fraction: compared with one half by its first digit and the rest. A
    // point in front of all digits leaves a fraction below 0.1.
    char lead = '0';
    bool rest_nonzero = false;
    if (point >= 0) {
        const size_t first = static_cast<size_t>(point);  // the first fraction digit
        if (first < all.size())
            lead = all[first];
        for (size_t i = first + 1; i < all.size(); ++i)
            rest_nonzero = rest_nonzero || all[i] != '0';
    }
    bool up;
    if (lead > '5')
        up = true;
    else if (lead < '5')
        up = false;
    else
        up = rest_nonzero || (magnitude % 2 == 1);
    if (up)
        ++magnitude;

    const long v = n.negative ? -magnitude : magnitude;
    if (v < -32768 || v > 32767)
        return false;
    out = static_cast<int16_t>(v);
    return true;
}

// The typed value correctly rounded to single precision; false beyond the
// single range. Values too small for a single become 0 or a denormal.
bool to_real(const NumberText& n, float& out)
{
    out = 0;
    if (!n.has_digits())
        return true;
    std::string clean = n.negative ? "-" : "";
    clean += n.int_digits.empty() ? "0" : n.int_digits;
    if (!n.frac_digits.empty())
        clean += "." + n.frac_digits;
    if (!n.exp_digits.empty())
        clean += std::string("e") + (n.exp_negative ? "-" : "") + n.exp_digits;
    const float v = std::strtof(clean.c_str(), nullptr);
    if (std::isinf(v))
        return false;
    // A typed minus zero is the value 0.
    out = (v == 0) ? 0.0f : v;
    return true;
}

}  // namespace

EntryResult parse_entry(std::string_view line, const std::vector<ValueKind>& kinds)
{
    EntryResult result;
    Reader r{line};
    std::vector<NumberText> items;
    for (size_t i = 0; i < kinds.size(); ++i) {
        r.skip_leading();
        items.push_back(r.number());
        r.skip_inner_blanks();
        const bool last = (i + 1 == kinds.size());
        if (last) {
            if (!r.at_end())
                return result;  // Redo
        } else {
            if (r.peek() != ',')
                return result;  // Redo
            ++r.pos;
        }
    }

    std::vector<Value> values(kinds.size());
    for (size_t i = 0; i < kinds.size(); ++i) {
        const bool fits = (kinds[i] == ValueKind::Whole) ? to_whole(items[i], values[i].whole)
                                                          : to_real(items[i], values[i].real);
        if (!fits) {
            result.status = EntryStatus::Overflow;
            return result;
        }
    }
    result.status = EntryStatus::Ok;
    result.values = std::move(values);
    return result;
}
