// The six built-in reflection tables, one per crystal system, held as one
// constant sequence of items: per table its name, its row count, then each
// row as h, k, l and class code.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

#include "state/run_state.h"

// One item of the built-in reflection data: a table name (name not empty) or
// a whole number (name empty).
struct ReflectionItem {
    std::string_view name;
    int16_t value = 0;
};

// 6 names, 6 row counts and 4 numbers for each of the 2,226 rows.
constexpr int16_t kReflectionItemCount = 8916;

std::span<const ReflectionItem> reflection_items();

// Fills s.table with the table whose name equals s.crystal_system, scanning
// the items from the start.
void load_reflection_table(RunState& s);
