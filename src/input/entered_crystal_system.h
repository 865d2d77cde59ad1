// The crystal system the program's classification gives an entered cell,
// and a sentence when that is not the system the file states.
#pragma once

#include <string>

#include "input/cif_structure.h"

struct EnteredSystem {
    std::string name;    // "triclinic", "monoclinic", ... "hexagonal"
    std::string reason;  // the last of the six tests that held, in words
};

// The six exact equality tests on the single-precision values as entered,
// made in order, the last that holds deciding: start triclinic; alpha = beta
// = 90 monoclinic; gamma = 90 orthorhombic; a = b tetragonal; b = c cubic;
// gamma = 120 hexagonal.
EnteredSystem classify_entered_cell(const EnteredCell& cell);

// Empty when `file_system` is empty (the file states none) or names the same
// system; a trigonal crystal matches hexagonal, the family the program
// computes it in.
std::string crystal_system_note(const std::string& file_system, const EnteredSystem& entered);
