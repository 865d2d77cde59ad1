#include "report/report_header.h"

#include "console/console.h"

void write_report_target(RunState& s)
{
    print_item(s.console, Dest::Report, "target", Ending::NextZone);
    print_item(s.console, Dest::Report, s.radiation.primary, Ending::EndOfLine);
}

void write_report_cell(RunState& s)
{
    const LatticeParameters& cell = s.cell;
    print_item(s.console, Dest::Report, "a", Ending::Join);
    print_item(s.console, Dest::Report, cell.a, Ending::NextZone);
    print_item(s.console, Dest::Report, "b", Ending::Join);
    print_item(s.console, Dest::Report, cell.b, Ending::NextZone);
    print_item(s.console, Dest::Report, "c", Ending::Join);
    print_item(s.console, Dest::Report, cell.c, Ending::NextZone);
    print_item(s.console, Dest::Report, cell.alpha, Ending::NextZone);
    print_item(s.console, Dest::Report, cell.beta, Ending::NextZone);
    print_item(s.console, Dest::Report, cell.gamma, Ending::EndOfLine);
}

void write_report_system(RunState& s) { print_item(s.console, Dest::Report, s.crystal_system, Ending::EndOfLine); }

void write_report_composition(RunState& s)
{
    print_item(s.console, Dest::Report, "atom per unit cell", Ending::NextZone);
    print_item(s.console, Dest::Report, s.atoms_per_cell, Ending::EndOfLine);
    print_item(s.console, Dest::Report, "2theta1    2theta2     h k l        I", Ending::EndOfLine);
}
