#include "input/lattice.h"

#include "console/console.h"

namespace {

// An entry of exactly zero (minus zero too) takes the default.
float or_default(float entry, float fallback) { return entry == 0.0f ? fallback : entry; }

}  // namespace

void enter_lattice_parameters(RunState& s)
{
    LatticeParameters& cell = s.cell;

    print_item(s.console, "enter the lattice angles in degrees, default is in parens()", Ending::EndOfLine);
    print_item(s.console, "alpha <b,c>    beta <a,b>    gamma<a,c>", Ending::EndOfLine);
    s.raw_alpha = prompt_real(s.console, "ALPHA(90)  ");
    cell.alpha = or_default(s.raw_alpha, 90.0f);
    s.raw_beta = prompt_real(s.console, "BETA(90)   ");
    cell.beta = or_default(s.raw_beta, 90.0f);
    s.raw_gamma = prompt_real(s.console, "GAMMA(90)  ");
    cell.gamma = or_default(s.raw_gamma, 90.0f);

    print_item(s.console, "", Ending::EndOfLine);
    print_item(s.console, "enter only the needed lattice lengths in angstroms", Ending::EndOfLine);
    cell.a = prompt_real(s.console, "a  ");
    if (cell.a == 0.0f)
        throw ProgramEnd{0};  // the only way out of a dialogue; no message
    cell.b = or_default(prompt_real(s.console, "b  "), cell.a);
    cell.c = or_default(prompt_real(s.console, "c  "), cell.a);
}

const char* crystal_system_of(const LatticeParameters& cell)
{
    // Every test is made; a later one that holds overrides an earlier one.
    const char* system = "triclinic";
    if (cell.alpha == cell.beta && cell.beta == 90.0f)
        system = "monoclinic";
    if (cell.gamma == 90.0f)
        system = "orthorhombic";
    if (cell.a == cell.b)
        system = "tetragonal";
    if (cell.b == cell.c)
        system = "cubic";
    if (cell.gamma == 120.0f)
        system = "hexagonal";
    return system;
}

void classify_crystal_system(RunState& s) { s.crystal_system = crystal_system_of(s.cell); }
