// The coherent engine's inner sums: for a group of atoms and successive l
// of one row,
//   S(l) = sum_j E_j(l),  E_j(l + 1) = E_j(l) Z_j [R_j(l)],  R_j(l + 1) = R_j(l) Q_j,
// the atoms in kEngineLanes fixed lanes (atom j in lane j mod kEngineLanes,
// each lane summed in the order of the atoms, the lanes then added in one
// fixed tree), so that every machine and every vector width gives the same
// sums bit for bit.
#pragma once

#include <cstddef>

#include "model/coherent_engine.h"

constexpr size_t kEngineLanes = 8;

struct LaneSums {
    // Atoms [begin, end) of the arrays, end - begin a multiple of kEngineLanes.
    size_t begin = 0, end = 0;
    int count = 0;  // successive l
    bool displaced = false;
    double* e_re = nullptr;  // E_j, advanced by `count` steps in place
    double* e_im = nullptr;
    const double* step_re = nullptr;  // Z_j
    const double* step_im = nullptr;
    double* ratio = nullptr;  // R_j (displaced only), advanced in place
    const double* ratio_step = nullptr;  // Q_j
    double* sum_re = nullptr;  // S(l0 + i), i < count
    double* sum_im = nullptr;
};

// E_j = occ_j (X_j Y_j) Z_j at the first l of a row, for atoms [0, count)
// (a multiple of kEngineLanes), each product rounded as written.
struct RowStart {
    size_t count = 0;
    const double *x_re = nullptr, *x_im = nullptr, *y_re = nullptr, *y_im = nullptr;
    const double *z_re = nullptr, *z_im = nullptr, *occupancy = nullptr;
    double* e_re = nullptr;
    double* e_im = nullptr;
};

// The widest path this machine runs (never VectorPath::automatic).
VectorPath widest_vector_path();
bool vector_path_available(VectorPath path);
// The sums on `path` (automatic: the widest); a path the machine lacks is
// replaced by the widest it has.
void sum_lanes(const LaneSums& task, VectorPath path);
void start_lanes(const RowStart& task, VectorPath path);
// out[i] = fixed_exp(x[i]) for i < count (a multiple of kEngineLanes), bit
// for bit, the lanes at once where 2^k is a normal double.
void exp_lanes(const double* x, double* out, size_t count, VectorPath path);
