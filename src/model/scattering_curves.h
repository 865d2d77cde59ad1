// Scattering curves of neutral atoms for the coherent model: the
// International Tables four-Gaussian fit
//
//   f0(s) = sum_{i=1..4} a_i e^(-b_i s^2) + c,   s = sin(theta) / lambda,
//
// and, when asked for, the anomalous terms f' + i f'' at the energy of a
// wavelength (Cromer-Liberman).
#pragma once

#include "model/coherent_engine.h"

// The highest atomic number with tabulated coefficients.
constexpr int kLastCurveElement = 98;

// The fit of the neutral atom of atomic number 1 to 98; f' and f'' are 0.
ScatteringCurve neutral_atom_curve(int atomic_number);

// f0(s) of a curve (without f' and f'').
double curve_f0(const ScatteringCurve& curve, double s);

// f' and f'' of the neutral atom at the photon energy of `wavelength`
// (angstroms): E = hc / lambda, hc = 12398.4198 eV angstrom. Elements below
// lithium or above uranium get 0 (no orbital data).
void anomalous_terms(int atomic_number, double wavelength, double& f_prime, double& f_double_prime);
