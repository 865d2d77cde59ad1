// The one place that reads CIF text and symmetry through gemmi; everything
// after the file has been read works on plain values.
#include "input/cif_structure.h"

#include <gemmi/cif.hpp>
#include <gemmi/small.hpp>  // split_element_and_charge
#include <gemmi/symmetry.hpp>

#include <cctype>
#include <charconv>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <optional>
#include <stdexcept>

#include "input/answer_text.h"
#include "input/cell_setting.h"
#include "input/entered_crystal_system.h"
#include "input/unit_cell_atoms.h"

namespace cif = gemmi::cif;

namespace {

// A fault in the file's content; `line` is the file's line when known.
struct FileFault : std::runtime_error {
    int line;
    FileFault(const std::string& what, int line_number = -1) : std::runtime_error(what), line(line_number) {}
};

// A value as it may be quoted in a message: one line, not too long.
std::string shown(const std::string& value)
{
    std::string s;
    for (char c : value)
        s += (c == '\n' || c == '\r' || c == '\t') ? ' ' : c;
    if (s.size() > 40)
        s = s.substr(0, 37) + "...";
    return "'" + s + "'";
}

// The number in a CIF value, without its standard uncertainty "(n)". Read
// directly in the target precision, so a length read as a float is the
// float a user typing the same digits would get.
template <class T>
std::optional<T> cif_number(const std::string& raw)
{
    std::string s = cif::as_string(raw);
    if (!s.empty() && s.back() == ')') {
        const size_t open = s.rfind('(');
        if (open == std::string::npos)
            return std::nullopt;
        for (size_t i = open + 1; i + 1 < s.size(); ++i)
            if (s[i] < '0' || s[i] > '9')
                return std::nullopt;
        s.resize(open);
    }
    const char* first = s.data();
    const char* last = s.data() + s.size();
    if (first != last && *first == '+')
        ++first;
    T v{};
    const auto r = std::from_chars(first, last, v);
    if (first == last || r.ec != std::errc() || r.ptr != last || !std::isfinite(v))
        return std::nullopt;
    return v;
}

int line_of(const cif::Column& column) { return column.item() ? column.item()->line_number : -1; }

// A cell length must be there; an angle left out is 90, the dictionary's
// default.
float cell_value(cif::Block& block, const std::string& tag, bool is_angle)
{
    const cif::Column column = block.find_values(tag);
    if (!column || column.length() == 0) {
        if (is_angle)
            return 90;
        throw FileFault("no cell: " + tag + " is missing");
    }
    const int line = line_of(column);
    if (column.length() != 1)
        throw FileFault(tag + " has more than one value", line);
    const std::string& raw = column.at(0);
    if (cif::is_null(raw))
        throw FileFault(tag + " has no value", line);
    const std::optional<float> v = cif_number<float>(raw);
    if (!v)
        throw FileFault(tag + " " + shown(raw) + " is not a usable number", line);
    if (is_angle && !(*v > 0 && *v < 180))
        throw FileFault(tag + " " + shown(raw) + " is not an angle between 0 and 180 degrees", line);
    if (!is_angle && !(*v >= 0.01f && *v <= 10000))
        throw FileFault(tag + " " + shown(raw) + " is not a cell length between 0.01 and 10000 angstroms", line);
    return *v;
}

FileCell read_cell(cif::Block& block)
{
    FileCell c;
    c.a = cell_value(block, "_cell_length_a", false);
    c.b = cell_value(block, "_cell_length_b", false);
    c.c = cell_value(block, "_cell_length_c", false);
    c.alpha = cell_value(block, "_cell_angle_alpha", true);
    c.beta = cell_value(block, "_cell_angle_beta", true);
    c.gamma = cell_value(block, "_cell_angle_gamma", true);
    if (!cell_angles_close(c))
        throw FileFault("the cell angles " + real_answer_text(c.alpha) + ", " + real_answer_text(c.beta) + ", " +
                        real_answer_text(c.gamma) + " describe no cell");
    return c;
}

struct Symmetry {
    std::vector<gemmi::Op> ops;
    const gemmi::SpaceGroup* group = nullptr;  // when the operations match a tabulated group
    std::string source;                        // a phrase for the setting note
};

// gemmi's triplet reader keeps its sums in int; short operations with short
// numbers keep them far from overflow.
bool plausible_triplet(const std::string& text)
{
    if (text.size() > 100)
        return false;
    size_t digits = 0;
    for (char c : text) {
        digits = (c >= '0' && c <= '9') ? digits + 1 : 0;
        if (digits > 4)
            return false;
    }
    return true;
}

gemmi::Op read_operation(const std::string& raw, int line)
{
    if (cif::is_null(raw))
        throw FileFault("a symmetry operation has no value", line);
    const std::string text = cif::as_string(raw);
    if (!plausible_triplet(text))
        throw FileFault("symmetry operation " + shown(text) + " is not understood", line);
    gemmi::Op op;
    try {
        op = gemmi::parse_triplet(text);
    } catch (const std::exception& e) {
        throw FileFault("symmetry operation " + shown(text) + " is not understood (" + e.what() + ")", line);
    }
    // A crystallographic operation maps the lattice onto itself: a whole
    // matrix with determinant +1 or -1.
    constexpr int den = gemmi::Op::DEN;
    bool whole = true;
    for (const auto& row : op.rot)
        for (int v : row)
            whole = whole && v % den == 0;
    if (!whole || std::abs(op.det_rot()) != den * den * den)
        throw FileFault("symmetry operation " + shown(text) + " is not a crystallographic operation", line);
    return op;
}

std::string first_value(cif::Block& block, std::initializer_list<const char*> tags)
{
    for (const char* tag : tags) {
        const cif::Column column = block.find_values(tag);
        if (column && column.length() > 0 && !cif::is_null(column.at(0)))
            return cif::as_string(column.at(0));
    }
    return "";
}

std::string operations_count(size_t n) { return std::to_string(n) + (n == 1 ? " operation" : " operations"); }

std::vector<gemmi::Op> all_operations(const gemmi::GroupOps& group)
{
    std::vector<gemmi::Op> ops;
    for (const gemmi::Op& op : group)
        ops.push_back(op);
    return ops;
}

// The operations listed in the file; only without them the space group's
// Hall symbol, then its Hermann-Mauguin name.
Symmetry read_symmetry(cif::Block& block, const FileCell& cell)
{
    Symmetry sym;
    for (const char* tag : {"_space_group_symop_operation_xyz", "_symmetry_equiv_pos_as_xyz"}) {
        const cif::Column column = block.find_values(tag);
        if (!column || column.length() == 0)
            continue;
        for (const std::string& raw : column)
            sym.ops.push_back(read_operation(raw, line_of(column)));
        sym.group = gemmi::find_spacegroup_by_ops(gemmi::split_centering_vectors(sym.ops));
        sym.source = "symmetry from " + operations_count(sym.ops.size()) + " listed in the file";
        return sym;
    }

    const std::string hall = first_value(block, {"_space_group_name_Hall", "_symmetry_space_group_name_Hall"});
    if (!hall.empty()) {
        gemmi::GroupOps group;
        try {
            group = gemmi::symops_from_hall(hall.c_str());
        } catch (const std::exception& e) {
            throw FileFault("Hall symbol " + shown(hall) + " is not understood (" + e.what() + ")");
        }
        sym.ops = all_operations(group);
        sym.group = gemmi::find_spacegroup_by_ops(group);
        sym.source = "symmetry from the Hall symbol " + hall + " (" + operations_count(sym.ops.size()) + ")";
        return sym;
    }

    const std::string hm = first_value(block, {"_space_group_name_H-M_alt", "_symmetry_space_group_name_H-M"});
    if (!hm.empty()) {
        sym.group = gemmi::find_spacegroup_by_name(hm, cell.alpha, cell.gamma);
        if (!sym.group)
            throw FileFault("space group " + shown(hm) + " is not known, and no symmetry operations are listed");
        sym.ops = all_operations(sym.group->operations());
        sym.source = "symmetry from the space-group name " + hm + ", taken as " + sym.group->xhm() + " (" +
                     operations_count(sym.ops.size()) + ")";
        return sym;
    }
    throw FileFault("no symmetry: neither symmetry operations nor a space-group name");
}

// The file's own crystal system: that of its space group, else what it
// states in words; empty when it says nothing.
std::string file_crystal_system(cif::Block& block, const Symmetry& sym)
{
    if (sym.group)
        return sym.group->crystal_system_str();
    std::string stated = first_value(block, {"_space_group_crystal_system", "_symmetry_cell_setting"});
    for (char& c : stated)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (stated == "rhombohedral")
        return "trigonal";
    for (const char* known : {"triclinic", "monoclinic", "orthorhombic", "tetragonal", "trigonal", "hexagonal", "cubic"})
        if (stated == known)
            return stated;
    return "";
}

bool same_symbol(const std::string& a, const std::string& b)
{
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i])))
            return false;
    return true;
}

struct OxidationNumber {
    std::string symbol;
    int charge = 0;
};

std::vector<OxidationNumber> read_oxidation_numbers(cif::Block& block)
{
    std::vector<OxidationNumber> out;
    cif::Table types = block.find("_atom_type_", {"symbol", "?oxidation_number"});
    for (auto row : types) {
        if (!row.has2(1))
            continue;
        const std::string symbol = row.str(0);
        const std::optional<double> v = cif_number<double>(row[1]);
        if (!v || std::fabs(*v - std::round(*v)) > 1e-6 || std::fabs(*v) > 9)
            throw FileFault("oxidation number " + shown(row[1]) + " of atom type " + shown(symbol) +
                            " is not a whole number from -9 to 9; the electron count must be whole");
        out.push_back({symbol, static_cast<int>(std::lround(*v))});
    }
    return out;
}

struct Species {
    std::string name;
    int16_t electrons = 0;
};

std::string species_name(const gemmi::Element& element, int charge)
{
    std::string s = element.name();
    if (charge != 0) {
        if (std::abs(charge) > 1)
            s += std::to_string(std::abs(charge));
        s += charge > 0 ? '+' : '-';
    }
    return s;
}

// Element from the type symbol (the label when there is none), charge from
// the oxidation number listed for that type, else from the symbol itself.
Species read_species(const std::string& label, const std::string& type, const std::vector<OxidationNumber>& oxidation)
{
    if (type.empty())
        throw FileFault("site " + label + " has no element symbol");
    struct {
        gemmi::Element element = gemmi::El::X;
        signed char charge = 0;
    } parsed;
    gemmi::split_element_and_charge(type, &parsed);
    if (parsed.element == gemmi::El::X)
        throw FileFault("site " + label + ": no element recognised in " + shown(type));
    int charge = parsed.charge;
    const bool signed_symbol = type.find_first_of("+-") != std::string::npos;
    bool from_table = false;
    for (const OxidationNumber& o : oxidation)
        if (same_symbol(o.symbol, type)) {
            charge = o.charge;
            from_table = true;
        }
    if (!from_table && signed_symbol && parsed.charge == 0)
        throw FileFault("site " + label + ": the charge in " + shown(type) +
                        " is not understood (write it as digit and sign, e.g. O2-)");
    const int electrons = parsed.element.atomic_number() - charge;
    if (electrons < 0)
        throw FileFault("site " + label + ": " + shown(type) + " with charge " + std::to_string(charge) +
                        " leaves fewer than no electrons");
    return {species_name(parsed.element, charge), static_cast<int16_t>(electrons)};
}

double site_coordinate(const cif::Table::Row& row, size_t column, const std::string& label, const char* axis)
{
    if (!row.has2(column))
        throw FileFault("site " + label + " has no fractional coordinate " + axis);
    const std::optional<double> v = cif_number<double>(row[column]);
    if (!v)
        throw FileFault("site " + label + ": fractional " + axis + " " + shown(row[column]) + " is not a number");
    // Far outside the cell a coordinate has lost the digits that place it.
    if (std::fabs(*v) > 1000)
        throw FileFault("site " + label + ": fractional " + axis + " " + shown(row[column]) + " is far outside the cell");
    return *v;
}

std::vector<SiteImages> read_sites(cif::Block& block, const Symmetry& sym)
{
    enum { kX, kY, kZ, kLabel, kType, kOccupancy, kCalcFlag };
    cif::Table table = block.find("_atom_site_",
                                  {"fract_x", "?fract_y", "?fract_z", "?label", "?type_symbol", "?occupancy", "?calc_flag"});
    if (!table.ok())
        throw FileFault("no atom sites with fractional coordinates");
    const std::vector<OxidationNumber> oxidation = read_oxidation_numbers(block);
    std::vector<SiteImages> sites;
    int number = 0;
    for (auto row : table) {
        ++number;
        const std::string label = row.has2(kLabel) ? row.str(kLabel) : "#" + std::to_string(number);
        // Dummy sites mark places, not atoms.
        if (row.has2(kCalcFlag) && same_symbol(row.str(kCalcFlag), "dum"))
            continue;
        const std::array<double, 3> xyz{site_coordinate(row, kX, label, "x"), site_coordinate(row, kY, label, "y"),
                                        site_coordinate(row, kZ, label, "z")};
        if (row.has2(kOccupancy)) {
            const std::optional<double> occ = cif_number<double>(row[kOccupancy]);
            if (!occ)
                throw FileFault("site " + label + ": occupancy " + shown(row[kOccupancy]) + " is not a number");
            if (*occ < 1 - kCoincidence)
                throw FileFault("site " + label + " is only partly occupied (occupancy " + row.str(kOccupancy) +
                                "); every atom entered counts in full");
            if (*occ > 1 + kCoincidence)
                throw FileFault("site " + label + " has an occupancy above 1 (" + row.str(kOccupancy) + ")");
        }
        const Species species = read_species(label, row.has2(kType) ? row.str(kType) : label, oxidation);
        SiteImages site{label, species.name, species.electrons, {}};
        for (const gemmi::Op& op : sym.ops)
            site.positions.push_back(op.apply_to_xyz(xyz));
        sites.push_back(std::move(site));
    }
    return sites;
}

cif::Block* block_with_sites(cif::Document& doc)
{
    for (cif::Block& b : doc.blocks)
        if (b.find_values("_atom_site_fract_x") || b.find_values("_atom_site_label"))
            return &b;
    return doc.blocks.empty() ? nullptr : &doc.blocks.front();
}

CifStructure read_structure(const std::string& path, const Capacity& limits)
{
    cif::Document doc = cif::read_file(path);
    cif::Block* block = block_with_sites(doc);
    if (!block)
        throw FileFault("holds no data block");
    if (!block->find_values("_atom_site_fract_x"))
        throw FileFault(block->find_values("_atom_site_label") ? "the atom sites give no fractional coordinates"
                                                               : "no atom sites");
    const FileCell file_cell = read_cell(*block);
    const Symmetry sym = read_symmetry(*block, file_cell);
    const std::vector<SiteImages> sites = read_sites(*block, sym);

    const CellSetting setting = choose_cell_setting(file_cell);
    AtomCollection atoms = collect_unit_cell_atoms(sites, setting, limits);
    if (!atoms.ok)
        throw FileFault(atoms.error);

    CifStructure st;
    st.cell = setting.entered;
    st.setting_note = "data_" + block->name + ": " + setting.note + "; " + sym.source;
    const EnteredSystem entered = classify_entered_cell(st.cell);
    st.crystal_system = entered.name;
    st.system_note = crystal_system_note(file_crystal_system(*block, sym), entered);
    st.elements = std::move(atoms.elements);
    return st;
}

std::string one_line(std::string s)
{
    for (char& c : s)
        if (c == '\n' || c == '\r' || c == '\t')
            c = ' ';
    return s;
}

// Faults the reader finds itself name the file first; gemmi's parse errors
// already begin with the file name and line.
std::string file_message(const std::string& path, const std::string& what)
{
    return one_line(what.rfind(path + ":", 0) == 0 ? what : path + ": " + what);
}

}  // namespace

CifLoad load_cif_structure(const std::string& path, const Capacity& limits)
{
    CifLoad load;
    std::error_code ec;
    const std::filesystem::file_status status = std::filesystem::status(path, ec);
    if (ec || !std::filesystem::exists(status)) {
        load.error = one_line(path + ": no such file");
        return load;
    }
    if (std::filesystem::is_directory(status)) {
        load.error = one_line(path + ": is a directory, not a CIF file");
        return load;
    }
    if (!std::ifstream(path)) {
        load.error = one_line(path + ": cannot be opened for reading");
        return load;
    }
    if (std::filesystem::is_regular_file(status) && std::filesystem::file_size(path, ec) == 0 && !ec) {
        load.error = one_line(path + ": the file is empty");
        return load;
    }
    try {
        load.structure = read_structure(path, limits);
        load.ok = true;
    } catch (const FileFault& f) {
        load.error = file_message(path, f.line > 0 ? path + ":" + std::to_string(f.line) + ": " + f.what() : f.what());
    } catch (const std::exception& e) {
        load.error = file_message(path, e.what());
    } catch (...) {
        load.error = file_message(path, "unreadable");
    }
    return load;
}
