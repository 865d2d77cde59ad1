#!/usr/bin/env python3
"""Independent reference for the xrdtrace trace display.

What this is: a second implementation of the plot frame, the simulated
trace and the peak browser, written in Python from the written description
of the display alone, sharing no code with the C++ program.  The ordered
peak list (angles, intensities, line texts) comes from reference_report.py,
the reference for the report, imported here unchanged.  Every
stored quantity is rounded to IEEE single precision with struct, the
intermediates of one formula are carried in double.

It emulates the two graphics modes (640x200 with a text grid of 80x25
cells of 8x8 pixels, 640x480 with 80x30 cells of 8x16 pixels), the
viewport and the world window, lines between world points (both end points
mapped to pixels, then an integer Bresenham walk clipped pixel by pixel to
the viewport), single pixels set and reset, console text in the character
cells, the frame, the noise generator, the background, the profile with
its peak blocks and secondary lines, the two smoothing passes, the drawn
trace and the key loop of the peak browser.  The profile is held on the
columns -3 to 563 so that the blocks and bases of peaks near either end of
the angle range are written and read like any others.

Regenerating the fixtures of tests/data/display (run from the repository
root):

    python3 tests/tools/reference_display.py --write tests/data/display

writes, for every built-in structure NAME:

    NAME.in         the keystrokes of the whole run, one byte per key: "957"
                    and Enter first for the high-resolution display, the
                    dialogue lines of reference_report.keystrokes (without
                    its own trailing keys), the browser keys, one space that
                    ends the browser, and "q" for the closing screen
    NAME.trace.dat  the report bytes, from reference_report.run
    NAME.xy         the smoothed trace as the --xy FILE option writes it:
                    "# xrdtrace simulated trace: lambda1 L1 A, lambda2 L2 A;
                    columns: 2theta (degrees), intensity" (one line; L1, L2
                    the number text of the wavelengths without the sign
                    blank), then for c = 1..560 the line
                    printf("%.5f %.9g\n", c / (double)3.1111f, (double)P(c));
                    LF line ends
    NAME.plot.pbm   the pixel plane when the browser has ended: "P4\n640 200\n"
                    or "P4\n640 480\n", then the rows top to bottom, 80 bytes
                    each, most significant bit first, 1 = colour not 0
    NAME.plot.txt   the graphics screen as the transcript shows it then, UTF-8:
                    25 or 30 lines of 80 cells, LF ended, trailing blanks cut;
                    a cell holding a character other than a blank shows it,
                    any other cell shows its 8x8 or 8x16 pixels as one
                    braille character (2 dot columns of 4 pixels, 4 dot rows
                    of 2 or 4 pixels, a dot lit when any pixel of its block
                    is; dots 0x01 0x02 0x04 0x40 down the left, 0x08 0x10
                    0x20 0x80 down the right), a blank when no pixel is lit

Other uses:

    python3 tests/tools/reference_display.py --check     # worked-number self-checks
    python3 tests/tools/reference_display.py --mutants   # which fixtures catch which fault
    python3 tests/tools/reference_display.py --list
    python3 tests/tools/reference_display.py --json FILE --write DIR

A JSON structure file holds one object with the keys of reference_report.py
(target, lambdas, angles, lengths, atoms_per_cell, elements) and two
optional ones: "browser_keys", the keys typed at the peak browser before
the ending space (for example ">>,<x."), and "hires", true to type the
hidden menu choice 957 before the real target.  With --json the fixture
name is the file name without its extension.

Only the standard library is used.
"""

import argparse
import json
import math
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import reference_report as rr  # noqa: E402

f32 = rr.f32
PI = rr.PI                      # 4 atan 1 in single precision
COLUMNS_PER_DEGREE = f32(3.1111)
TICK_STEP = f32(15.555)         # world units per 5 degrees
NOISE_START = 0x050000
PROFILE_LOW, PROFILE_HIGH = -3, 563  # the profile as held here, both ends included

# ---------------------------------------------------------------------------
# Display modes
# ---------------------------------------------------------------------------

MODE_LOW = {"width": 640, "height": 200, "rows": 25, "cell_h": 8, "fg": 1}
MODE_HIGH = {"width": 640, "height": 480, "rows": 30, "cell_h": 16, "fg": 15}
VIEWPORT_LOW = (15, 10, 590, 160)
VIEWPORT_HIGH = (15, 10, 590, 330)
WORLD = (0.0, -3.0, 560.0, 180.0)  # x left, y bottom, x right, y top


class Screen:
    """A graphics screen: pixel plane, text cells, viewport, world window, cursor."""

    def __init__(self, opts=None):
        self.mode = None
        self.scale_first = bool((opts or {}).get("scale_first"))

    # -- mode, viewport, window -------------------------------------------
    def switch_mode(self, mode):
        """Selecting a mode clears pixels and text and sets its default colours."""
        self.mode = mode
        self.width, self.height = mode["width"], mode["height"]
        self.rows, self.cell_h = mode["rows"], mode["cell_h"]
        self.fg, self.bg = mode["fg"], 0
        self.pixels = bytearray(self.width * self.height)
        self.text = [[" "] * 80 for _ in range(self.rows)]
        self.viewport = (0, 0, self.width - 1, self.height - 1)
        self.window = None
        self.row, self.col, self.pending = 1, 1, False

    def set_viewport(self, left, top, right, bottom):
        self.viewport = (left, top, right, bottom)

    def set_window(self, x0, y0, x1, y1):
        self.window = (float(x0), float(y0), float(x1), float(y1))

    def to_pixel(self, x, y):
        """World point to pixel, in double, nearest whole number with halves to even."""
        l, t, r, b = self.viewport
        x0, y0, x1, y1 = self.window
        if self.scale_first:  # an equivalent choice for --mutants
            px = l + round((float(x) - x0) * ((r - l) / (x1 - x0)))
            py = t + round((y1 - float(y)) * ((b - t) / (y1 - y0)))
            return px, py
        px = l + round((float(x) - x0) * (r - l) / (x1 - x0))
        py = t + round((y1 - float(y)) * (b - t) / (y1 - y0))
        return px, py

    # -- pixels ---------------------------------------------------------------
    def _plot(self, px, py, colour):
        l, t, r, b = self.viewport
        if l <= px <= r and t <= py <= b:
            self.pixels[py * self.width + px] = colour

    def lit(self, px, py):
        return self.pixels[py * self.width + px] != 0

    def line(self, xa, ya, xb, yb):
        x0, y0 = self.to_pixel(xa, ya)
        x1, y1 = self.to_pixel(xb, yb)
        dx, sx = abs(x1 - x0), (1 if x0 < x1 else -1)
        dy, sy = -abs(y1 - y0), (1 if y0 < y1 else -1)
        err = dx + dy
        while True:
            self._plot(x0, y0, self.fg)
            if x0 == x1 and y0 == y1:
                break
            e2 = 2 * err
            if e2 >= dy:
                err += dy
                x0 += sx
            if e2 <= dx:
                err += dx
                y0 += sy

    def pset(self, x, y):
        self._plot(*self.to_pixel(x, y), self.fg)

    def preset(self, x, y):
        self._plot(*self.to_pixel(x, y), self.bg)

    # -- console text in the character cells ---------------------------------
    def set_cursor(self, row, col):
        self.row, self.col, self.pending = row, col, False

    def _line_end(self):
        self.pending = False
        if self.row >= 24:
            # Rows 24 and 25 scroll the text area; the display never ends a
            # line there, and what a scroll would do to pixels is not modelled.
            raise NotImplementedError("line end on row %d of a graphics screen" % self.row)
        self.row += 1
        self.col = 1

    def _put(self, ch):
        if self.pending:
            self._line_end()
        self.text[self.row - 1][self.col - 1] = ch
        if self.col == 80:
            self.pending = True
        else:
            self.col += 1

    def print_item(self, item, ending):
        if isinstance(item, str):
            text = item
        elif isinstance(item, int):
            text = rr.integer_text(item) + " "
        else:
            text = rr.number_text(item) + " "
        room = 0 if self.pending else 80 - self.col + 1
        if len(text) > room and not (self.col == 1 and not self.pending):
            self._line_end()
        for ch in text:
            self._put(ch)
        if ending == "join":
            pass
        elif ending == "zone":
            if self.pending or self.col >= 57:
                self._line_end()
            else:
                for _ in range(14 - (self.col - 1) % 14):
                    self._put(" ")
        elif ending == "eol":
            self._line_end()
        else:
            raise ValueError(ending)

    # -- pictures -------------------------------------------------------------
    def pbm(self):
        out = bytearray(b"P4\n%d %d\n" % (self.width, self.height))
        for y in range(self.height):
            row = self.pixels[y * self.width:(y + 1) * self.width]
            for bx in range(0, self.width, 8):
                byte = 0
                for i in range(8):
                    if row[bx + i]:
                        byte |= 0x80 >> i
                out.append(byte)
        return bytes(out)

    def cell_text(self):
        """Each cell: its character if not blank, else its pixels as one braille character."""
        left_bits = (0x01, 0x02, 0x04, 0x40)
        right_bits = (0x08, 0x10, 0x20, 0x80)
        block_h = self.cell_h // 4
        lines = []
        for r in range(self.rows):
            chars = []
            for c in range(80):
                ch = self.text[r][c]
                if ch != " ":
                    chars.append(ch)
                    continue
                bits = 0
                for dot_row in range(4):
                    for half, table in ((0, left_bits), (1, right_bits)):
                        on = False
                        for yy in range(r * self.cell_h + dot_row * block_h,
                                        r * self.cell_h + (dot_row + 1) * block_h):
                            for xx in range(c * 8 + half * 4, c * 8 + half * 4 + 4):
                                if self.lit(xx, yy):
                                    on = True
                        if on:
                            bits |= table[dot_row]
                chars.append(chr(0x2800 + bits) if bits else " ")
            lines.append("".join(chars).rstrip(" ") + "\n")
        return "".join(lines).encode("utf-8")


# ---------------------------------------------------------------------------
# Plot frame
# ---------------------------------------------------------------------------

def tick_x(i, opts):
    if opts.get("tick_double"):
        return f32(i * 15.555)
    return f32(i * TICK_STEP)


def draw_plot_frame(scr, st, opts):
    scr.switch_mode(MODE_LOW)
    scr.set_viewport(*VIEWPORT_LOW)
    scr.set_window(*WORLD)
    if st["hires"]:
        scr.switch_mode(MODE_HIGH)
        scr.set_viewport(*VIEWPORT_HIGH)
        scr.set_window(*WORLD)
    for row, col, text in ((1, 15, "use the < > keys to scroll through peak data, space to end"),
                           (2, 1, "      2 theta           h k l    I(relative) "),
                           (3, 1, "  PRIMARY  secondary  ")):
        scr.set_cursor(row, col)
        scr.print_item(text, "eol")
    r = st["cell"]
    scr.set_cursor(5, 35)
    for label, value, ending in (("a=", r["a"], "zone"), ("   b=", r["b"], "zone"), ("   c=", r["c"], "eol")):
        scr.print_item(label, "join")
        scr.print_item(value, ending)
    scr.set_cursor(6, 30)
    for label, value, ending in (("alpha=", r["alpha"], "zone"), ("  beta=", r["beta"], "zone"),
                                 ("  gamma=", r["gamma"], "eol")):
        scr.print_item(label, "join")
        scr.print_item(value, ending)
    scr.set_cursor(23, 33)
    scr.print_item("2 theta       Info saved in file 'TRACE.DAT'", "eol")
    for i in range(10):
        scr.set_cursor(22, 8 * i + 1)
        scr.print_item(20 * i, "eol")
    scr.line(0, 0, 560, 0)
    for i in range(40):
        x = tick_x(i, opts)
        scr.line(x, 0, x, 3)
        for y in (100, 75, 50, 25):
            scr.line(x, y, x, y)
        if i % 4 == 0:
            scr.line(x, -3, x, 4)


# ---------------------------------------------------------------------------
# Trace synthesis
# ---------------------------------------------------------------------------

class NoiseGenerator:
    """24-bit linear congruential generator: s = (s * 16598013 + 12820163) mod 2^24."""

    def __init__(self, state=NOISE_START):
        self.state = state
        self.draws = 0

    def next_noise(self):
        self.state = (self.state * 16598013 + 12820163) % 16777216
        self.draws += 1
        return self.state / 16777216.0  # exact in single precision


def background(m, noise, lam1, opts):
    """bg(m) = |(5 + 5 r) c^2 lambda1 - 5 / floor((m + 19) / 20)|, c = cos(m pi / 1120 - pi / 12)."""
    r = noise.next_noise()
    c = math.cos(m * PI / 1120.0 - PI / 12.0)
    if opts.get("cos_chain"):
        level = (5.0 + r * 5.0) * c * c * lam1
    else:
        level = (5.0 + r * 5.0) * (c * c) * lam1
    return f32(abs(level - rr.div(5.0, math.floor((m + 19) / 20.0))))


class Profile:
    """Trace profile values on columns PROFILE_LOW..PROFILE_HIGH, all 0 at the start."""

    def __init__(self, opts):
        self.v = [0.0] * (PROFILE_HIGH - PROFILE_LOW + 1)
        self.clip = opts.get("clip_profile")
        self.ignore = opts.get("ignore_outside")

    def _index(self, c):
        if self.clip:  # a fault for --mutants: out-of-range columns clipped to the ends
            c = min(max(c, 0), 560)
        if not PROFILE_LOW <= c <= PROFILE_HIGH:
            raise IndexError("profile column %d" % c)
        return c - PROFILE_LOW

    def __getitem__(self, c):
        if self.ignore and not 0 <= c <= 560:  # a fault for --mutants
            return 0.0
        return self.v[self._index(c)]

    def __setitem__(self, c, value):
        if self.ignore and not 0 <= c <= 560:
            return
        self.v[self._index(c)] = f32(value)


def peak_column(angle):
    """floor(2theta x 3.1111f); the product of two singles is exact in double."""
    return math.floor(angle * COLUMNS_PER_DEGREE)


def build_trace_profile(st, noise, opts):
    P = Profile(opts)
    peaks, max_i, lam1 = st["peaks"], st["max_i"], st["lam1"]
    start = 1
    for n, pk in enumerate(peaks):
        p = peak_column(pk["tt1"])
        h1 = pk["i1"] * 100.0 / max_i
        h2 = pk["i2"] * 100.0 / max_i
        if opts.get("coincident_by_column"):
            coincident = n > 0 and p == peak_column(peaks[n - 1]["tt1"])
        else:
            coincident = n > 0 and pk["tt1"] == peaks[n - 1]["tt1"] and not opts.get("no_coincident")
        if coincident:
            for j in (-2, -1, 0, 1, 2):
                P[p + j] = P[p + j] + h1 + P[p - 3]
            continue
        for m in range(start, p - 3 + 1):
            P[m] = background(m, noise, lam1, opts)
        start = p + 3
        v = h1 + P[p - 3]
        for j in (-2, -1, 0, 1, 2):
            P[p + j] = v
        q = peak_column(pk["tt2"])
        if P[q] != P[p] and not opts.get("no_secondary"):
            P[q] = h2 + P[p + 3]
    for m in range(start, 560 + 1):
        P[m] = background(m, noise, lam1, opts)
    return P


def smooth_trace_profile(P, opts):
    passes = 1 if opts.get("one_pass") else 2
    for _ in range(passes):
        a, b, c = P[1], P[2], P[3]
        for i in range(2, 558 + 1):
            P[i] = (a + b + c) / 3.0
            a, b = (P[i], c) if opts.get("smooth_new_left") else (b, c)
            c = P[i + 2]


def draw_trace(scr, P, opts):
    prev_x, prev_y = 0, 0
    if opts.get("start_at_column_1"):
        prev_x, prev_y = 1, round(P[1])
    for i in range(1, 560 + 1):
        scr.line(prev_x, prev_y, i, P[i])
        prev_x = i
        if opts.get("vertex_floor"):
            prev_y = math.floor(P[i])
        elif opts.get("vertex_exact"):
            prev_y = P[i]
        else:
            prev_y = round(P[i])


# ---------------------------------------------------------------------------
# Peak browser
# ---------------------------------------------------------------------------

def browse_peaks(scr, st, P, keys, opts):
    """Runs the key loop on the scripted keys; returns the keys it read.

    A poll that finds no key changes nothing but drawing the marker again,
    so the scripted keys are read back to back."""
    peaks = st["peaks"]
    count = len(peaks)
    scr.set_cursor(23, 1)
    scr.print_item("SYSTEM=", "join")
    scr.print_item(st["system"], "eol")
    current = 1
    scr.set_cursor(4, 2)
    scr.print_item(peaks[0]["line"], "eol")

    def marker(n):
        x = peak_column(peaks[n - 1]["tt1"])
        h = P[x]
        if opts.get("marker_single"):
            return x, f32(h + 5.0), f32(h + 7.0)
        return x, h + 5.0, h + 7.0

    read = []
    last = ""
    pending = iter(keys)
    while last != " ":
        x, above, clear = marker(current)
        if not opts.get("no_clear_pixel"):
            scr.preset(x, clear)
        scr.pset(x, above)
        last = next(pending)
        read.append(last)
        step = -1 if last in (",", "<") else 1 if last in (".", ">") else 0
        if step:
            scr.preset(x, above)
            scr.preset(x, clear)
            current += step
            if opts.get("no_wrap"):
                current = min(max(current, 1), count)
            elif current == 0:
                current = count
            elif current > count:
                current = 1
            scr.set_cursor(4, 2)
            scr.print_item(peaks[current - 1]["line"], "eol")
    return "".join(read), current


# ---------------------------------------------------------------------------
# A whole display run
# ---------------------------------------------------------------------------

def display_state(desc):
    report, r, peaks = rr.run(desc)
    if not peaks:
        raise ValueError("no peak: the run shows the error screen, not the plot")
    max_i = 0.0
    for pk in peaks:
        max_i = max(max_i, pk["i1"])
    return report, {
        "hires": bool(desc.get("hires")), "lam1": r["lam1"], "lam2": r["lam2"],
        "system": r["system"], "peaks": peaks, "max_i": max_i,
        "cell": {k: r[k] for k in ("a", "b", "c", "alpha", "beta", "gamma")},
    }


def run_display(desc, opts=None):
    opts = opts or {}
    report, st = display_state(desc)
    scr = Screen(opts)
    draw_plot_frame(scr, st, opts)
    noise = NoiseGenerator()
    P = build_trace_profile(st, noise, opts)
    smooth_trace_profile(P, opts)
    draw_trace(scr, P, opts)
    keys = desc.get("browser_keys", "") + " "
    read, current = browse_peaks(scr, st, P, keys, opts)
    return {"report": report, "state": st, "screen": scr, "profile": P, "noise": noise,
            "keys_read": read, "current": current}


def keystrokes(desc):
    dialogue = rr.keystrokes(desc)
    tail = "   \n"  # the report reference's keys for the browser and closing screen
    if not dialogue.endswith(tail):
        raise ValueError("unexpected end of the dialogue keystrokes")
    dialogue = dialogue[:-len(tail)]
    if desc.get("hires"):
        dialogue = "957\n" + dialogue
    keys = desc.get("browser_keys", "")
    if " " in keys:
        raise ValueError("a blank in the browser keys would end the browser early")
    return dialogue + keys + " " + "q"


def xy_text(res):
    st, P = res["state"], res["profile"]
    l1 = rr.number_text(st["lam1"]).lstrip(" ")
    l2 = rr.number_text(st["lam2"]).lstrip(" ")
    out = ["# xrdtrace simulated trace: lambda1 %s A, lambda2 %s A; "
           "columns: 2theta (degrees), intensity\n" % (l1, l2)]
    for c in range(1, 560 + 1):
        out.append("%.5f %.9g\n" % (c / COLUMNS_PER_DEGREE, P[c]))
    return "".join(out).encode("ascii")


def fixture_files(desc, opts=None):
    res = run_display(desc, opts)
    return {
        ".in": keystrokes(desc).encode("ascii"),
        ".trace.dat": res["report"],
        ".xy": xy_text(res),
        ".plot.pbm": res["screen"].pbm(),
        ".plot.txt": res["screen"].cell_text(),
    }


# ---------------------------------------------------------------------------
# Built-in structures
# ---------------------------------------------------------------------------

FCC = ["0,0,0", "0,.5,.5", ".5,0,.5", ".5,.5,0"]

STRUCTURES = {
    # Diamond-type silicon, copper: thirteen peaks, (3,3,3) and (1,1,5) at
    # one angle.  Browser: back from peak 1 wraps to the last, forward from
    # the last wraps to peak 1, then steps both ways through ignored keys,
    # ending on peak 5.
    "silicon_browse": {
        "target": "1", "angles": ["", "", ""], "lengths": ["5.431", "", ""],
        "atoms_per_cell": "8",
        "elements": [{"Z": "14", "positions": FCC + [
            ".25,.25,.25", ".25,.75,.75", ".75,.25,.75", ".75,.75,.25"]}],
        "browser_keys": "<.x>>q>,A<[.>9>",
    },
    # Triclinic cell with three elements in general positions, copper: the
    # table fills at 89 peaks crowded into the low angles, blocks overlap,
    # several peaks come out of the strict angle order, some share a column.
    # The browser ends on peak 8, reached for the first time, whose clear
    # pixel lies on the trace.
    "triclinic_crowded": {
        "target": "1", "angles": ["83", "97.5", "104"], "lengths": ["7.1", "8.3", "9.7"],
        "atoms_per_cell": "7",
        "elements": [
            {"Z": "26", "count": "2", "positions": [".137,.262,.391", ".611,.842,.077"]},
            {"Z": "8", "count": "3", "positions": [".281,.049,.733", ".905,.377,.214", ".452,.618,.566"]},
            {"Z": "15", "count": "2", "positions": [".723,.188,.934", ".066,.511,.298"]},
        ],
        "browser_keys": ">>>,>>>>>",
    },
    # Caesium-chloride-type cell (Cs+ 54 electrons, Cl- 18) in the 640x480
    # mode, cobalt: pairs of rows with one spacing, (2,2,1) and (0,0,3),
    # (0,3,4) and (0,0,5) among them, give coincident peaks.
    "cscl_hires": {
        "hires": True,
        "target": "3", "angles": ["", "", ""], "lengths": ["6", "", ""],
        "atoms_per_cell": "2",
        "elements": [
            {"Z": "54", "count": "1", "positions": ["0,0,0"]},
            {"Z": "18", "count": "1", "positions": [".5,.5,.5"]},
        ],
        "browser_keys": ",,,,<<<<<<",
    },
    # Typed wavelengths with the secondary shorter than the primary: every
    # secondary line stands left of its block and rises from 0.
    "custom_short_secondary": {
        "target": "7", "lambdas": ["1.8", "1.6"], "angles": ["", "", ""], "lengths": ["3.615", "", ""],
        "atoms_per_cell": "4",
        "elements": [{"Z": "29", "positions": FCC}],
        "browser_keys": ">>>",
    },
    # Tetragonal cell with a very long c and wavelength 1: the (0,0,l) peaks
    # fall in columns 0 to 6, so their blocks and bases reach left of column
    # 0; the (1,1,l) and (0,1,l) rows crowd into two columns each.
    "grazing_low": {
        "target": "7", "lambdas": ["1", "1.0025"], "angles": ["", "", ""], "lengths": [".8", "", "200"],
        "atoms_per_cell": "1",
        "elements": [{"Z": "29", "positions": ["0,0,0"]}],
        "browser_keys": "<<<<<<<",
    },
    # Two peaks just below 180 degrees, columns 559 and 558, taken in that
    # order; the secondary wavelength is shorter, so the second peak's
    # secondary line reads column 561, which the first peak's block wrote.
    "grazing_high": {
        "target": "7", "lambdas": [".999993", ".9999"], "angles": ["", "", ""],
        "lengths": [".5", "", ".499998"],
        "atoms_per_cell": "1",
        "elements": [{"Z": "29", "positions": ["0,0,0"]}],
        "browser_keys": ">",
    },
}


# ---------------------------------------------------------------------------
# Self-checks against the worked numbers of the display
# ---------------------------------------------------------------------------

def _close(got, want, tol, what):
    if not abs(got - want) <= tol:
        raise AssertionError("%s: got %r, want %r" % (what, got, want))


def _frame_only(hires, cell=None):
    scr = Screen()
    c = cell or {"a": 5.0, "b": 5.0, "c": 5.0, "alpha": 90.0, "beta": 90.0, "gamma": 90.0}
    draw_plot_frame(scr, {"hires": hires, "cell": {k: f32(v) for k, v in c.items()}}, {})
    return scr


def _lit_rows(scr, col):
    return [y for y in range(scr.height) if scr.lit(col, y)]


def self_check():
    # Frame, normal layout.
    lo = _frame_only(False)
    assert (lo.width, lo.height, lo.rows) == (640, 200, 25)
    assert lo.to_pixel(0, 0) == (15, 158) and lo.to_pixel(560, 180) == (590, 10)
    assert lo.to_pixel(560, -3) == (590, 160)
    # Whole columns 56, 168, 280, ... map exactly half-way between two pixel
    # columns (x * 575 / 560 = k + 1/2): the product is formed first, so the
    # half is exact and goes to the even neighbour.
    assert [lo.to_pixel(x, 0)[0] - 15 for x in (56, 168, 280, 392, 504)] == [58, 172, 288, 402, 518]
    assert lo.to_pixel(tick_x(4, {}), 0)[0] == 79
    assert lo.to_pixel(tick_x(36, {}), 0)[0] == 590
    assert tick_x(36, {}) < 560 and tick_x(37, {}) > 560
    assert all(lo.lit(x, 158) for x in range(15, 591)), "axis row 158"
    # Long tick at 20 degrees: rows 154..160; the dots above it.
    assert _lit_rows(lo, 79) == [76, 96, 117, 137] + list(range(154, 161)), _lit_rows(lo, 79)
    # Short tick at 5 degrees: rows 155..158.
    x5 = lo.to_pixel(tick_x(1, {}), 0)[0]
    assert _lit_rows(lo, x5) == [76, 96, 117, 137, 155, 156, 157, 158], _lit_rows(lo, x5)
    # Nothing lit right of the viewport, nor left of it.
    assert not any(lo.lit(x, y) for y in range(200) for x in list(range(0, 15)) + list(range(591, 640)))
    # Visible ticks: 37 short ticks (columns with pixel row 155 lit).
    assert sum(lo.lit(x, 155) for x in range(640)) == 37
    assert sum(lo.lit(x, 160) for x in range(640)) == 10
    # Worked text positions: whole-number cell values print short.
    r5 = "".join(lo.text[4])
    assert r5[34:39] == "a= 5 " and r5[42:50] == "   b= 5 " and r5[56:64] == "   c= 5 ", r5
    row22 = "".join(lo.text[21])
    assert row22.startswith(" 0       20      40") and row22.rstrip().endswith(" 180"), row22
    assert "".join(lo.text[22][32:76]) == "2 theta       Info saved in file 'TRACE.DAT'"
    long = _frame_only(False, {"a": 5.4307, "b": 5.4307, "c": 5.4307, "alpha": 90, "beta": 90, "gamma": 90})
    r5 = "".join(long.text[4])
    r6 = "".join(long.text[5])
    assert r5[56:69] == "   b= 5.4307 " and r5[69:].strip() == "", r5
    assert r6[0:13] == "   c= 5.4307 " and r6[29:35] == "alpha=", r6
    # Frame, high-resolution layout.
    hi = _frame_only(True)
    assert (hi.width, hi.height, hi.rows) == (640, 480, 30)
    assert hi.to_pixel(0, 0) == (15, 325)
    assert _lit_rows(hi, 79) == [150, 194, 237, 281] + list(range(318, 331)), _lit_rows(hi, 79)
    assert all(hi.lit(x, 325) for x in range(15, 591))
    # Marker offsets: 5 world units are about 4 pixel rows (normal), 9 (high).
    assert [lo.to_pixel(0, 10 * y)[1] - lo.to_pixel(0, 10 * y + 5)[1] for y in range(4)] == [5, 4, 4, 4]
    assert [hi.to_pixel(0, 10 * y)[1] - hi.to_pixel(0, 10 * y + 5)[1] for y in range(4)] == [9, 8, 9, 8]
    # Bresenham: a steep segment and a point.
    t = Screen()
    t.switch_mode(MODE_LOW)
    t.set_viewport(0, 0, 639, 199)
    t.set_window(0, 0, 639, 199)  # pixel (x, 199 - y) for world (x, y)
    t.line(0, 199, 2, 194)  # pixels (0,0) to (2,5)
    assert [(x, y) for y in range(8) for x in range(4) if t.lit(x, y)] == \
        [(0, 0), (0, 1), (1, 2), (1, 3), (2, 4), (2, 5)]
    # Noise generator.
    g = NoiseGenerator()
    for state, value in ((0xB49EC3, 0.7055475), (0x888E7A, 0.5334240), (0x945B55, 0.5795186)):
        got = g.next_noise()
        assert g.state == state, hex(g.state)
        _close(got, value, 5e-8, "noise")
        assert f32(got) == got
    # Background of the first five columns with copper radiation.
    g = NoiseGenerator()
    lam = f32(1.540562)
    for m, want in zip(range(1, 6), (7.2758, 6.0533, 6.4022, 4.3225, 4.4255)):
        _close(background(m, g, lam, {}), want, 5e-5, "bg(%d)" % m)
    # Silicon: first peak far from column 1, so column 1 keeps bg(1); the
    # drawn trace starts from (0,0) to (1, P(1)); one draw per background column.
    res = run_display(STRUCTURES["silicon_browse"])
    P = res["profile"]
    xy = xy_text(res).split(b"\n")
    assert xy[0] == (b"# xrdtrace simulated trace: lambda1 1.540562 A, lambda2 1.54439 A; "
                     b"columns: 2theta (degrees), intensity"), xy[0]
    assert len(xy) == 562 and xy[-1] == b"" and xy[1].startswith(b"0.32143 7.2757")
    assert xy[560].startswith(b"180.00065 "), xy[560]
    _close(P[1], 7.2758, 5e-5, "silicon P(1)")
    assert peak_column(res["state"]["peaks"][0]["tt1"]) == 88
    pk = res["state"]["peaks"]
    ps = [peak_column(p["tt1"]) for p in pk]
    shared = [i for i in range(1, len(pk)) if pk[i]["tt1"] == pk[i - 1]["tt1"]]
    assert [pk[i]["hkl"] for i in shared] == [(1, 1, 5)], shared  # after (3,3,3)
    assert all(b - a >= 6 for i, (a, b) in enumerate(zip(ps, ps[1:])) if i + 1 not in shared)
    assert res["noise"].draws == 560 - 5 * (len(ps) - len(shared)), res["noise"].draws
    # Smoothing of an isolated block of height v over a flat background b.
    opts = {}
    S = Profile(opts)
    b, v = 2.0, 92.0
    for c in range(0, 561):
        S[c] = b
    for c in range(298, 303):
        S[c] = v
    smooth_trace_profile(S, opts)
    weights = [(S[c] - b) / (v - b) for c in range(296, 305)]
    for got, want in zip(weights, (1 / 9, 1 / 3, 2 / 3, 8 / 9, 1, 8 / 9, 2 / 3, 1 / 3, 1 / 9)):
        _close(got, want, 1e-6, "smoothing weight")
    assert S[295] == b and S[305] == b
    # Columns 0, 1, 559, 560 are not smoothed.
    S = Profile(opts)
    for c in range(0, 561):
        S[c] = c % 7
    before = [S[c] for c in (0, 1, 559, 560)]
    smooth_trace_profile(S, opts)
    assert [S[c] for c in (0, 1, 559, 560)] == before
    # The fixtures have the features they are meant to exercise.
    check_fixture_features()
    print("all display self-checks passed")


def check_fixture_features():
    def cols(name):
        res = run_display(STRUCTURES[name])
        pk = res["state"]["peaks"]
        return res, pk, [peak_column(p["tt1"]) for p in pk], [peak_column(p["tt2"]) for p in pk]

    res, pk, p, q = cols("silicon_browse")
    assert len(pk) == 13 and res["current"] == 5 and res["keys_read"].endswith(" ")
    assert any(qq >= pp + 3 for pp, qq in zip(p, q)), "a secondary right of its block"
    res, pk, p, q = cols("triclinic_crowded")
    assert len(pk) == 89
    assert any(0 < b - a < 6 for a, b in zip(p, p[1:])), "blocks fewer than six columns apart"
    assert any(b < a for a, b in zip(p, p[1:])), "a peak left of the one before"
    assert any(b == a and pk[i + 1]["tt1"] != pk[i]["tt1"] for i, (a, b) in enumerate(zip(p, p[1:]))), \
        "two peaks in one column at different angles"
    assert res["current"] == 8
    before = Screen()
    draw_plot_frame(before, res["state"], {})
    draw_trace(before, res["profile"], {})
    x = p[7]
    h = res["profile"][x]
    assert before.lit(*before.to_pixel(x, h + 7)) and not res["screen"].lit(*res["screen"].to_pixel(x, h + 7))
    assert res["screen"].lit(*res["screen"].to_pixel(x, h + 5))
    res, pk, p, q = cols("cscl_hires")
    assert res["screen"].height == 480
    coincident = [(pk[i]["hkl"], pk[i + 1]["hkl"]) for i in range(len(pk) - 1) if pk[i]["tt1"] == pk[i + 1]["tt1"]]
    assert any(set(c) == {(0, 3, 4), (0, 0, 5)} for c in coincident), coincident
    assert any(set(c) == {(2, 2, 1), (0, 0, 3)} for c in coincident), coincident
    res, pk, p, q = cols("custom_short_secondary")
    assert all(qq <= pp - 3 for pp, qq in zip(p, q))
    res, pk, p, q = cols("grazing_low")
    assert min(p) == 0 and sorted(p)[:7] == list(range(7)), p
    res, pk, p, q = cols("grazing_high")
    assert p == [559, 558] and q[1] <= p[1] - 3, (p, q)


# ---------------------------------------------------------------------------
# Faults and equivalent choices: which fixture notices what
# ---------------------------------------------------------------------------

FAULTS = {
    "clip_profile": "columns outside 0..560 clipped to the ends instead of held",
    "no_coincident": "equal-angle peaks treated like any other",
    "no_secondary": "no secondary line",
    "ignore_outside": "columns outside 0..560 neither written nor read (read as 0)",
    "coincident_by_column": "peaks in one column taken as coincident",
    "one_pass": "one smoothing pass",
    "smooth_new_left": "smoothing reads the already smoothed left neighbour",
    "start_at_column_1": "trace drawn from column 1 instead of the origin",
    "vertex_floor": "previous trace vertex cut down instead of rounded",
    "vertex_exact": "previous trace vertex kept exact instead of rounded",
    "no_clear_pixel": "the pixel 7 units above the peak not cleared",
    "no_wrap": "browser stops at the first and last peak",
}
CHOICES = {
    "tick_double": "tick step 15.555 in double before the single product",
    "cos_chain": "(5 + 5r) c c lambda1 multiplied strictly left to right",
    "marker_single": "marker heights h + 5, h + 7 rounded to single",
    "scale_first": "pixel scale factor divided out before the multiplication",
}


def mutants():
    base = {name: fixture_files(desc) for name, desc in STRUCTURES.items()}
    for group, table in (("fault", FAULTS), ("choice", CHOICES)):
        for key, what in table.items():
            hits = []
            for name, desc in STRUCTURES.items():
                got = fixture_files(desc, {key: True})
                diff = [ext for ext in got if got[ext] != base[name][ext]]
                if diff:
                    hits.append("%s(%s)" % (name, ",".join(d.lstrip(".") for d in diff)))
            print("%-6s %-20s %s\n       caught by: %s" % (group, key, what, " ".join(hits) or "-"))


# ---------------------------------------------------------------------------

def main(argv):
    ap = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    ap.add_argument("--json", help="one structure from this JSON file instead of the built-in ones")
    ap.add_argument("--write", metavar="DIR", help="write the fixture files of every structure")
    ap.add_argument("--list", action="store_true", help="list the built-in structures")
    ap.add_argument("--check", action="store_true", help="run the self-checks")
    ap.add_argument("--mutants", action="store_true", help="show which fixtures catch which fault")
    args = ap.parse_args(argv)

    structures = STRUCTURES
    if args.json:
        with open(args.json) as fh:
            structures = {os.path.splitext(os.path.basename(args.json))[0]: json.load(fh)}
    if args.list:
        for name in structures:
            print(name)
    if args.check:
        self_check()
    if args.mutants:
        mutants()
    if args.write:
        os.makedirs(args.write, exist_ok=True)
        for name, desc in structures.items():
            for ext, data in fixture_files(desc).items():
                with open(os.path.join(args.write, name + ext), "wb") as fh:
                    fh.write(data)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
