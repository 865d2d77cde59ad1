#include "model/bragg.h"

#include <cmath>

namespace {

// 4 d^2 - wavelength^2: both squares of singles are exact in double, so this
// is 0 exactly when the wavelength equals 2d.
double bragg_divisor(float wavelength, float d)
{
    const double dd = d, w = wavelength;
    return 4.0 * dd * dd - w * w;
}

}  // namespace

void bragg_angle(const RunState& s, float wavelength, float& theta)
{
    const double divisor = bragg_divisor(wavelength, s.current.d);
    if (divisor == 0.0)
        return;
    const double w = wavelength;
    const double q = w * w / divisor;
    if (q >= 0.0)
        theta = static_cast<float>(std::atan(std::sqrt(q)));
}

bool diffracts(float wavelength, float d)
{
    if (!std::isfinite(d) || !(d > 0.0f))
        return false;
    const double ratio = static_cast<double>(wavelength) / (2.0 * static_cast<double>(d));
    return ratio <= 1.0 && bragg_divisor(wavelength, d) != 0.0;
}

void secondary_bragg_angle(RunState& s)
{
    if (diffracts(s.radiation.secondary, s.current.d))
        bragg_angle(s, s.radiation.secondary, s.current.theta_2);
    else
        s.current.theta_2 = s.current.theta_1;
}
