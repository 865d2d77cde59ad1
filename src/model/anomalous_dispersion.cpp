// The one source that reads the Cromer-Liberman orbital tables.
#include "model/scattering_curves.h"

#include <gemmi/fprime.hpp>

void anomalous_terms(int atomic_number, double wavelength, double& f_prime, double& f_double_prime)
{
    f_prime = 0;
    f_double_prime = 0;
    if (!(wavelength > 0))
        return;
    constexpr double kHcElectronVoltAngstrom = 12398.4198;
    const double energy = kHcElectronVoltAngstrom / wavelength;
    double fpp = 0;
    const double fp = gemmi::cromer_liberman(atomic_number, energy, &fpp);
    f_prime = fp;
    f_double_prime = fpp;
}
