// Reading the values of one typed entry line: numbers separated by commas,
// blanks inside a number ignored, E or D exponents, an empty item counting 0.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

enum class ValueKind { Whole, Real };

struct Value {
    int16_t whole = 0;  // set for a Whole item
    float real = 0;     // set for a Real item
};

enum class EntryStatus {
    Ok,        // every item parsed and fits
    Redo,      // the line does not parse or holds the wrong number of items
    Overflow,  // an item does not fit its kind
};

struct EntryResult {
    EntryStatus status = EntryStatus::Redo;
    std::vector<Value> values;  // one per kind when status is Ok, else empty
};

EntryResult parse_entry(std::string_view line, const std::vector<ValueKind>& kinds);
