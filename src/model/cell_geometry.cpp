#include "model/cell_geometry.h"

#include <cmath>

namespace {

// A cell angle in degrees, in radians with the run's single-precision pi.
double radians(const RunState& s, float degrees) { return static_cast<double>(degrees) * s.pi / 180.0; }

double square(double x) { return x * x; }

// The hexagonal factor 4/3, held in single precision.
constexpr float kFourThirds = 1.3333334f;

float cubic_spacing(const LatticeParameters& c, double h, double k, double l)
{
    return static_cast<float>(std::sqrt(square(c.a) / (h * h + k * k + l * l)));
}

float tetragonal_spacing(const LatticeParameters& c, double h, double k, double l)
{
    return static_cast<float>(std::sqrt(1.0 / ((h * h + k * k) / square(c.a) + l * l / square(c.c))));
}

float hexagonal_spacing(const LatticeParameters& c, double h, double k, double l)
{
    const double in_plane = static_cast<double>(kFourThirds) * (h * h + h * k + k * k) / square(c.a);
    return static_cast<float>(std::sqrt(1.0 / (in_plane + l * l / square(c.c))));
}

float orthorhombic_spacing(const LatticeParameters& c, double h, double k, double l)
{
    return static_cast<float>(std::sqrt(1.0 / (h * h / square(c.a) + k * k / square(c.b) + l * l / square(c.c))));
}

float monoclinic_spacing(const RunState& s, double h, double k, double l)
{
    const LatticeParameters& c = s.cell;
    const double phi = radians(s, c.gamma);
    const double sin2 = square(std::sin(phi));
    const double divisor = h * h / square(c.a) + l * l / square(c.c) + k * k * sin2 / square(c.b) -
                           2.0 * h * l * std::cos(phi) / (static_cast<double>(c.a) * c.c);
    return static_cast<float>(std::sqrt(sin2 / divisor));
}

// Each coefficient is stored as a single before the spacing is formed.
float triclinic_spacing(RunState& s, double h, double k, double l)
{
    const LatticeParameters& c = s.cell;
    const double a = c.a, b = c.b, cc = c.c;
    const double alpha = radians(s, c.alpha), beta = radians(s, c.beta), gamma = radians(s, c.gamma);
    const double cos_a = std::cos(alpha), cos_b = std::cos(beta), cos_g = std::cos(gamma);

    TriclinicCoefficients& t = s.triclinic;
    t.s11 = static_cast<float>(b * b * cc * cc * square(std::sin(alpha)));
    t.s22 = static_cast<float>(a * a * cc * cc * square(std::sin(beta)));
    t.s33 = static_cast<float>(b * b * a * a * square(std::sin(gamma)));
    t.s12 = static_cast<float>(cc * cc * (cos_a * cos_b - cos_g) * a * b);
    t.s23 = static_cast<float>(a * a * (cos_g * cos_b - cos_a) * cc * b);
    t.s13 = static_cast<float>(b * b * (cos_a * cos_g - cos_b) * a * cc);

    const double form = t.s11 * h * h + t.s22 * k * k + t.s33 * l * l +
                        2.0 * (t.s12 * h * k + t.s23 * k * l + t.s13 * h * l);
    return static_cast<float>(std::sqrt(square(s.cell_volume) / form));
}

}  // namespace

void cell_volume(RunState& s)
{
    const LatticeParameters& c = s.cell;
    const double cos_a = std::cos(radians(s, c.alpha));
    const double cos_b = std::cos(radians(s, c.beta));
    const double cos_g = std::cos(radians(s, c.gamma));
    const double shape = 1.0 - cos_a * cos_a - cos_b * cos_b - cos_g * cos_g + 2.0 * cos_a * cos_b * cos_g;
    s.cell_volume = static_cast<float>(std::sqrt(shape) * c.a * c.b * c.c);
}

void d_spacing(RunState& s)
{
    const double h = s.current.h, k = s.current.k, l = s.current.l;
    const std::string& system = s.crystal_system;
    if (system == "cubic")
        s.current.d = cubic_spacing(s.cell, h, k, l);
    else if (system == "tetragonal")
        s.current.d = tetragonal_spacing(s.cell, h, k, l);
    else if (system == "hexagonal")
        s.current.d = hexagonal_spacing(s.cell, h, k, l);
    else if (system == "monoclinic")
        s.current.d = monoclinic_spacing(s, h, k, l);
    else if (system == "triclinic")
        s.current.d = triclinic_spacing(s, h, k, l);
    else if (system == "orthorhombic")
        s.current.d = orthorhombic_spacing(s.cell, h, k, l);
}
