// The answers a CIF structure gives at the dialogue, compared with keystroke
// files written by hand from the structures (tests/data/cif/NAME.in: the
// copper menu answer, six cell lines, the composition lines), and the number
// form checked against the program's own entry reader.
#include "input/cif_answers.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <fstream>
#include <iterator>
#include <limits>
#include <string>
#include <vector>

#include "console/entry_parse.h"
#include "input/answer_text.h"
#include "input/cif_structure.h"

namespace {

std::string read_text(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

TEST(CifAnswers, EveryStructureTypesAsItsHandWrittenKeystrokeFile)
{
    const char* names[] = {"silicon",          "rocksalt",          "magnesium_hcp", "rutile",
                           "perovskite",       "zirconia_unique_b", "zirconia_unique_c", "triclinic",
                           "mercury_rhombohedral"};
    for (const char* name : names) {
        const std::string base = std::string(XRD_TEST_DATA) + "/cif/" + name;
        const CifLoad load = load_cif_structure(base + ".cif");
        ASSERT_TRUE(load.ok) << load.error;
        const std::vector<std::string> cell = cell_answer_lines(load.structure);
        EXPECT_EQ(cell.size(), 6u) << name;
        const std::string typed = keystroke_text({"1"}) + keystroke_text(cell) +
                                  keystroke_text(composition_answer_lines(load.structure));
        EXPECT_EQ(typed, read_text(base + ".in")) << name;
    }
}

TEST(CifAnswers, OneElementLeavesOutItsAtomCount)
{
    CifStructure st;
    st.elements = {{"Cu", 29, {{0, 0, 0}, {0, .5f, .5f}}}};
    EXPECT_EQ(composition_answer_lines(st), (std::vector<std::string>{"1", "2", "29", "0,0,0", "0,0.5,0.5"}));
    st.elements.push_back({"O2-", 10, {{.25f, .25f, .25f}}});
    EXPECT_EQ(composition_answer_lines(st),
              (std::vector<std::string>{"2", "3", "29", "2", "0,0,0", "0,0.5,0.5", "10", "1", "0.25,0.25,0.25"}));
}

// The program reads every produced value back as exactly the same single,
// however small or large, and no value needs an exponent.
TEST(CifAnswers, RealsReadBackExactlyAtThePrompt)
{
    struct Case {
        float v;
        const char* text;  // nullptr: only the read-back is checked
    };
    const Case cases[] = {
        {90, "90"},
        {5.431f, "5.431"},
        {0.1f, "0.1"},
        {99.2f, "99.2"},
        {static_cast<float>(2.0 / 3), "0.6666667"},
        {static_cast<float>(1.0 / 3), "0.33333334"},
        {1e-5f, "0.00001"},
        {-0.0f, "0"},
        {1e-30f, nullptr},
        {std::numeric_limits<float>::denorm_min(), nullptr},
        {std::numeric_limits<float>::max(), nullptr},
        {std::nextafter(1.0f, 0.0f), nullptr},
    };
    for (const Case& c : cases) {
        const std::string text = real_answer_text(c.v);
        if (c.text) {
            EXPECT_EQ(text, c.text);
        }
        EXPECT_EQ(text.find_first_of("eE"), std::string::npos) << text;
        const EntryResult r = parse_entry(text, {ValueKind::Real});
        ASSERT_EQ(r.status, EntryStatus::Ok) << text;
        EXPECT_EQ(std::bit_cast<uint32_t>(r.values[0].real), std::bit_cast<uint32_t>(c.v == 0 ? 0.0f : c.v)) << text;
    }
    const EntryResult line = parse_entry("0.33333334,0.6666667,0.00001", {ValueKind::Real, ValueKind::Real, ValueKind::Real});
    ASSERT_EQ(line.status, EntryStatus::Ok);
    EXPECT_EQ(line.values[2].real, 1e-5f);
}

}  // namespace
