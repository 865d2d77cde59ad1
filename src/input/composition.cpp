#include "input/composition.h"

#include <cstdint>

#include "console/console.h"
#include "console/palette.h"

namespace {

constexpr const char* kTooManyElements = "at most 10 elements";
constexpr const char* kTooManyAtoms = "at most 16 atoms of one element";

// Asks for a count until it is at most `limit`; a larger one is refused
// with the line `refusal` and the question is shown again.
template <class Ask>
int16_t count_within(RunState& s, int16_t limit, const char* refusal, Ask ask)
{
    for (;;) {
        const int16_t count = ask();
        if (count <= limit)
            return count;
        print_item(s.console, refusal, Ending::EndOfLine);
    }
}

void show_charge_help(RunState& s)
{
    set_colours(s.console, colour::green, colour::black);
    print_item(s.console, " When asked for atomic numbers on ions, ", Ending::EndOfLine);
    print_item(s.console, " enter atomic numbers", Ending::Join);
    set_colours(s.console, colour::blinking_cyan, colour::black);
    print_item(s.console, " minus the charge ", Ending::EndOfLine);
    set_colours(s.console, colour::green, colour::black);
    print_item(s.console, " i.e.  H=1 Na=11 Na+=10 S=16 S-2=18 ", Ending::EndOfLine);
    print_item(s.console, "", Ending::EndOfLine);
}

void show_position_format(RunState& s)
{
    set_colours(s.console, colour::cyan, colour::black);
    print_item(s.console, "enter their positions in format", Ending::Join);
    set_colours(s.console, colour::blinking_green, colour::black);
    print_item(s.console, " `a,b,c`", Ending::Join);
    set_colours(s.console, colour::cyan, colour::black);
    print_item(s.console, "<enter>", Ending::EndOfLine);
    set_colours(s.console, colour::red, colour::black);
}

void enter_element(RunState& s, int16_t e)
{
    ElementEntry& element = s.elements[static_cast<size_t>(e)];

    print_item(s.console, "enter atomic number of element #", Ending::Join);
    print_item(s.console, e, Ending::Join);
    element.z = prompt_whole(s.console, " ");

    // With a single element the atoms-per-unit-cell entry is its atom count.
    if (s.element_count == 1)
        element.atom_count = s.atoms_per_cell;
    else
        element.atom_count = count_within(s, kMaxAtoms, kTooManyAtoms, [&] {
            print_item(s.console, "enter the number of atoms of element #", Ending::Join);
            print_item(s.console, e, Ending::Join);
            return prompt_whole(s.console, " ");
        });

    show_position_format(s);
    for (int16_t j = 1; j <= element.atom_count; ++j) {
        print_item(s.console, "atom #", Ending::Join);
        print_item(s.console, e, Ending::Join);
        print_item(s.console, " position #", Ending::Join);
        print_item(s.console, j, Ending::Join);
        const std::vector<Value> xyz = prompt_values(s.console, " ", {ValueKind::Real, ValueKind::Real, ValueKind::Real});
        element.positions[static_cast<size_t>(j)] = Position{xyz[0].real, xyz[1].real, xyz[2].real};
    }
}

}  // namespace

void enter_composition(RunState& s)
{
    clear_screen(s.console);
    s.element_count = count_within(s, kMaxElements, kTooManyElements,
                                   [&] { return prompt_whole(s.console, "Enter the number of elements in compound "); });

    show_charge_help(s);
    set_colours(s.console, colour::red, colour::black);

    // The atoms-per-unit-cell count only reaches the report, except for a
    // single element, whose atom count it becomes.
    const int16_t atom_limit = (s.element_count == 1) ? kMaxAtoms : INT16_MAX;
    s.atoms_per_cell = count_within(s, atom_limit, kTooManyAtoms,
                                    [&] { return prompt_whole(s.console, "enter the number of atoms per unit cell "); });

    for (int16_t e = 1; e <= s.element_count; ++e)
        enter_element(s, e);
}
