// The one source that reads the four-Gaussian coefficient table.
#include "model/scattering_curves.h"

#include <gemmi/it92.hpp>

#include <cmath>

ScatteringCurve neutral_atom_curve(int atomic_number)
{
    ScatteringCurve curve;
    if (atomic_number < 1 || atomic_number > kLastCurveElement)
        return curve;
    const auto& coef = gemmi::IT92<double>::data[atomic_number];
    for (int i = 0; i < 4; ++i) {
        curve.a[static_cast<size_t>(i)] = coef.a(i);
        curve.b[static_cast<size_t>(i)] = coef.b(i);
    }
    curve.c = coef.c();
    return curve;
}

double curve_f0(const ScatteringCurve& curve, double s)
{
    const double s2 = s * s;
    double f = curve.c;
    for (size_t i = 0; i < 4; ++i)
        f += curve.a[i] * std::exp(-curve.b[i] * s2);
    return f;
}
