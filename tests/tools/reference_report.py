#!/usr/bin/env python3
"""Reference for the xrdtrace report file and the full-precision peak list.

From a structure description (target, cell entries, composition, all as the
user types them) this program computes the exact bytes of "trace.dat" that
xrdtrace must write, the CSV that its --peaks FILE option must write, and
the keystroke file that drives xrdtrace's dialogue to that structure.

It is written in Python from the written description of the computation and
shares no code with the program, but it follows the program's structure
step for step: the same order of operations, the same points where a value
is rounded to IEEE single precision, the same tables in the same order, and
the intermediates of one formula carried in double.  It therefore catches a
wrong rounding point, a wrong formula or a wrong layout in the program; a
misreading of the description shared by both is caught only by the worked
numbers of --check and by its cross-check against a plain double-precision
computation without single rounding (to 0.01 degree and 1 per cent).

Regenerating the fixtures of tests/data (run from the repository root):

    python3 tests/tools/reference_report.py --write tests/data

writes NAME.in (keystrokes), NAME.trace.dat (expected report, CR LF line
ends) and NAME.peaks.csv (expected --peaks file, LF line ends, reals with 9
significant digits as printf "%.9g" gives them) for every built-in
structure.  CTest runs this into a temporary folder and compares the result
with tests/data (tests/tools/check_reference_fixtures.py).  Other uses:

    python3 tests/tools/reference_report.py --list
    python3 tests/tools/reference_report.py --report NAME   # report bytes to stdout
    python3 tests/tools/reference_report.py --peaks NAME    # peak CSV to stdout
    python3 tests/tools/reference_report.py --keys NAME     # keystrokes to stdout
    python3 tests/tools/reference_report.py --json FILE --report -
    python3 tests/tools/reference_report.py --check         # worked-number self-checks

A JSON structure file holds one object with the keys of the built-in
structures below (target, lambdas, angles, lengths, atoms_per_cell,
elements).

Only the standard library is used; single-precision rounding is done with
struct, exact decimal expansions with decimal.Decimal.
"""

import argparse
import json
import math
import os
import struct
import sys
from decimal import Decimal, ROUND_HALF_UP
from fractions import Fraction

# ---------------------------------------------------------------------------
# Single precision and IEEE double helpers
# ---------------------------------------------------------------------------

INF = float("inf")
NAN = float("nan")


def f32(x):
    """Round a double to the nearest single-precision value (ties to even)."""
    if x != x:
        return NAN
    try:
        return struct.unpack("<f", struct.pack("<f", x))[0]
    except OverflowError:
        return math.copysign(INF, x)


def f32_bits(x):
    return struct.unpack("<I", struct.pack("<f", x))[0]


def f32_from_bits(b):
    return struct.unpack("<f", struct.pack("<I", b))[0]


def div(a, b):
    """IEEE double division (Python raises on a zero divisor)."""
    if b == 0.0:
        if a == 0.0 or a != a:
            return NAN
        return math.copysign(INF, a) * math.copysign(1.0, b)
    return a / b


def sqrt(x):
    """IEEE square root: NaN below zero instead of an exception."""
    if x != x or x < 0.0:
        return NAN
    return math.sqrt(x)


def decimal_to_f32(q):
    """Correctly rounded single nearest to the exact rational q."""
    d = float(q)  # correctly rounded double
    if math.isinf(d):
        return d
    c = f32(d)
    if math.isinf(c):
        return c
    # The nearest single is c or one of its neighbours; decide exactly.
    best = None
    bits = f32_bits(c)
    cands = [c]
    if c != 0.0:
        cands += [f32_from_bits(bits - 1), f32_from_bits(bits + 1)]
    else:
        cands += [f32_from_bits(1), -f32_from_bits(1)]
    for v in cands:
        if math.isinf(v) or v != v:
            continue
        err = abs(Fraction(v) - q)
        if best is None or err < best[0] or (err == best[0] and f32_bits(v) % 2 == 0):
            best = (err, v)
    return best[1]


# ---------------------------------------------------------------------------
# Entry parsing: what a typed value becomes
# ---------------------------------------------------------------------------

def parse_number(text):
    """The exact value of one typed decimal item (blanks ignored, empty is 0)."""
    t = text.replace(" ", "").replace("\t", "")
    if t == "":
        return Fraction(0)
    t = t.upper().replace("D", "E")
    return Fraction(Decimal(t))


def typed_real(text):
    return decimal_to_f32(parse_number(text))


def typed_whole(text):
    v = round(parse_number(text))  # Fraction rounds an exact half to even
    if not -32768 <= v <= 32767:
        raise ValueError("whole number out of range: %r" % text)
    return int(v)


def typed_position(text):
    items = text.split(",")
    if len(items) != 3:
        raise ValueError("a position needs three numbers: %r" % text)
    return tuple(typed_real(i) for i in items)


# ---------------------------------------------------------------------------
# Number text and printing
# ---------------------------------------------------------------------------

def number_text(x):
    """Number text of a single-precision real, without the trailing blank."""
    if x == 0.0:
        return " 0"
    sign = "-" if x < 0 else " "
    mag = Decimal(abs(x))  # exact binary expansion
    unit = Decimal(1).scaleb(mag.adjusted() - 6)  # place of the seventh significant digit
    rounded = mag.quantize(unit, rounding=ROUND_HALF_UP).normalize()
    t = rounded.as_tuple()
    digits = "".join(str(v) for v in t.digits)  # D, no trailing zero
    e = t.exponent  # magnitude = D * 10**e
    n = len(digits)
    if e + n > 7 or e < -7:
        body = digits[0]
        if n > 1:
            body += "." + digits[1:]
        ex = e + n - 1
        body += "E" + ("+" if ex >= 0 else "-") + "%02d" % abs(ex)
    elif e >= 0:
        body = digits + "0" * e
    elif e + n > 0:
        body = digits[: e + n] + "." + digits[e + n:]
    else:
        body = "." + "0" * (-(e + n)) + digits
    return sign + body


def integer_text(i):
    return ("-" if i < 0 else " ") + str(abs(i))


class ReportWriter:
    """Report printing: print zones of 14 columns, no right margin, CR LF."""

    def __init__(self):
        self.out = []
        self.col = 1

    def _write(self, s):
        self.out.append(s)
        self.col += len(s)

    def item(self, item, ending):
        if isinstance(item, str):
            text = item
        elif isinstance(item, int):
            text = integer_text(item) + " "
        else:
            text = number_text(item) + " "
        self._write(text)
        if ending == "join":
            pass
        elif ending == "zone":
            self._write(" " * (14 - (self.col - 1) % 14))
        elif ending == "eol":
            self.out.append("\r\n")
            self.col = 1
        else:
            raise ValueError(ending)

    def bytes(self):
        return "".join(self.out).encode("ascii")


# ---------------------------------------------------------------------------
# Reflection tables, classification, multiplicity
# ---------------------------------------------------------------------------

R7 = range(1, 8)


def reflection_table(system):
    rows = []
    if system == "cubic":
        rows += [(h, k, l, 1) for h in R7 for k in R7 for l in R7 if h < k < l]
        rows += [(m, m, n, 2) for m in R7 for n in R7 if n != m]
        rows += [(0, k, l, 3) for k in R7 for l in R7 if k < l]
        rows += [(0, m, m, 4) for m in R7]
        rows += [(m, m, m, 5) for m in R7]
        rows += [(0, 0, m, 6) for m in R7]
    elif system in ("hexagonal", "tetragonal"):
        rows += [(h, k, l, 1) for h in R7 for k in R7 if h < k for l in R7]
        rows += [(m, m, l, 2) for m in R7 for l in R7]
        rows += [(0, k, l, 3) for k in R7 for l in R7]
        rows += [(h, k, 0, 4) for h in R7 for k in R7 if h < k]
        rows += [(m, m, 0, 5) for m in R7]
        rows += [(0, m, 0, 6) for m in R7]
        rows += [(0, 0, m, 7) for m in R7]
    elif system == "orthorhombic":
        rows += [(h, k, l, 1) for h in R7 for k in R7 for l in R7]
        rows += [(0, k, l, 2) for k in R7 for l in R7]
        rows += [(h, 0, l, 3) for h in R7 for l in R7]
        rows += [(h, k, 0, 4) for h in R7 for k in R7]
        rows += [(m, 0, 0, 5) for m in R7]
        rows += [(0, m, 0, 6) for m in R7]
        rows += [(0, 0, m, 7) for m in R7]
    elif system == "monoclinic":
        rows += [(h, k, l, 1) for h in R7 for k in R7 for l in R7]
        rows += [(h, 0, l, 2) for h in R7 for l in R7]
        rows += [(0, m, 0, 3) for m in R7]
        rows += [(m, 0, 0, 4) for m in R7]
        rows += [(0, 0, m, 4) for m in R7]
        rows += [(0, k, l, 4) for k in R7 for l in R7]
        rows += [(h, k, 0, 4) for h in R7 for k in R7]
    elif system == "triclinic":
        for h in range(8):
            for k in range(8):
                for l in range(8):
                    if h or k or l:
                        rows.append((h, k, l, 1 if h and k and l else 2))
    else:
        raise ValueError(system)
    return rows


TABLE_SIZES = {"cubic": 119, "hexagonal": 287, "tetragonal": 287,
               "orthorhombic": 511, "monoclinic": 511, "triclinic": 511}

MULTIPLICITY = {  # (default, {class: value})
    "cubic": (24, {1: 48, 2: 24, 3: 24, 4: 12, 5: 8, 6: 6}),
    "tetragonal": (8, {1: 16, 2: 8, 3: 8, 4: 8, 5: 4, 6: 4, 7: 2}),
    "hexagonal": (12, {1: 24, 2: 12, 3: 12, 4: 12, 5: 6, 6: 6, 7: 2}),
    "orthorhombic": (4, {1: 8, 2: 4, 3: 4, 4: 4, 5: 2, 6: 2, 7: 2}),
    "monoclinic": (2, {1: 4, 2: 2, 3: 2, 4: 1}),
    "triclinic": (2, {1: 2, 2: 1}),
}


def multiplicity(system, cls):
    default, by_class = MULTIPLICITY[system]
    return by_class.get(cls, default)


def classify(a, b, c, alpha, beta, gamma):
    system = "triclinic"
    if alpha == beta and beta == 90:
        system = "monoclinic"
    if gamma == 90:
        system = "orthorhombic"
    if a == b:
        system = "tetragonal"
    if b == c:
        system = "cubic"
    if gamma == 120:
        system = "hexagonal"
    return system


# ---------------------------------------------------------------------------
# Diffraction arithmetic
# ---------------------------------------------------------------------------

PI = f32(4.0 * math.atan(1.0))  # 3.1415927 as single
C43 = f32(4.0 / 3.0)

P1C = [f32(v) for v in (3.778, 79.19, 0.095, 228.0, 247.0, 93.0)]
P2C = [f32(v) for v in (1.03741, 0.685253, 1.480375, 2.961014, 1.43368)]
SIX_TENTHS = f32(0.6)


def rad(angle):
    return angle * PI / 180.0


class Cell:
    def __init__(self, a, b, c, alpha, beta, gamma, system):
        self.a, self.b, self.c = a, b, c
        self.alpha, self.beta, self.gamma = alpha, beta, gamma
        self.system = system
        self.volume = 0.0
        if system == "triclinic":
            ca, cb, cg = math.cos(rad(alpha)), math.cos(rad(beta)), math.cos(rad(gamma))
            self.volume = f32(sqrt(1.0 - ca * ca - cb * cb - cg * cg + 2.0 * ca * cb * cg) * a * b * c)

    def spacing(self, h, k, l):
        a, b, c = self.a, self.b, self.c
        s = self.system
        if s == "cubic":
            return f32(sqrt(div(a * a, h * h + k * k + l * l)))
        if s == "tetragonal":
            return f32(sqrt(div(1.0, div(h * h + k * k, a * a) + div(l * l, c * c))))
        if s == "hexagonal":
            return f32(sqrt(div(1.0, div(C43 * (h * h + h * k + k * k), a * a) + div(l * l, c * c))))
        if s == "monoclinic":
            phi = rad(self.gamma)  # the free angle of a monoclinic cell, between a and c
            s2 = math.sin(phi) ** 2
            den = (div(h * h, a * a) + div(l * l, c * c) + div(k * k * s2, b * b)
                   - div(2.0 * h * l * math.cos(phi), a * c))
            return f32(sqrt(div(s2, den)))
        if s == "triclinic":
            al, be, ga = rad(self.alpha), rad(self.beta), rad(self.gamma)
            ca, cb, cg = math.cos(al), math.cos(be), math.cos(ga)
            s11 = f32(b * b * c * c * math.sin(al) ** 2)
            s22 = f32(a * a * c * c * math.sin(be) ** 2)
            s33 = f32(b * b * a * a * math.sin(ga) ** 2)
            s12 = f32(c * c * (ca * cb - cg) * a * b)
            s23 = f32(a * a * (cg * cb - ca) * c * b)
            s13 = f32(b * b * (ca * cg - cb) * a * c)
            v = self.volume
            den = (s11 * h * h + s22 * k * k + s33 * l * l
                   + 2.0 * (s12 * h * k + s23 * k * l + s13 * h * l))
            return f32(sqrt(div(v * v, den)))
        if s == "orthorhombic":
            return f32(sqrt(div(1.0, div(h * h, a * a) + div(k * k, b * b) + div(l * l, c * c))))
        raise ValueError(s)


def bragg_q(lam, d):
    """Q = lambda^2 / (4 d^2 - lambda^2) in double."""
    return div(lam * lam, 4.0 * d * d - lam * lam)


def bragg_angle(lam, d, previous):
    q = bragg_q(lam, d)
    if q >= 0.0:  # NaN and negative Q leave the angle as it was
        return f32(math.atan(sqrt(q)))
    return previous


def scattering_factor(z, theta1, lam1):
    s = f32(div(math.sin(theta1), lam1))
    s2, s3, s4, s5 = s * s, s * s * s, s * s * s * s, s * s * s * s * s
    p1 = f32(((P1C[0] * s - P1C[1] * s2) - P1C[2]) + (P1C[3] * s3 - P1C[4] * s4) + P1C[5] * s5)
    p2 = f32(((P2C[0] - P2C[1] * s) - P2C[2] * s2) + (P2C[3] * s3 - P2C[4] * s4))
    return f32(z * p2 + p1)


def structure_factor_squared(elements, h, k, l, theta1, lam1):
    f2 = 0.0
    for el in elements:
        a_sum = 0.0
        b_sum = 0.0
        f = scattering_factor(el["Z"], theta1, lam1)
        for (x, y, z) in el["positions"]:
            phi = f32(x * h + y * k + z * l)
            arg = 2.0 * PI * phi
            a_sum = f32(math.cos(arg) * f + a_sum)
            b_sum = f32(math.sin(arg) * f + b_sum)
        m2 = (a_sum * a_sum + b_sum * b_sum) * 1000.0
        f2 = f32(math.floor(m2) / 1000.0 + f2)
    return f2


def lorentz_polarisation(theta1):
    c2 = math.cos(2.0 * theta1)
    return f32(div(c2 * c2 + 1.0, math.sin(theta1) * math.sin(2.0 * theta1)))


def truncated_angle(theta):
    return f32(math.floor(100.0 * theta * 360.0 / PI) / 100.0)


def peak_line_text(theta1, theta2, h, k, l):
    t1 = number_text(truncated_angle(theta1))
    t2 = number_text(truncated_angle(theta2))
    return (" " + t1 + " " * (10 - len(t1)) + t2 + " " * (11 - len(t2))
            + number_text(float(h)) + number_text(float(k)) + number_text(float(l)) + " " * 6)


# ---------------------------------------------------------------------------
# The run
# ---------------------------------------------------------------------------

TARGETS = {1: (1.540562, 1.54439), 2: (2.2897, 2.293606), 3: (1.788965, 1.79285),
           4: (0.7093, 0.71359), 5: (0.20901, 0.213828), 6: (1.936042, 1.93998)}

MAX_ELEMENTS = 10
MAX_ATOMS = 16
MAX_PEAKS = 89


def resolve(desc):
    """Turn the typed entries of a structure into the stored values."""
    r = {}
    choice = typed_whole(desc["target"])
    if choice == 957:
        raise ValueError("the hidden menu choice is not scripted here")
    lam1, lam2 = TARGETS[1]
    if choice in TARGETS:
        lam1, lam2 = TARGETS[choice]
    lam1, lam2 = f32(lam1), f32(lam2)
    if choice == 7:
        lam1, lam2 = (typed_real(t) for t in desc["lambdas"])
        if not (lam1 > 0 and lam2 > 0):
            raise ValueError("wavelengths must be greater than 0")
    r["choice"], r["lam1"], r["lam2"] = choice, lam1, lam2
    raw = [typed_real(t) for t in desc["angles"]]
    r["alpha"], r["beta"], r["gamma"] = (90.0 if v == 0 else v for v in raw)
    a = typed_real(desc["lengths"][0])
    r["a"] = a
    if a == 0:
        return r
    b, c = (typed_real(t) for t in desc["lengths"][1:])
    r["b"] = a if b == 0 else b
    r["c"] = a if c == 0 else c
    r["system"] = classify(r["a"], r["b"], r["c"], r["alpha"], r["beta"], r["gamma"])
    r["atoms_per_cell"] = typed_whole(desc["atoms_per_cell"])
    els = desc["elements"]
    if len(els) > MAX_ELEMENTS:
        raise ValueError("at most %d elements" % MAX_ELEMENTS)
    r["elements"] = []
    for el in els:
        count = r["atoms_per_cell"] if len(els) == 1 else typed_whole(el["count"])
        if count > MAX_ATOMS:
            raise ValueError("at most %d atoms per element" % MAX_ATOMS)
        pos = [typed_position(p) for p in el["positions"]]
        if len(pos) != max(count, 0):
            raise ValueError("element Z=%s: %d positions for %d atoms" % (el["Z"], len(pos), count))
        r["elements"].append({"Z": typed_whole(el["Z"]), "positions": pos})
    return r


def keystrokes(desc):
    """The keyboard input that takes the dialogue through this structure."""
    lines = [desc["target"]]
    if typed_whole(desc["target"]) == 7:
        lines += list(desc["lambdas"])
    lines += list(desc["angles"])
    lines.append(desc["lengths"][0])
    if typed_real(desc["lengths"][0]) != 0:
        lines += list(desc["lengths"][1:])
        els = desc["elements"]
        lines.append(str(len(els)))
        lines.append(desc["atoms_per_cell"])
        for el in els:
            lines.append(el["Z"])
            if len(els) != 1:
                lines.append(el["count"])
            lines += list(el["positions"])
    # Keys for what follows the report: the peak browser ends on a blank and
    # the closing screen on any key; unread keys do no harm.
    return "\n".join(lines) + "\n" + "   \n"


def compute_peaks(r):
    cell = Cell(r["a"], r["b"], r["c"], r["alpha"], r["beta"], r["gamma"], r["system"])
    lam1, lam2 = r["lam1"], r["lam2"]
    rows = reflection_table(r["system"])
    theta1 = 0.0
    theta2 = 0.0
    peaks = []
    max_i = 0.0
    for (h, k, l, cls) in rows:
        d = cell.spacing(h, k, l)
        theta1 = bragg_angle(lam1, d, theta1)
        f2 = structure_factor_squared(r["elements"], h, k, l, theta1, lam1)
        if not f2 > 0:
            continue
        if not (d > 0 and math.isfinite(d)):
            continue
        if not (lam1 / (2.0 * d) <= 1.0) or 4.0 * d * d - lam1 * lam1 == 0.0:
            continue
        if len(peaks) > MAX_PEAKS - 1:
            continue
        if 4.0 * d * d - lam2 * lam2 <= 0.0:
            theta2 = theta1  # the secondary line does not diffract: it stands on the primary
        else:
            theta2 = bragg_angle(lam2, d, theta2)
        mult = multiplicity(r["system"], cls)
        lp = lorentz_polarisation(theta1)
        i1 = f32((lp * mult) * f2)
        i2 = f32(i1 * SIX_TENTHS)
        if i1 > max_i:
            max_i = i1
        peaks.append({
            "hkl": (h, k, l), "d": d, "f2": f2, "mult": mult, "lp": lp,
            "theta1": theta1, "theta2": theta2,
            "tt1": f32(theta1 * 360.0 / PI), "tt2": f32(theta2 * 360.0 / PI),
            "i1": i1, "i2": i2,
            "line": peak_line_text(theta1, theta2, h, k, l),
        })
    return peaks, max_i


def order_peaks(peaks, max_i):
    """Selection by the whole-degree running bound; appends the relative intensity."""
    n = len(peaks)
    angles = [p["tt1"] for p in peaks]
    ordered = []
    for _ in range(n):
        bound = 180
        k = None
        for j in range(n):
            if angles[j] < bound:
                bound = round(angles[j])  # an exact half goes to the even neighbour
                k = j
        ordered.append(peaks[k])
        angles[k] = 185.0
    out = []
    for p in ordered:
        rel = math.floor(p["i1"] * 100.0 / max_i)
        q = dict(p)
        q["rel"] = rel
        q["line"] = p["line"] + number_text(float(rel)) + "  "
        out.append(q)
    return out


def run(desc):
    """Returns (report bytes, resolved values, ordered peaks)."""
    r = resolve(desc)
    rep = ReportWriter()
    rep.item("target", "zone")
    rep.item(r["lam1"], "eol")
    if r["a"] == 0:
        return rep.bytes(), r, []
    rep.item("a", "join")
    rep.item(r["a"], "zone")
    rep.item("b", "join")
    rep.item(r["b"], "zone")
    rep.item("c", "join")
    rep.item(r["c"], "zone")
    rep.item(r["alpha"], "zone")
    rep.item(r["beta"], "zone")
    rep.item(r["gamma"], "eol")
    rep.item(r["system"], "eol")
    rep.item("atom per unit cell", "zone")
    rep.item(r["atoms_per_cell"], "eol")
    rep.item("2theta1    2theta2     h k l        I", "eol")
    peaks, max_i = compute_peaks(r)
    ordered = order_peaks(peaks, max_i)
    for p in ordered:
        rep.item(p["line"], "eol")
    return rep.bytes(), r, ordered


CSV_HEADER = ("two_theta_1,two_theta_2,d,h,k,l,multiplicity,lorentz_polarisation,"
              "intensity_1,intensity_2,relative_intensity\n")


def real9(x):
    """A single as printf("%.9g") writes it: 9 significant digits, enough to
    tell every single-precision value from its neighbours."""
    return "%.9g" % x


def peaks_csv(ordered):
    """The --peaks file: the ordered peaks with their full-precision values."""
    out = [CSV_HEADER]
    for p in ordered:
        h, k, l = p["hkl"]
        out.append(",".join([real9(p["tt1"]), real9(p["tt2"]), real9(p["d"]), str(h), str(k), str(l),
                             str(p["mult"]), real9(p["lp"]), real9(p["i1"]), real9(p["i2"]),
                             str(p["rel"])]) + "\n")
    return "".join(out).encode("ascii")


# ---------------------------------------------------------------------------
# Built-in structures (entries exactly as typed)
# ---------------------------------------------------------------------------

FCC = ["0,0,0", "0,.5,.5", ".5,0,.5", ".5,.5,0"]

STRUCTURES = {
    # Diamond-type silicon, copper radiation.
    "silicon": {
        "target": "1", "angles": ["", "", ""], "lengths": ["5.431", "", ""],
        "atoms_per_cell": "8",
        "elements": [{"Z": "14", "positions": FCC + [
            ".25,.25,.25", ".25,.75,.75", ".75,.25,.75", ".75,.75,.25"]}],
    },
    # Rock salt: Na+ (10 electrons) on the fcc sites, Cl- (18) on the shifted ones.
    "rocksalt": {
        "target": "1", "angles": ["", "", ""], "lengths": ["5.64", "", ""],
        "atoms_per_cell": "8",
        "elements": [
            {"Z": "10", "count": "4", "positions": FCC},
            {"Z": "18", "count": "4", "positions": [".5,.5,.5", ".5,0,0", "0,.5,0", "0,0,.5"]},
        ],
    },
    # Body-centred iron, cobalt radiation.
    "iron_bcc": {
        "target": "3", "angles": ["", "", ""], "lengths": ["2.866", "", ""],
        "atoms_per_cell": "2",
        "elements": [{"Z": "26", "positions": ["0,0,0", ".5,.5,.5"]}],
    },
    # Hexagonal close packing, magnesium-like, copper radiation.
    "magnesium_hcp": {
        "target": "1", "angles": ["", "", "120"], "lengths": ["3.21", "", "5.21"],
        "atoms_per_cell": "2",
        "elements": [{"Z": "12", "positions": [".3333333,.6666667,.25", ".6666667,.3333333,.75"]}],
    },
    # Body-centred tetragonal, indium-like, chromium radiation.
    "indium_bct": {
        "target": "2", "angles": ["", "", ""], "lengths": ["3.25", "", "4.95"],
        "atoms_per_cell": "2",
        "elements": [{"Z": "49", "positions": ["0,0,0", ".5,.5,.5"]}],
    },
    # A large triclinic cell with one atom: every row diffracts, so the
    # peak table fills at 89 entries; moly radiation.
    "triclinic_full": {
        "target": "4", "angles": ["80", "85", "95"], "lengths": ["9", "10", "11"],
        "atoms_per_cell": "1",
        "elements": [{"Z": "29", "positions": ["0,0,0"]}],
    },
    # Face-centred copper entered with a negative length: accepted as typed,
    # it enters the spacing only through its square.
    "negative_length": {
        "target": "1", "angles": ["", "", ""], "lengths": ["-3.615", "", ""],
        "atoms_per_cell": "4",
        "elements": [{"Z": "29", "positions": FCC}],
    },
    # A cell too small for copper radiation: no row diffracts, five lines.
    "tiny_cell": {
        "target": "1", "angles": ["", "", ""], "lengths": [".5", "", ""],
        "atoms_per_cell": "1",
        "elements": [{"Z": "26", "positions": ["0,0,0"]}],
    },
    # Monoclinic cell whose oblique angle is gamma, between a and c.
    "monoclinic_gamma": {
        "target": "1", "angles": ["", "", "100"], "lengths": ["3", "4", "5"],
        "atoms_per_cell": "1",
        "elements": [{"Z": "20", "positions": ["0,0,0"]}],
    },
    # Three cell angles that close no cell: the volume has no real value,
    # no row survives, five lines and the error screen.
    "triclinic_impossible": {
        "target": "1", "angles": ["10", "10", "150"], "lengths": ["3", "4", "5"],
        "atoms_per_cell": "1",
        "elements": [{"Z": "14", "positions": ["0,0,0"]}],
    },
    # Typed wavelengths: lambda1 = 4 grazes row (0,0,2) of the cubic cell
    # a = 4 (d = 2 exactly), which is refused; lambda2 = 4.8 is longer than
    # 2d of the accepted row (1,1,1), whose secondary angle is its primary one.
    "custom_grazing": {
        "target": "7", "lambdas": ["4", "4.8"], "angles": ["", "", ""], "lengths": ["4", "", ""],
        "atoms_per_cell": "1",
        "elements": [{"Z": "29", "positions": ["0,0,0"]}],
    },
    # General positions in a triclinic cell with three elements: no phase is
    # a whole or half number, so the rounding of the phase, of the cosine and
    # sine and of each partial sum shows in the last digits of the peak list.
    # One position carries a tab inside a number (".2\t718" reads .2718).
    "triclinic_general": {
        "target": "1", "angles": ["83.4", "101.7", "112.3"], "lengths": ["5.123", "6.789", "7.345"],
        "atoms_per_cell": "6",
        "elements": [
            {"Z": "26", "count": "1", "positions": [".1234,.3817,.7021"]},
            {"Z": "8", "count": "3", "positions": [".2\t718,.6931,.1414", "-.5772,.8862,1.2021",
                                                   ".9183,.0457,.3333"]},
            {"Z": "14", "count": "2", "positions": [".4142,.1732,.2236", ".7071,.6180,.8660"]},
        ],
    },
    # General positions in a monoclinic cell (oblique angle gamma), cobalt
    # radiation, two elements of which one is an anion (18 electrons).
    "monoclinic_general": {
        "target": "3", "angles": ["", "", "97.5"], "lengths": ["4.321", "5.678", "6.543"],
        "atoms_per_cell": "6",
        "elements": [
            {"Z": "20", "count": "2", "positions": [".1111,.2345,.3579", ".8889,.7655,.6421"]},
            {"Z": "18", "count": "4", "positions": [".3141,.0271,.8284", ".6859,.9729,.1716",
                                                    ".8141,.5271,.3284", ".1859,.4729,.6716"]},
        ],
    },
    # Typed wavelengths 3.9 and 4.1 on the cubic cell a = 2: only (0,0,1),
    # d = 2, diffracts, and only for the primary line.
    "custom_long_secondary": {
        "target": "7", "lambdas": ["3.9", "4.1"], "angles": ["", "", ""], "lengths": ["2", "", ""],
        "atoms_per_cell": "1",
        "elements": [{"Z": "29", "positions": ["0,0,0"]}],
    },
}


# ---------------------------------------------------------------------------
# Self-checks against worked numbers and an independent double computation
# ---------------------------------------------------------------------------

def _close(got, want, tol, what):
    if not abs(got - want) <= tol:
        raise AssertionError("%s: got %r, want %r" % (what, got, want))


def self_check():
    # Number text table.
    for v, t in [(0.0, " 0"), (90.0, " 90"), (5.4309, " 5.4309"), (0.5, " .5"), (-0.25, "-.25"),
                 (2.0 / 3.0, " .6666667"), (7654321.0, " 7654321"), (98765432.0, " 9.876543E+07"),
                 (1e7, " 1E+07"), (0.0001, " .0001"), (1e-7, " .0000001"), (1.5e-7, " 1.5E-07"),
                 (0.009876543, " 9.876543E-03"), (0.0098765, " .0098765"), (1.9999999, " 2"),
                 (-0.0, " 0"), (47.3, " 47.3"), (5.0, " 5"), (100.0, " 100")]:
        got = number_text(f32(v))
        if got != t:
            raise AssertionError("number text of %r: %r, want %r" % (v, got, t))
    # Tables.
    for s, n in TABLE_SIZES.items():
        assert len(reflection_table(s)) == n, s
    cub = reflection_table("cubic")
    assert cub[0] == (1, 2, 3, 1) and cub[-1] == (0, 0, 7, 6)
    assert cub[35] == (1, 1, 2, 2) and cub[41] == (2, 2, 1, 2)
    mono = reflection_table("monoclinic")
    assert mono[399 + 14] == (0, 1, 1, 4) and mono[-1] == (7, 7, 0, 4)
    tri = reflection_table("triclinic")
    assert [r[3] for r in tri[:72]] == [2] * 72 and tri[72:79] == [(1, 1, m, 1) for m in R7]
    assert tri[79] == (1, 2, 0, 2)
    # Classification table.
    for ang, ln, want in [(("", "", ""), ("5", "", ""), "cubic"), (("", "", ""), ("4", "", "6"), "tetragonal"),
                          (("", "", "120"), ("3", "4", "5"), "hexagonal"),
                          (("", "", ""), ("3", "4", "5"), "orthorhombic"),
                          (("", "", "100"), ("3", "4", "5"), "monoclinic"),
                          (("", "100", ""), ("3", "4", "5"), "orthorhombic"),
                          (("80", "85", "95"), ("3", "4", "5"), "triclinic"),
                          (("80", "85", "95"), ("4", "", "6"), "tetragonal"),
                          (("", "", ""), ("3", "5", "5"), "cubic"),
                          (("90", "90", "90.0001"), ("3", "4", "5"), "monoclinic")]:
        r = resolve({"target": "1", "angles": list(ang), "lengths": list(ln),
                     "atoms_per_cell": "0", "elements": []})
        assert r["system"] == want, (ang, ln, r["system"])

    def cell(system, a, b, c, al=90.0, be=90.0, ga=90.0):
        return Cell(f32(a), f32(b), f32(c), f32(al), f32(be), f32(ga), system)

    # Spacings.
    _close(cell("cubic", 4, 4, 4).spacing(1, 1, 1), 2.3094011, 5e-7, "cubic d")
    _close(cell("tetragonal", 4, 4, 6).spacing(0, 0, 1), 6.0, 0, "tetragonal d")
    hx = cell("hexagonal", 3, 3, 5, ga=120)
    _close(hx.spacing(0, 1, 0), 2.5980761, 5e-7, "hex d(010)")
    _close(hx.spacing(1, 1, 0), 1.5, 1e-7, "hex d(110)")
    _close(hx.spacing(0, 0, 1), 5.0, 0, "hex d(001)")
    _close(cell("orthorhombic", 3, 4, 5).spacing(1, 1, 1), 2.1636553, 5e-7, "ortho d")
    _close(cell("monoclinic", 3, 4, 5).spacing(1, 1, 1), 2.1636553, 5e-7, "mono d at 90")
    t90 = cell("triclinic", 3, 4, 5)
    _close(t90.volume, 60.0, 1e-5, "V right-angled")
    _close(t90.spacing(1, 1, 1), 2.1636553, 5e-7, "triclinic d at 90")
    tri_c = cell("triclinic", 5, 6, 7, 80, 95, 105)
    _close(tri_c.volume, 199.566, 5e-4, "V")
    _close(tri_c.spacing(1, 2, 3), 1.687892, 5e-7, "tri d(123)")
    _close(tri_c.spacing(3, 1, 2), 1.341674, 5e-7, "tri d(312)")
    # Bragg angles and LP.
    lam1, lam2 = f32(1.540562), f32(1.54439)
    d = cell("cubic", 4, 4, 4).spacing(1, 1, 1)
    th1 = bragg_angle(lam1, d, 0.0)
    th2 = bragg_angle(lam2, d, 0.0)
    _close(th1, 0.34005767, 5e-8, "theta1")
    _close(f32(th1 * 360 / PI), 38.96774, 5e-5, "2theta1")
    _close(f32(th2 * 360 / PI), 39.06849, 5e-5, "2theta2")
    _close(lorentz_polarisation(th1), 7.6493058, 5e-7, "LP")
    _close(lorentz_polarisation(f32(PI / 4)), 1.4142135, 5e-7, "LP at 45")
    d = cell("cubic", 5.431, 5.431, 5.431).spacing(1, 1, 1)
    _close(f32(bragg_angle(lam1, d, 0.0) * 360 / PI), 28.441385, 5e-6, "Si 2theta1")
    # Scattering factor: theta chosen so that s = sin(theta)/lambda = 0.2 exactly for lambda 1.
    _close(scattering_factor(11, 0.0, 1.0), 11.31651, 5e-6, "f(s=0)")
    s = f32(0.2)
    p1 = f32(((P1C[0] * s - P1C[1] * s * s) - P1C[2]) + (P1C[3] * s ** 3 - P1C[4] * s ** 4) + P1C[5] * s ** 5)
    p2 = f32(((P2C[0] - P2C[1] * s) - P2C[2] * s * s) + (P2C[3] * s ** 3 - P2C[4] * s ** 4))
    _close(p1, -1.0484401, 2e-7, "P1")
    _close(p2, 0.86253864, 2e-8, "P2")
    _close(f32(11 * p2 + p1), 8.439485, 2e-6, "f(Z=11, s=0.2)")
    # Body-centred iron, copper: (1,1,1) and (0,0,1) cancel, (0,1,1) = 4 f^2.
    fe = cell("cubic", 2.866, 2.866, 2.866)
    els = [{"Z": 26, "positions": [(0.0, 0.0, 0.0), (0.5, 0.5, 0.5)]}]
    for hkl in [(1, 1, 1), (0, 0, 1)]:
        th = bragg_angle(lam1, fe.spacing(*hkl), 0.0)
        assert structure_factor_squared(els, *hkl, th, lam1) == 0.0, hkl
    th = bragg_angle(lam1, fe.spacing(0, 1, 1), 0.0)
    f = scattering_factor(26, th, lam1)
    f2 = structure_factor_squared(els, 0, 1, 1, th, lam1)
    assert f2 == f32(math.floor(4 * f * f * 1000) / 1000), (f2, f)
    _close(f2, 1578.111, 0.01, "Fe F2(011)")
    # Ordering examples.
    def order(angles):
        ps = [{"tt1": f32(a), "i1": 1.0, "line": ""} for a in angles]
        return [p["tt1"] for p in order_peaks(ps, 1.0)]
    for given, want in [([30.4, 30.2], [30.4, 30.2]), ([30.6, 30.2], [30.2, 30.6]),
                        ([30.5, 30.0], [30.5, 30.0]), ([31.5, 31.0], [31.0, 31.5]),
                        ([45.0, 44.4], [44.4, 45.0])]:
        assert order(given) == [f32(a) for a in want], (given, order(given))
    # Layout example of the report.
    line = peak_line_text(f32(28.4437 * PI / 360), f32(28.5169 * PI / 360), 1, 1, 1)
    assert line == "  28.44     28.51      1 1 1      ", repr(line)
    cross_check_fixtures()
    print("all self-checks passed")


def cross_check_fixtures():
    """Each fixture's peaks against a plain double-precision computation.

    No single rounding here: d from the textbook metric formulas,
    theta = asin(lambda / 2d), the scattering-factor fit and the structure
    factor in plain doubles.  The cut angles must agree to 0.01 degree and
    the relative intensities to 1.
    """
    for name, desc in STRUCTURES.items():
        _, r, peaks = run(desc)
        if "system" not in r:
            continue
        a, b, c = r["a"], r["b"], r["c"]
        al, be, ga = (math.radians(v) for v in (r["alpha"], r["beta"], r["gamma"]))
        # Reciprocal metric from the direct metric (general triclinic form).
        g = [[a * a, a * b * math.cos(be), a * c * math.cos(ga)],
             [a * b * math.cos(be), b * b, b * c * math.cos(al)],
             [a * c * math.cos(ga), b * c * math.cos(al), c * c]]
        # The cell labels beta between a and b, gamma between a and c; the
        # cubic, tetragonal, hexagonal and orthorhombic formulas ignore angles.
        if r["system"] in ("cubic", "tetragonal", "orthorhombic"):
            g = [[a * a, 0, 0], [0, b * b, 0], [0, 0, c * c]]
        if r["system"] == "hexagonal":
            g = [[a * a, -a * a / 2, 0], [-a * a / 2, a * a, 0], [0, 0, c * c]]
        if r["system"] == "monoclinic":
            g = [[a * a, 0, a * c * math.cos(ga)], [0, b * b, 0], [a * c * math.cos(ga), 0, c * c]]
        if r["system"] == "triclinic":
            # alpha between b and c, beta between a and c, gamma between a and b
            # in the triclinic coefficients.
            g = [[a * a, a * b * math.cos(ga), a * c * math.cos(be)],
                 [a * b * math.cos(ga), b * b, b * c * math.cos(al)],
                 [a * c * math.cos(be), b * c * math.cos(al), c * c]]
        inv = _inverse3(g)
        rows = []
        # A metric that is not positive definite belongs to no cell (V^2 <= 0).
        cell_exists = _det3(g) > 0
        for (h, k, l, cls) in reflection_table(r["system"]) if cell_exists else []:
            v = [h, k, l]
            q = sum(v[i] * inv[i][j] * v[j] for i in range(3) for j in range(3))
            if not q > 0:
                continue  # no real spacing: the angles close no cell
            d = 1 / math.sqrt(q)
            if not r["lam1"] < 2 * d:
                continue
            th1 = math.asin(r["lam1"] / (2 * d))
            th2 = math.asin(r["lam2"] / (2 * d)) if r["lam2"] < 2 * d else th1
            s = math.sin(th1) / r["lam1"]
            fsq = 0.0
            for el in r["elements"]:
                p1 = 3.778 * s - 79.19 * s ** 2 - 0.095 + 228 * s ** 3 - 247 * s ** 4 + 93 * s ** 5
                p2 = 1.03741 - 0.685253 * s - 1.480375 * s ** 2 + 2.961014 * s ** 3 - 1.43368 * s ** 4
                f = el["Z"] * p2 + p1
                re = sum(f * math.cos(2 * math.pi * (x * h + y * k + z * l)) for x, y, z in el["positions"])
                im = sum(f * math.sin(2 * math.pi * (x * h + y * k + z * l)) for x, y, z in el["positions"])
                if re * re + im * im >= 0.0015:
                    fsq += re * re + im * im
            if fsq == 0:
                continue
            lp = (math.cos(2 * th1) ** 2 + 1) / (math.sin(th1) * math.sin(2 * th1))
            rows.append(((h, k, l), math.degrees(2 * th1), math.degrees(2 * th2),
                         lp * multiplicity(r["system"], cls) * fsq))
        rows = rows[:MAX_PEAKS]
        if len(rows) != len(peaks):
            raise AssertionError("%s: %d peaks, plain computation %d" % (name, len(peaks), len(rows)))
        top = max(x[3] for x in rows) if rows else 1
        by_hkl = {x[0]: x for x in rows}
        for p in peaks:
            hkl, tt1, tt2, inten = by_hkl[p["hkl"]]
            _close(truncated_angle(p["theta1"]), tt1, 0.011, "%s %s 2theta1" % (name, hkl))
            _close(truncated_angle(p["theta2"]), tt2, 0.011, "%s %s 2theta2" % (name, hkl))
            _close(p["rel"], inten * 100 / top, 1.0, "%s %s I" % (name, hkl))


def _det3(m):
    (a, b, c), (d, e, f), (g, h, i) = m
    return a * (e * i - f * h) - b * (d * i - f * g) + c * (d * h - e * g)


def _inverse3(m):
    (a, b, c), (d, e, f), (g, h, i) = m
    det = _det3(m)
    return [[(e * i - f * h) / det, (c * h - b * i) / det, (b * f - c * e) / det],
            [(f * g - d * i) / det, (a * i - c * g) / det, (c * d - a * f) / det],
            [(d * h - e * g) / det, (b * g - a * h) / det, (a * e - b * d) / det]]


# ---------------------------------------------------------------------------

def main(argv):
    ap = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    ap.add_argument("--json", help="read the structure from this JSON file instead of a built-in name")
    ap.add_argument("--report", metavar="NAME", help="print the report bytes of a structure")
    ap.add_argument("--peaks", metavar="NAME", help="print the --peaks CSV of a structure")
    ap.add_argument("--keys", metavar="NAME", help="print the keystroke file of a structure")
    ap.add_argument("--write", metavar="DIR",
                    help="write NAME.in, NAME.trace.dat and NAME.peaks.csv for every structure")
    ap.add_argument("--list", action="store_true", help="list the built-in structures")
    ap.add_argument("--check", action="store_true", help="run the self-checks")
    args = ap.parse_args(argv)

    def pick(name):
        if args.json:
            with open(args.json) as fh:
                return json.load(fh)
        return STRUCTURES[name]

    if args.list:
        for name in STRUCTURES:
            print(name)
    if args.check:
        self_check()
    if args.report:
        sys.stdout.buffer.write(run(pick(args.report))[0])
    if args.peaks:
        sys.stdout.buffer.write(peaks_csv(run(pick(args.peaks))[2]))
    if args.keys:
        sys.stdout.write(keystrokes(pick(args.keys)))
    if args.write:
        os.makedirs(args.write, exist_ok=True)
        for name, desc in STRUCTURES.items():
            with open(os.path.join(args.write, name + ".in"), "w", newline="") as fh:
                fh.write(keystrokes(desc))
            report, _, ordered = run(desc)
            with open(os.path.join(args.write, name + ".trace.dat"), "wb") as fh:
                fh.write(report)
            with open(os.path.join(args.write, name + ".peaks.csv"), "wb") as fh:
                fh.write(peaks_csv(ordered))
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
