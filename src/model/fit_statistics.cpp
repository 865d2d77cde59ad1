#include "model/fit_statistics.h"

#include <algorithm>
#include <cmath>

Agreement agreement(const std::vector<double>& observed, const std::vector<double>& calculated,
                    const std::vector<double>& esd, int parameters)
{
    Agreement a;
    double chi2 = 0, wo2 = 0, abs_diff = 0, abs_obs = 0;
    for (size_t i = 0; i < observed.size(); ++i) {
        if (!(esd[i] > 0))
            continue;
        const double w = 1.0 / (esd[i] * esd[i]);
        const double diff = observed[i] - calculated[i];
        chi2 += w * diff * diff;
        wo2 += w * observed[i] * observed[i];
        abs_diff += std::fabs(diff);
        abs_obs += std::fabs(observed[i]);
        ++a.points;
    }
    a.chi2 = chi2;
    const double dof = a.points - parameters;
    if (wo2 > 0) {
        a.rwp = std::sqrt(chi2 / wo2);
        a.rexp = dof > 0 ? std::sqrt(dof / wo2) : 0.0;
    }
    a.rp = abs_obs > 0 ? abs_diff / abs_obs : 0.0;
    a.gof = dof > 0 ? std::sqrt(chi2 / dof) : 0.0;
    return a;
}

std::vector<double> weight_fractions(const std::vector<double>& scales, const std::vector<double>& zmv)
{
    std::vector<double> w(scales.size(), 0.0);
    double sum = 0;
    for (size_t p = 0; p < scales.size(); ++p)
        if (zmv[p] > 0)
            sum += scales[p] * zmv[p];
    if (!(sum > 0))
        return w;
    for (size_t p = 0; p < scales.size(); ++p)
        if (zmv[p] > 0)
            w[p] = scales[p] * zmv[p] / sum;
    return w;
}

std::vector<FitCorrelation> strong_correlations(const std::vector<double>& covariance,
                                                const std::vector<std::string>& names,
                                                const std::vector<int>& family, double threshold)
{
    const size_t n = names.size();
    std::vector<FitCorrelation> out;
    if (covariance.size() != n * n || family.size() != n)
        return out;
    for (size_t i = 0; i < n; ++i)
        for (size_t j = i + 1; j < n; ++j) {
            const double cii = covariance[i * n + i], cjj = covariance[j * n + j];
            if (!(cii > 0) || !(cjj > 0) || (family[i] != 0 && family[i] == family[j]))
                continue;
            const double r = covariance[i * n + j] / std::sqrt(cii * cjj);
            if (std::fabs(r) > threshold)
                out.push_back({names[i], names[j], std::clamp(r, -1.0, 1.0)});
        }
    std::stable_sort(out.begin(), out.end(),
                     [](const FitCorrelation& x, const FitCorrelation& y) { return std::fabs(x.r) > std::fabs(y.r); });
    return out;
}
