#include "input/cif_answers.h"

#include "input/answer_text.h"

std::vector<std::string> cell_answer_lines(const CifStructure& st)
{
    const EnteredCell& c = st.cell;
    std::vector<std::string> lines;
    for (float v : {c.alpha, c.beta, c.gamma, c.a, c.b, c.c})
        lines.push_back(real_answer_text(v));
    return lines;
}

std::vector<std::string> composition_answer_lines(const CifStructure& st)
{
    size_t total = 0;
    for (const CifElement& e : st.elements)
        total += e.atoms.size();
    std::vector<std::string> lines{std::to_string(st.elements.size()), std::to_string(total)};
    for (const CifElement& e : st.elements) {
        lines.push_back(std::to_string(e.electrons));
        if (st.elements.size() > 1)
            lines.push_back(std::to_string(e.atoms.size()));
        for (const FractionalPosition& p : e.atoms)
            lines.push_back(real_answer_text(p.x) + "," + real_answer_text(p.y) + "," + real_answer_text(p.z));
    }
    return lines;
}
