#include "input/cell_setting.h"

#include <cmath>
#include <numbers>

namespace {

double cos_degrees(float angle) { return std::cos(static_cast<double>(angle) * std::numbers::pi / 180.0); }

// Rhombohedral axes to hexagonal axes, obverse setting:
// a_h = a_r - b_r, b_h = b_r - c_r, c_h = a_r + b_r + c_r. The rhombohedral
// lattice points (1,0,0), (0,1,0), (0,0,1) become the centring vectors
// (2/3,1/3,1/3), (1/3,2/3,2/3) of the triple cell.
CellSetting hexagonal_from_rhombohedral(const FileCell& f)
{
    const double cos_alpha = cos_degrees(f.alpha);
    const double a_h = f.a * std::sqrt(2.0 - 2.0 * cos_alpha);
    const double c_h = f.a * std::sqrt(3.0 + 6.0 * cos_alpha);
    CellSetting s;
    const float a = static_cast<float>(a_h);
    s.entered = {90, 90, 120, a, a, static_cast<float>(c_h)};
    s.transform = {{{2.0 / 3, -1.0 / 3, -1.0 / 3}, {1.0 / 3, 1.0 / 3, -2.0 / 3}, {1.0 / 3, 1.0 / 3, 1.0 / 3}}};
    s.translations = {{0, 0, 0}, {2.0 / 3, 1.0 / 3, 1.0 / 3}, {1.0 / 3, 2.0 / 3, 2.0 / 3}};
    s.note = "rhombohedral axes taken to hexagonal axes, obverse setting (a = a_r - b_r, b = b_r - c_r, c = a_r + b_r + c_r)";
    return s;
}

}  // namespace

bool cell_angles_close(const FileCell& f)
{
    const double ca = cos_degrees(f.alpha), cb = cos_degrees(f.beta), cg = cos_degrees(f.gamma);
    // The volume over abc, squared; below 1e-6 the cell is flat to rounding.
    return 1.0 - ca * ca - cb * cb - cg * cg + 2.0 * ca * cb * cg > 1e-6;
}

CellSetting choose_cell_setting(const FileCell& f)
{
    const bool alpha_right = f.alpha == 90, beta_right = f.beta == 90, gamma_right = f.gamma == 90;
    CellSetting s;
    if (alpha_right && beta_right && gamma_right) {
        s.entered = {90, 90, 90, f.a, f.b, f.c};
        s.note = "axes as in the file, all angles 90";
        return s;
    }
    if (alpha_right && beta_right && f.gamma == 120 && f.a == f.b) {
        s.entered = {90, 90, 120, f.a, f.b, f.c};
        s.note = "hexagonal axes as in the file";
        return s;
    }
    if (f.a == f.b && f.b == f.c && f.alpha == f.beta && f.beta == f.gamma)
        return hexagonal_from_rhombohedral(f);

    const int oblique = !alpha_right + !beta_right + !gamma_right;
    if (oblique == 1 && !beta_right) {
        s.entered = {90, 90, f.beta, f.a, f.b, f.c};
        s.note = "monoclinic, unique axis b: the file's beta entered third, as the angle between a and c";
        return s;
    }
    // The cyclic turns keep the axes right-handed and bring the unique axis
    // to b, so the oblique angle lies between the new a and c.
    if (oblique == 1 && !gamma_right) {
        s.entered = {90, 90, f.gamma, f.b, f.c, f.a};
        s.transform = {{{0, 1, 0}, {0, 0, 1}, {1, 0, 0}}};
        s.note = "monoclinic, unique axis c turned to unique axis b (new a, b, c = file b, c, a; x, y, z = file y, z, x)";
        return s;
    }
    if (oblique == 1) {
        s.entered = {90, 90, f.alpha, f.c, f.a, f.b};
        s.transform = {{{0, 0, 1}, {1, 0, 0}, {0, 1, 0}}};
        s.note = "monoclinic, unique axis a turned to unique axis b (new a, b, c = file c, a, b; x, y, z = file z, x, y)";
        return s;
    }
    s.entered = {f.alpha, f.beta, f.gamma, f.a, f.b, f.c};
    s.note = "triclinic: the file's alpha, beta, gamma entered in that order";
    return s;
}

Vector3 to_entered_axes(const CellSetting& setting, const Vector3& p)
{
    Vector3 out{};
    for (size_t i = 0; i < 3; ++i) {
        const Vector3& row = setting.transform[i];
        out[i] = row[0] * p[0] + row[1] * p[1] + row[2] * p[2];
    }
    return out;
}
