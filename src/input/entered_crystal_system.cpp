#include "input/entered_crystal_system.h"

#include <utility>

#include "input/lattice.h"

namespace {

std::string with_article(const std::string& word)
{
    const bool vowel = !word.empty() && std::string("aeiou").find(word[0]) != std::string::npos;
    return (vowel ? "an " : "a ") + word;
}

}  // namespace

EnteredSystem classify_entered_cell(const EnteredCell& c)
{
    // The dialogue's own classification: the entered values are never 0, so
    // no default changes them.
    const std::string name = crystal_system_of(LatticeParameters{c.a, c.b, c.c, c.alpha, c.beta, c.gamma});
    // The test that decided, in words.
    static const std::pair<const char*, const char*> kReasons[] = {
        {"monoclinic", "the first two angles are 90"}, {"orthorhombic", "the third angle is 90"},
        {"tetragonal", "a equals b"},                  {"cubic", "b equals c"},
        {"hexagonal", "the third angle is 120"},
    };
    for (const auto& [system, reason] : kReasons)
        if (name == system)
            return {name, reason};
    return {name, "none of the tests for a higher system holds"};
}

std::string crystal_system_note(const std::string& file_system, const EnteredSystem& entered)
{
    if (file_system.empty() || file_system == entered.name)
        return "";
    if (file_system == "trigonal" && entered.name == "hexagonal")
        return "";
    return "The file describes " + with_article(file_system) + " crystal, but the program classifies the entered cell as " +
           entered.name + " because " + entered.reason + ", and computes it as " + entered.name + ".";
}
