// A structure read from a CIF file as the lines a user would type at the
// cell and composition prompts.
#pragma once

#include <string>
#include <vector>

#include "input/cif_structure.h"

// ALPHA, BETA, GAMMA, a, b, c: always six numbers, never an empty or zero
// entry (those would select a default or end the run).
std::vector<std::string> cell_answer_lines(const CifStructure& st);

// The number of elements, the atoms per unit cell (all atoms), then for each
// element its electron count, its atom count when there are two or more
// elements (with one the dialogue takes the total), and one "x,y,z" line per
// atom.
std::vector<std::string> composition_answer_lines(const CifStructure& st);
