#include <gtest/gtest.h>

#include <cmath>

#include "model/structure_factor.h"
#include "support/model_fixtures.h"

namespace {

// A reflection at theta = 0 (s = 0), where f = 1.03741 Z - 0.095.
RunState at_zero_angle(int16_t h, int16_t k, int16_t l)
{
    RunState s;
    s.pi = static_cast<float>(4.0 * std::atan(1.0));
    s.radiation = {1.540562f, 1.54439f};
    s.current.h = h;
    s.current.k = k;
    s.current.l = l;
    return s;
}

}  // namespace

TEST(StructureFactor, EachElementIsSquaredAndCutToThousandthsOnItsOwn)
{
    // At s = 0: f(11) = 11.31651, f^2 = 128.0634031...; f(26) = 26.877661,
    // f^2 = 722.4086...; (f1 + f2)^2 would be 1458.79...
    struct Case {
        const char* what;
        std::initializer_list<int16_t> elements;  // one atom each, at the origin
        float f_squared;
    };
    const Case cases[] = {
        {"one sodium atom", {11}, 128.063f},
        {"sodium and iron", {11, 26}, 850.471f},
        {"no element", {}, 0.0f},
    };
    for (const Case& c : cases) {
        RunState s = at_zero_angle(1, 2, 3);
        for (int16_t z : c.elements)
            add_element(s, z, {{0, 0, 0}});
        structure_factor_squared(s);
        EXPECT_EQ(s.current.f_squared, c.f_squared) << c.what;
    }
}

TEST(StructureFactor, ElementWithNoAtomAddsNothingAndItsFactorIsStillSet)
{
    RunState s = at_zero_angle(1, 0, 0);
    add_element(s, 11, {});
    add_element(s, 11, {{0, 0, 0}});
    structure_factor_squared(s);
    EXPECT_EQ(s.current.f_squared, 128.063f);
    EXPECT_EQ(s.scattering[1], s.scattering[2]);
    EXPECT_EQ(s.scattering[1], 11.31651f);
}

TEST(StructureFactor, AtomsOfOneElementInterfere)
{
    // Two sodium atoms half a cell apart along a: they cancel for h odd and
    // add in phase, four times one atom's f^2, for h even.
    RunState odd = at_zero_angle(1, 0, 0);
    add_element(odd, 11, {{0, 0, 0}, {0.5f, 0, 0}});
    structure_factor_squared(odd);
    EXPECT_EQ(odd.current.f_squared, 0.0f);

    RunState even = at_zero_angle(2, 0, 0);
    add_element(even, 11, {{0, 0, 0}, {0.5f, 0, 0}});
    structure_factor_squared(even);
    // f = 11.31651 (single 11.3165102), A = 2f = 22.6330204, A^2 = 512.2536...
    EXPECT_EQ(even.current.f_squared, 512.253f);

    // A quarter-cell shift puts the second atom's wave 90 degrees out of
    // phase: A = f, B = f, the squared modulus 2 f^2 = 256.1268...
    RunState quarter = at_zero_angle(1, 0, 0);
    add_element(quarter, 11, {{0, 0, 0}, {0.25f, 0, 0}});
    structure_factor_squared(quarter);
    EXPECT_EQ(quarter.current.f_squared, 256.126f);
}
