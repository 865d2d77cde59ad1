// Agreement figures of a weighted least-squares fit and the phases' weight
// fractions.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "model/fit_problem.h"

struct Agreement {
    double rwp = 0, rp = 0, rexp = 0, gof = 0, chi2 = 0;
    int points = 0;
};

// Over the points with esd > 0, w = 1/esd^2, P parameters:
// Rwp = sqrt(sum w (o-c)^2 / sum w o^2), Rp = sum |o-c| / sum |o|,
// Rexp = sqrt((N-P) / sum w o^2), GoF = Rwp/Rexp = sqrt(chi^2/(N-P)).
Agreement agreement(const std::vector<double>& observed, const std::vector<double>& calculated,
                    const std::vector<double>& esd, int parameters);

// Hill & Howard (1987), J. Appl. Cryst. 20, 467: W_p = S_p (ZMV)_p /
// sum_i S_i (ZMV)_i. A phase with zmv 0 gets 0 and takes no part.
std::vector<double> weight_fractions(const std::vector<double>& scales, const std::vector<double>& zmv);

// r_ij = C_ij / sqrt(C_ii C_jj) of every pair i < j of the n x n covariance
// C (row by row) whose |r| exceeds `threshold`, named by `names`, largest
// |r| first. A parameter with C_ii <= 0 (held, or not determined) takes no
// part, nor does a pair of one family (the same `family` other than 0: the
// terms of a background, whose correlations come with the basis).
std::vector<FitCorrelation> strong_correlations(const std::vector<double>& covariance,
                                                const std::vector<std::string>& names,
                                                const std::vector<int>& family, double threshold);
