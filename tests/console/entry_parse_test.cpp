/*
 * Feeds typed lines to parse_entry together with a list of value kinds, and compares the status
 * and values it returns with expected ones. The kind list fixes both how many comma-separated
 * items a line must hold and how each one is converted, so the same text can pass under one list
 * and fail under another. Most cases sit in tables walked by a loop that checks the status first,
 * then the number of values, then the values themselves. A rejected line, whether Redo or
 * Overflow, must deliver no values at all.
 */
#include "console/entry_parse.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

namespace {

constexpr EntryStatus kOk = EntryStatus::Ok;
constexpr EntryStatus kRedo = EntryStatus::Redo;
constexpr EntryStatus kOverflow = EntryStatus::Overflow;

const std::vector<ValueKind> kOneWhole{ValueKind::Whole};
const std::vector<ValueKind> kOneReal{ValueKind::Real};
const std::vector<ValueKind> kThreeReals{ValueKind::Real, ValueKind::Real, ValueKind::Real};

struct WholeCase {
    const char* line;
    EntryStatus status;
    int16_t value;  // checked when status is Ok
};

// Halves go to the even neighbour, and the range is checked after rounding: 32767.5 becomes 32768
// and overflows, while -32768.5 becomes -32768 and fits. The row 2.5000001 also shows that a whole
// number is not rounded by way of a single: the nearest single is 2.5, which would give 2 instead
// of 3.
TEST(EntryParse, OneWholeNumber)
{
    const WholeCase cases[] = {
        {"", kOk, 0},
        {"   ", kOk, 0},
        {"7", kOk, 7},
        {"  42  ", kOk, 42},
        {"\t\n 3", kOk, 3},
        {"1 2", kOk, 12},
        {"1\t2", kOk, 12},
        {"7\t", kOk, 7},
        {"-\t5", kOk, -5},
        {"- 5", kOk, -5},
        {"+5", kOk, 5},
        {"-", kOk, 0},
        {".", kOk, 0},
        {"2.5", kOk, 2},
        {"3.5", kOk, 4},
        {"-2.5", kOk, -2},
        {"-3.5", kOk, -4},
        {"2.5000001", kOk, 3},
        {"2.4999999", kOk, 2},
        {"0.5", kOk, 0},
        {".51", kOk, 1},
        {"25E-1", kOk, 2},   // 2.5
        {"35d-1", kOk, 4},   // 3.5
        {"1.5e1", kOk, 15},
        {"1 . 5 E 1", kOk, 15},
        {"4E", kOk, 4},      // exponent letter without digits: exponent 0
        {"0.000000000000000000000000000000000000000000000000001", kOk, 0},
        {"0e99999999999999999999", kOk, 0},
        {"32767", kOk, 32767},
        {"-32768", kOk, -32768},
        {"32767.4", kOk, 32767},
        {"-32768.5", kOk, -32768},  // a half to the even neighbour stays in range
        {"-32767.5", kOk, -32768},
        {"40000", kOverflow, 0},
        {"32768", kOverflow, 0},
        {"32767.5", kOverflow, 0},  // rounds to 32768
        {"-32769", kOverflow, 0},
        {"1E5", kOverflow, 0},
        {"1E99999999999999999999", kOverflow, 0},
        {"123456789012345678901234567890", kOverflow, 0},
        {"abc", kRedo, 0},
        {"1,2", kRedo, 0},
        {"5x", kRedo, 0},
        {"5 -", kRedo, 0},
        {"E5", kRedo, 0},   // no digit before the exponent letter
        {".E5", kRedo, 0},
        {"1.2.3", kRedo, 0},
        {"--5", kRedo, 0},
        {"5\n", kRedo, 0},  // only blanks are skipped after the last item
        {",", kRedo, 0},
    };
    for (const WholeCase& c : cases) {
        const EntryResult r = parse_entry(c.line, kOneWhole);
        EXPECT_EQ(r.status, c.status) << '"' << c.line << '"';
        // The branch follows the expected status, and a status mismatch above does not stop the
        // test. The size must therefore be asserted before indexing, since a line wrongly rejected
        // may leave the vector empty.
        if (c.status == kOk) {
            ASSERT_EQ(r.values.size(), 1u) << '"' << c.line << '"';
            EXPECT_EQ(r.values[0].whole, c.value) << '"' << c.line << '"';
        } else {
            EXPECT_TRUE(r.values.empty()) << '"' << c.line << '"';
        }
    }
}

struct RealCase {
    const char* line;
    EntryStatus status;
    float value;
};

// The two ends of the range are treated differently: a number too large is an Overflow, one too
// small is accepted as 0. The smallest denormal is about 1.4e-45, so 1e-45 lies above half of it
// and rounds up, while 1e-46 rounds down to 0.
TEST(EntryParse, OneRealRoundedOnceToSingle)
{
    const float max = std::numeric_limits<float>::max();
    const RealCase cases[] = {
        {"", kOk, 0.0f},
        {"5.4309", kOk, 5.4309f},
        {"1.540562", kOk, 1.540562f},
        {".5", kOk, 0.5f},
        {"-.25", kOk, -0.25f},
        {"1.5D-7", kOk, 1.5e-7f},
        {"1.5d-7", kOk, 1.5e-7f},
        {"2E+3", kOk, 2000.0f},
        {"9 0", kOk, 90.0f},
        {"1e-46", kOk, 0.0f},  // below half the smallest denormal: 0
        {"1e-45", kOk, std::numeric_limits<float>::denorm_min()},
        {"3.4028234e38", kOk, max},
        {"-3.4028234e38", kOk, -max},
        {"1E39", kOverflow, 0.0f},
        {"-1E39", kOverflow, 0.0f},
        {"3.5e38", kOverflow, 0.0f},
        {"1e99999999999999999999", kOverflow, 0.0f},
        {"1e-99999999999999999999", kOk, 0.0f},
        {"1.0.0", kRedo, 0.0f},
        {"abc", kRedo, 0.0f},
    };
    for (const RealCase& c : cases) {
        const EntryResult r = parse_entry(c.line, kOneReal);
        EXPECT_EQ(r.status, c.status) << '"' << c.line << '"';
        if (c.status == kOk) {
            ASSERT_EQ(r.values.size(), 1u) << '"' << c.line << '"';
            // Exact equality is intended: both sides should be the single nearest to the same
            // decimal, so a tolerance would hide a rounding error in the last bit.
            EXPECT_EQ(r.values[0].real, c.value) << '"' << c.line << '"';
        } else {
            EXPECT_TRUE(r.values.empty()) << '"' << c.line << '"';
        }
    }
}

TEST(EntryParse, RealIsRoundedFromTheDecimalNotThroughDouble)
{
    // 1 + 2^-24 + 2^-60 lies just above the midpoint of the singles 1 and
    // 1 + 2^-23. Read directly it rounds up; read first to double it lands
    // on the midpoint 1 + 2^-24 and then rounds to even, down to 1.
    const EntryResult r = parse_entry("1.000000059604644776412177280680", kOneReal);
    ASSERT_EQ(r.status, kOk);
    // The excess over the midpoint is about 1e-18, far below the spacing of doubles just above 1,
    // about 2.2e-16, so a double cannot keep it.
    EXPECT_EQ(r.values[0].real, std::nextafter(1.0f, 2.0f));
}

TEST(EntryParse, MinusZeroIsDeliveredAsZero)
{
    const EntryResult r = parse_entry("-0", kOneReal);
    ASSERT_EQ(r.status, kOk);
    EXPECT_EQ(r.values[0].real, 0.0f);
    // The comparison above cannot see the sign, because -0.0f == 0.0f is true; only the sign bit
    // tells them apart.
    EXPECT_FALSE(std::signbit(r.values[0].real));
}

struct ListCase {
    const char* line;
    EntryStatus status;
    float a, b, c;
};

// Commas set the item count and an empty item reads as 0, so ",," gives three zeros. Redo takes
// precedence over Overflow, so an out-of-range number cannot settle the status until the rest of
// the line has been read and its items counted.
TEST(EntryParse, SeveralItemsSeparatedByCommas)
{
    const ListCase cases[] = {
        {"1,2,3", kOk, 1, 2, 3},
        {" 1 , 2 ,3 ", kOk, 1, 2, 3},
        {"1\t,\t2\t,3\t", kOk, 1, 2, 3},
        {"1.\t5,2\tE1,\t-\t3", kOk, 1.5f, 20, -3},
        {"1,,3", kOk, 1, 0, 3},
        {",,", kOk, 0, 0, 0},
        {"90,\t90,\n90", kOk, 90, 90, 90},
        {"-1e2,.5,7", kOk, -100, 0.5f, 7},
        {"", kRedo, 0, 0, 0},          // an empty line holds one item only
        {"0.5,0.5", kRedo, 0, 0, 0},   // too few items
        {"1,2,3,4", kRedo, 0, 0, 0},   // too many
        {"1;2;3", kRedo, 0, 0, 0},
        {"1,2,3x", kRedo, 0, 0, 0},
        {"1,1E39,3", kOverflow, 0, 0, 0},
        // A line that does not read is a plain Redo even when a number in it
        // is out of range.
        {"1E39,2", kRedo, 0, 0, 0},
        {"1E39,2,x", kRedo, 0, 0, 0},
    };
    for (const ListCase& c : cases) {
        const EntryResult r = parse_entry(c.line, kThreeReals);
        EXPECT_EQ(r.status, c.status) << '"' << c.line << '"';
        if (c.status == kOk) {
            ASSERT_EQ(r.values.size(), 3u) << '"' << c.line << '"';
            EXPECT_EQ(r.values[0].real, c.a) << '"' << c.line << '"';
            EXPECT_EQ(r.values[1].real, c.b) << '"' << c.line << '"';
            EXPECT_EQ(r.values[2].real, c.c) << '"' << c.line << '"';
        } else {
            EXPECT_TRUE(r.values.empty()) << '"' << c.line << '"';
        }
    }
}

// Rounding and range belong to the kind at each position: the same 2.5 gives 2 as a whole number
// and stays 2.5 as a real.
TEST(EntryParse, MixedKindsConvertEachItemToItsOwnKind)
{
    const EntryResult r = parse_entry("2.5, 2.5", {ValueKind::Whole, ValueKind::Real});
    ASSERT_EQ(r.status, kOk);
    ASSERT_EQ(r.values.size(), 2u);
    EXPECT_EQ(r.values[0].whole, 2);
    EXPECT_EQ(r.values[1].real, 2.5f);

    // 40000 is a fine real but not a 16-bit whole number.
    EXPECT_EQ(parse_entry("40000,40000", {ValueKind::Real, ValueKind::Whole}).status, kOverflow);
    // Here 40000 stands in the real's position and 4 in the whole number's, so the 16-bit limit
    // does not apply to the larger one.
    EXPECT_EQ(parse_entry("40000,4", {ValueKind::Real, ValueKind::Whole}).status, kOk);
}

}  // namespace
