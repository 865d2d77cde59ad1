#!/usr/bin/python3
"""One core, side by side: xrdtrace's whole --coherent run against cctbx's
FFT structure factors and their |F|^2, on the same random P1 crystals.

Not part of the test suite (needs Debian's python3-cctbx). Each case is a
cubic P1 cell of seeded random C, N, O and Fe atoms (no displacement),
written as a CIF file for xrdtrace and built as an xray.structure from the
same atoms for cctbx, with the International Tables 1992 curves. cctbx
computes every reflection of the half sphere to 2theta 180 degrees
(d_min = lambda / 2) with
xray.structure.structure_factors(d_min=..., algorithm="fft") and
|F|^2 of each; xrdtrace runs whole (reading the CIF file, every reflection,
the powder lines, the report and the peak list). Both on one core, the
same one, the lowest of the script's own affinity mask (so that
`taskset -c 14 /usr/bin/python3 ...` times both on core 14; cctbx is
single-threaded and pinned there too); the best and the median of REPEATS
runs of each.

    /usr/bin/python3 tests/tools/peer_cctbx_speed.py build-release/xrdtrace [ATOMS...]

With ATOMS (1024, 8192), only those cases.
"""
import os
import random
import statistics
import subprocess
import sys
import tempfile
import time
import warnings

warnings.filterwarnings("ignore")
from cctbx import crystal, xray  # noqa: E402

ELEMENTS = ["C", "N", "O", "Fe"]
WAVELENGTH = {"Mo": 0.709300, "Cu": 1.540562}
CASES = [(80.0, 1024, "Mo"), (40.0, 8192, "Mo")]
REPEATS = 3
CORE = min(os.sched_getaffinity(0))


def random_atoms(atoms, seed):
    rng = random.Random(seed)
    return [(ELEMENTS[j % 4], rng.random(), rng.random(), rng.random()) for j in range(atoms)]


def write_cif(path, a, atoms):
    with open(path, "w") as f:
        f.write(f"data_random\n_cell_length_a {a}\n_cell_length_b {a}\n_cell_length_c {a}\n")
        f.write("_cell_angle_alpha 90\n_cell_angle_beta 90\n_cell_angle_gamma 90\n")
        f.write("_space_group_name_H-M_alt 'P 1'\nloop_\n_space_group_symop_operation_xyz\nx,y,z\n")
        f.write("loop_\n_atom_site_label\n_atom_site_type_symbol\n"
                "_atom_site_fract_x\n_atom_site_fract_y\n_atom_site_fract_z\n")
        for j, (e, x, y, z) in enumerate(atoms):
            f.write(f"{e}{j + 1} {e} {x:.6f} {y:.6f} {z:.6f}\n")


def time_xrdtrace(binary, folder):
    command = ["taskset", "-c", str(CORE), binary, "--cif", "crystal.cif", "--target", "Mo", "--coherent",
               "--peaks", "peaks.csv"]
    walls = []
    for _ in range(REPEATS):
        start = time.monotonic()
        subprocess.run(command, cwd=folder, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                       stderr=subprocess.DEVNULL, check=True)
        walls.append(time.monotonic() - start)
    return walls


def time_cctbx(a, atoms, wavelength):
    symmetry = crystal.symmetry(unit_cell=(a, a, a, 90, 90, 90), space_group_symbol="P 1")
    scatterers = [xray.scatterer(label=f"{e}{j + 1}", site=(x, y, z), u=0.0, scattering_type=e)
                  for j, (e, x, y, z) in enumerate(atoms)]
    walls, count = [], 0
    for _ in range(REPEATS):
        start = time.monotonic()
        structure = xray.structure(crystal_symmetry=symmetry, scatterers=xray.flex.xray_scatterer(scatterers))
        structure.scattering_type_registry(table="it1992")
        f = structure.structure_factors(d_min=wavelength / 2 * (1 + 1e-9), algorithm="fft").f_calc()
        squared = f.intensities().data()
        walls.append(time.monotonic() - start)
        count = squared.size()
    return walls, count


def main():
    if len(sys.argv) < 2:
        sys.exit(__doc__)
    binary = os.path.abspath(sys.argv[1])
    os.sched_setaffinity(0, {CORE})  # cctbx on the same core
    print(f"core {CORE}, load average {os.getloadavg()[0]:.2f}")
    print("| cell | atoms | reflections (cctbx) | xrdtrace s (best / median) | cctbx FFT s (best / median) |"
          " cctbx / xrdtrace (medians) |")
    print("|---|---:|---:|---:|---:|---:|")
    with tempfile.TemporaryDirectory() as work:
        wanted = {int(n) for n in sys.argv[2:]}
        for a, count, target in CASES:
            if wanted and count not in wanted:
                continue
            atoms = random_atoms(count, 20261221)
            folder = os.path.join(work, f"{a:.0f}-{count}")
            os.mkdir(folder)
            write_cif(os.path.join(folder, "crystal.cif"), a, atoms)
            ours = time_xrdtrace(binary, folder)
            theirs, reflections = time_cctbx(a, atoms, WAVELENGTH[target])
            print(f"| {a:.0f} A | {count} | {reflections} | {min(ours):.2f} / {statistics.median(ours):.2f} |"
                  f" {min(theirs):.2f} / {statistics.median(theirs):.2f} |"
                  f" {statistics.median(theirs) / statistics.median(ours):.2f} |")


if __name__ == "__main__":
    main()
