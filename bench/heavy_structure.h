// The heaviest input of the benchmarks: a triclinic cell (511 rows) holding
// ten elements of sixteen atoms each, in copper radiation; the structure of
// bench/heavy_triclinic.in.
#pragma once

#include <cmath>

#include "model/reflection_tables.h"
#include "state/run_state.h"

inline void fill_heavy_triclinic(RunState& s)
{
    s.pi = static_cast<float>(4.0 * std::atan(1.0));
    s.radiation = {1.540562f, 1.54439f};
    s.cell = {5, 6, 7, 80, 95, 105};
    s.crystal_system = "triclinic";
    load_reflection_table(s);
    s.element_count = kMaxElements;
    for (int16_t e = 1; e <= kMaxElements; ++e) {
        ElementEntry& el = s.elements[static_cast<size_t>(e)];
        el.z = static_cast<int16_t>(6 + 7 * e);
        el.atom_count = kMaxAtoms;
        for (int16_t j = 1; j <= kMaxAtoms; ++j) {
            // Scattered fractional positions, none on a special site.
            const double t = e * 16 + j;
            el.positions[static_cast<size_t>(j)] = {static_cast<float>(std::fmod(t * 0.618034, 1.0)),
                                                    static_cast<float>(std::fmod(t * 0.414214, 1.0)),
                                                    static_cast<float>(std::fmod(t * 0.732051, 1.0))};
        }
    }
}
