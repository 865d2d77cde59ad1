// floor_structure_factors: the arithmetic floor of the coherent direct sum,
// a bound to measure xrdtrace's --coherent runs against (scripts/
// time-against-floor). It is not the program and shares none of its code.
//
// It does the least arithmetic any program must do for a P1 crystal with
// axes at right angles: for every reflection of the half sphere 1/d <= 2 /
// lambda (Friedel pairs once), F = sum_j f_j(s) e^(2 pi i h.x_j) with the
// four-Gaussian curves evaluated once per element for each s of a row, the
// phases by recurrence along l (one complex multiply per atom per
// reflection), and only |F|^2 summed: no lines, no files, no symmetry. See
// bench/floor/floor_sums.h. It is built with -O3 -march=native -ffast-math,
// as a bound may be.
//
// Usage: floor_structure_factors CIF TARGET [plain|blocked|both]
//   CIF: a file as scripts/time-coherent-runs writes them (cell lengths,
//   angles of 90 degrees, one loop of atom sites with their type symbols and
//   fractional coordinates); TARGET: Mo or Cu (K-alpha-1).
// Prints, for each mode, the reflections, the seconds of the sums (reading
// the file aside) and the checksum, the sum of |F|^2.
#include <chrono>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "floor/floor_sums.h"

namespace {

std::vector<std::string> words(const std::string& line)
{
    std::istringstream in(line);
    std::vector<std::string> out;
    for (std::string w; in >> w;)
        out.push_back(w);
    return out;
}

// The cell and atoms of a generated P1 file; the curves in order of first use.
FloorCell read_cell(const std::string& path)
{
    std::ifstream in(path);
    if (!in)
        throw std::runtime_error("cannot read " + path);
    FloorCell cell;
    std::vector<std::string> symbols, columns;
    bool in_atoms = false;
    for (std::string line; std::getline(in, line);) {
        const std::vector<std::string> w = words(line);
        if (w.empty())
            continue;
        if (w[0] == "loop_") {
            columns.clear();
            in_atoms = false;
            continue;
        }
        if (w[0][0] == '_') {
            if (w[0].rfind("_atom_site_", 0) == 0) {
                columns.push_back(w[0]);
                in_atoms = true;
            } else if (w.size() == 2 && w[0].rfind("_cell_length_", 0) == 0) {
                (w[0].back() == 'a' ? cell.a : w[0].back() == 'b' ? cell.b : cell.c) = std::stod(w[1]);
            } else if (w.size() == 2 && w[0].rfind("_cell_angle_", 0) == 0 && std::stod(w[1]) != 90) {
                throw std::runtime_error("the floor takes axes at right angles only");
            }
            continue;
        }
        if (!in_atoms || w.size() != columns.size())
            continue;
        FloorAtom atom;
        std::string symbol;
        for (size_t i = 0; i < columns.size(); ++i) {
            if (columns[i] == "_atom_site_type_symbol")
                symbol = w[i];
            else if (columns[i] == "_atom_site_fract_x")
                atom.x = std::stod(w[i]);
            else if (columns[i] == "_atom_site_fract_y")
                atom.y = std::stod(w[i]);
            else if (columns[i] == "_atom_site_fract_z")
                atom.z = std::stod(w[i]);
        }
        size_t s = 0;
        while (s < symbols.size() && symbols[s] != symbol)
            ++s;
        if (s == symbols.size()) {
            symbols.push_back(symbol);
            cell.curves.push_back(floor_curve(symbol));
        }
        atom.curve = static_cast<int>(s);
        cell.atoms.push_back(atom);
    }
    if (cell.a <= 0 || cell.b <= 0 || cell.c <= 0 || cell.atoms.empty())
        throw std::runtime_error("no cell or no atoms in " + path);
    return cell;
}

void run(const FloorCell& cell, double inverse_d_max, FloorMode mode, const char* name)
{
    const auto start = std::chrono::steady_clock::now();
    const FloorResult result = floor_structure_factors(cell, inverse_d_max, mode);
    const std::chrono::duration<double> seconds = std::chrono::steady_clock::now() - start;
    std::printf("%s: %lld reflections, %zu atoms, %.6f s, checksum %.15e\n", name,
                static_cast<long long>(result.reflections), cell.atoms.size(), seconds.count(),
                result.sum_f_squared);
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc < 3 || argc > 4) {
        std::fprintf(stderr, "usage: floor_structure_factors CIF Mo|Cu [plain|blocked|both]\n");
        return 2;
    }
    const std::string target = argv[2], mode = argc == 4 ? argv[3] : "both";
    // K-alpha-1 wavelengths in angstroms, as xrdtrace's targets give them.
    const double lambda = target == "Mo" ? 0.7093 : target == "Cu" ? 1.540562 : 0;
    if (lambda == 0 || (mode != "plain" && mode != "blocked" && mode != "both")) {
        std::fprintf(stderr, "floor_structure_factors: target Mo or Cu, mode plain, blocked or both\n");
        return 2;
    }
    try {
        const FloorCell cell = read_cell(argv[1]);
        if (mode != "blocked")
            run(cell, 2 / lambda, FloorMode::plain, "plain");
        if (mode != "plain")
            run(cell, 2 / lambda, FloorMode::blocked, "blocked");
    } catch (const std::exception& e) {
        std::fprintf(stderr, "floor_structure_factors: %s\n", e.what());
        return 1;
    }
    return 0;
}
