#include "input/entered_crystal_system.h"

namespace {

std::string with_article(const std::string& word)
{
    const bool vowel = !word.empty() && std::string("aeiou").find(word[0]) != std::string::npos;
    return (vowel ? "an " : "a ") + word;
}

}  // namespace

EnteredSystem classify_entered_cell(const EnteredCell& c)
{
    EnteredSystem s{"triclinic", "none of the tests for a higher system holds"};
    if (c.alpha == c.beta && c.beta == 90)
        s = {"monoclinic", "the first two angles are 90"};
    if (c.gamma == 90)
        s = {"orthorhombic", "the third angle is 90"};
    if (c.a == c.b)
        s = {"tetragonal", "a equals b"};
    if (c.b == c.c)
        s = {"cubic", "b equals c"};
    if (c.gamma == 120)
        s = {"hexagonal", "the third angle is 120"};
    return s;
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
