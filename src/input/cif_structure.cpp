// Reading a CIF file, room by room: the grammar (cif_grammar), the block
// (cif_block_choice), the cell (cif_cell), the symmetry (cif_symmetry,
// cif_space_group_name), the species (cif_species), the site rows
// (cif_sites), the expansion into the unit cell (cif_expansion) and the
// notes (cif_notes). This file puts them in order and turns a refusal into
// the one line that names the file.
#include "input/cif_structure.h"

#include <exception>

#include "input/cif_block_choice.h"
#include "input/cif_cell.h"
#include "input/cif_expansion.h"
#include "input/cif_grammar.h"
#include "input/cif_notes.h"
#include "input/cif_text.h"
#include "input/entered_crystal_system.h"
#include "model/coherent.h"

namespace cif = gemmi::cif;

namespace {

// What the block gives, read and checked, before any atom is generated.
struct BlockContent {
    FileCell cell;
    Symmetry sym;
    Formula formula;
    std::vector<SiteRow> sites;
    std::string file_system;
};

OrRefusal<BlockContent> read_content(cif::Block& block, const CifRequest& request, std::vector<std::string>& notes)
{
    if (!block.find_values("_atom_site_fract_x"))
        return Refusal{block.find_values("_atom_site_label") ? "the atom sites give no fractional coordinates"
                                                             : "no atom sites"};
    BlockContent c;
    const OrRefusal<FileCell> cell = read_file_cell(block);
    if (!cell)
        return cell.refusal();
    c.cell = *cell;
    OrRefusal<Symmetry> sym = read_symmetry(block, c.cell);
    if (!sym)
        return sym.refusal();
    c.sym = std::move(*sym);
    if (!c.sym.note.empty())
        notes.push_back(c.sym.note);
    c.formula = read_formula(block);
    const OrRefusal<OxidationNumbers> oxidation = read_oxidation_numbers(block, !request.coherent);
    if (!oxidation)
        return oxidation.refusal();
    if (!oxidation->note.empty())
        notes.push_back(oxidation->note);
    OrRefusal<std::vector<SiteRow>> sites = read_site_rows(block, c.formula, oxidation->numbers);
    if (!sites)
        return sites.refusal();
    c.sites = std::move(*sites);
    if (c.sites.empty())
        return Refusal{"no atom sites"};
    if (const std::string water = water_note(block.name, c.sites); !water.empty())
        notes.push_back(water);
    c.file_system = file_crystal_system(block, c.sym);
    if (request.coherent)
        for (const SiteRow& site : c.sites)
            if (site.species.atomic_number > 98)
                return Refusal{"site " + site.label + ": element " + site.species.name +
                               " has no tabulated scattering curve"};
    return c;
}

// The largest cell the program takes is the coherent model's from a CIF;
// nothing beyond it is generated (counts up to it are exact, so the
// dialogue's own limits are told with the true count).
OrRefusal<std::vector<SiteAtoms>> generate_atoms(const BlockContent& c, const CifRequest& request)
{
    const Capacity& limits = request.capacity;
    const size_t limit = static_cast<size_t>(coherent_cif_capacity().atoms_in_all);
    const std::string too_many =
        "more than " + std::to_string(limit) + " atoms in the unit cell; at most " +
        (request.coherent ? std::to_string(limits.atoms_in_all) + " atoms in all"
                          : std::to_string(limits.elements) + " elements of " +
                                std::to_string(limits.atoms_of_one_element) + " atoms") +
        " can be entered";
    return expand_sites(c.sites, c.sym, c.cell, limit, too_many);
}

// The structure in the form the dialogue takes, in the axes each model
// enters the cell in.
OrRefusal<CifStructure> dialogue_structure(const std::string& block_name, const BlockContent& c,
                                           const std::vector<SiteAtoms>& atoms, const CifRequest& request)
{
    CellSetting setting;
    OrRefusal<std::vector<CifElement>> elements = Refusal{};
    if (request.coherent) {
        setting = choose_cell_setting(c.cell);
        elements = dialogue_atoms(c.sites, atoms, setting, request.capacity);
    } else {
        for (const SiteRow& site : c.sites)
            if (site.partial)
                return Refusal{"site " + site.label + " is only partly occupied (occupancy " + site.occupancy_text +
                               "); every atom entered counts in full (--coherent reads it)"};
        const OrRefusal<CellSetting> chosen = default_model_setting(c.cell, c.file_system);
        if (!chosen)
            return chosen.refusal();
        setting = *chosen;
        elements = default_model_atoms(c.sites, atoms, setting, request.capacity);
    }
    if (!elements)
        return elements.refusal();
    CifStructure st;
    st.cell = setting.entered;
    st.block = block_name;
    st.setting_note = "data_" + block_name + ": " + setting.note + "; " + c.sym.source;
    const EnteredSystem entered = classify_entered_cell(st.cell);
    st.crystal_system = entered.name;
    if (!request.coherent)
        st.system_note = crystal_system_note(c.file_system, entered);
    st.elements = std::move(*elements);
    return st;
}

Crystal file_crystal(cif::Block& block, const BlockContent& c, const std::vector<SiteAtoms>& atoms)
{
    Crystal crystal;
    crystal.cell = read_crystal_cell(block);
    crystal.hall_symbol = c.sym.hall;
    crystal.crystal_system = c.file_system == "trigonal" ? "hexagonal" : c.file_system;
    crystal.atoms = crystal_atoms(c.sites, atoms, c.sym, c.cell);
    return crystal;
}

std::string one_line(std::string s)
{
    for (char& c : s)
        if (c == '\n' || c == '\r' || c == '\t')
            c = ' ';
    return s;
}

std::string structure_name(cif::Block& block, const Formula& formula)
{
    for (const char* tag : {"_chemical_name_common", "_chemical_name_mineral", "_chemical_name_systematic"})
        if (const std::string* v = block.find_value(tag); v && !cif::is_null(*v))
            if (std::string name = cif::as_string(*v); !name.empty())
                return one_line(std::move(name));
    return formula_text(formula);
}

Objection read_block(cif::Block& block, const CifRequest& request, CifLoad& load)
{
    OrRefusal<BlockContent> content = read_content(block, request, load.notes);
    if (!content)
        return content.refusal();
    const OrRefusal<std::vector<SiteAtoms>> atoms = generate_atoms(*content, request);
    if (!atoms)
        return atoms.refusal();
    if (const std::string line = formula_note(block, content->formula, content->sites, *atoms); !line.empty())
        load.notes.push_back(line);
    OrRefusal<CifStructure> st = dialogue_structure(block.name, *content, *atoms, request);
    if (!st)
        return st.refusal();
    load.structure = std::move(*st);
    load.structure.name = structure_name(block, content->formula);
    load.crystal = file_crystal(block, *content, *atoms);
    if (request.coherent)
        load.notes.push_back(displacement_note(block.name, content->sites, request.thermal));
    return std::nullopt;
}

Objection read_structure(const std::string& path, const CifRequest& request, CifLoad& load)
{
    OrRefusal<std::string> text = read_cif_text(path, request.waiting);
    if (!text)
        return text.refusal();
    OrRefusal<MendedDocument> doc = read_cif_document(std::move(*text), path);
    if (!doc)
        return doc.refusal();
    load.notes = std::move(doc->notes);
    const OrRefusal<ChosenBlock> chosen = choose_block(doc->document, request.block);
    if (!chosen)
        return chosen.refusal();
    if (!chosen->note.empty())
        load.notes.push_back(chosen->note);
    if (const std::string twice = duplicate_note(*chosen->block); !twice.empty())
        load.notes.push_back(twice);
    return read_block(*chosen->block, request, load);
}


// Faults the reader finds itself name the file first; gemmi's parse errors
// already begin with the file name and line.
std::string file_message(const std::string& path, const std::string& what)
{
    return one_line(what.rfind(path + ":", 0) == 0 ? what : path + ": " + what);
}

std::string refusal_message(const std::string& path, const Refusal& r)
{
    return file_message(path, r.line > 0 ? path + ":" + std::to_string(r.line) + ": " + r.what : r.what);
}

}  // namespace

CifLoad load_cif_structure(const std::string& path, const Capacity& limits)
{
    CifRequest request;
    request.capacity = limits;
    return load_cif_structure(path, request);
}

// The boundary of the reader: a refusal becomes the error line; an exception
// from the libraries underneath (memory, a table access the checks missed)
// is one too, never a crash.
CifLoad load_cif_structure(const std::string& path, const CifRequest& request)
{
    CifLoad load;
    try {
        if (Objection refused = read_structure(path, request, load)) {
            CifLoad failed;
            failed.error = refusal_message(path, *refused);
            return failed;
        }
        load.ok = true;
    } catch (const std::exception& e) {
        load = CifLoad{};
        load.error = file_message(path, e.what());
    } catch (...) {
        load = CifLoad{};
        load.error = file_message(path, "unreadable");
    }
    return load;
}
