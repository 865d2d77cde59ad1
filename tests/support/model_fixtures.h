// Building blocks for the model tests: elements and table rows.
#pragma once

#include <gtest/gtest.h>

#include <initializer_list>

#include "state/run_state.h"

// Appends an element with electron count z and the given atoms.
inline void add_element(RunState& s, int16_t z, std::initializer_list<Position> atoms)
{
    ElementEntry& e = s.elements[static_cast<size_t>(++s.element_count)];
    e.z = z;
    for (const Position& p : atoms)
        e.positions[static_cast<size_t>(++e.atom_count)] = p;
}

// The number of row (h, k, l) in the loaded table; a test failure when the
// table has no such row.
inline int16_t row_of(const RunState& s, int16_t h, int16_t k, int16_t l)
{
    for (int16_t i = 1; i <= s.table.row_count; ++i) {
        const ReflectionRow& r = s.table.rows[static_cast<size_t>(i)];
        if (r.h == h && r.k == k && r.l == l)
            return i;
    }
    ADD_FAILURE() << "no row " << h << k << l;
    return 0;
}
