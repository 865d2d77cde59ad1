/*
 * Turns the command line into a ParsedOptions and holds the help texts. parse_options matches
 * arguments against two tables that tie an option's name to a member of Options, one for switches
 * and one for options with a value, and stores the values as plain text. When the arguments are
 * read it checks which options may stand together and keeps the first refusal as one line of text.
 * Apart from the graphics mode and the figure checks it calls, the values are left unparsed, so
 * numbers and file names are judged by the code that uses them.
 */
#include "driver/options.h"

#include <string_view>

#include "driver/figure_output.h"
#include "platform/terminal/image_protocols.h"

namespace {

// Options that take a value, as "--name VALUE" or "--name=VALUE".
struct ValueOption {
    // The full spelling with its dashes, since parse_options compares it with the argument as
    // typed.
    const char* name;
    std::string Options::*value;
};

// A new option with a value needs a std::string member in Options and a row here; the parser
// itself stays as it is, but both help texts are written by hand. The order of the rows does not
// matter even where one name begins another: a name matches only the whole argument or the part
// before '=', so '--wavelengths=1.5,1.6' fails on --wavelength because the next character is 's'.
constexpr ValueOption kValueOptions[] = {
    {"--peaks", &Options::peaks_path},
    {"--wav", &Options::wav_path},
    {"--cif", &Options::cif_path},
    {"--target", &Options::target},
    {"--wavelengths", &Options::wavelengths},
    {"--xy", &Options::xy_path},
    {"--png", &Options::png_path},
    {"--two-theta-max", &Options::two_theta_max},
    {"--graphics", &Options::graphics},
    {"--block", &Options::block},
    {"--lines", &Options::lines_path},
    {"--report", &Options::report_path},
    {"--batch", &Options::batch},
    {"--out", &Options::out_dir},
    {"--hdf5", &Options::hdf5_path},
    {"--shard", &Options::shard},
    {"--wavelength", &Options::wavelength},
    {"--energy", &Options::energy},
    {"--pattern", &Options::pattern_path},
    {"--range", &Options::range},
    {"--noise", &Options::noise},
    {"--profile", &Options::profile},
    {"--size", &Options::size},
    {"--strain", &Options::strain},
    {"--axial", &Options::axial},
    {"--zero", &Options::zero},
    {"--displacement", &Options::displacement},
    {"--radius", &Options::radius},
    {"--monochromator", &Options::monochromator},
    {"--background", &Options::background},
    {"--ka2-ratio", &Options::ka2_ratio},
    {"--measured", &Options::measured_path},
    {"--bank", &Options::bank},
    {"--fit-report", &Options::fit_report_path},
    {"--fit-xy", &Options::fit_xy_path},
    {"--figure", &Options::figure_path},
    {"--axis", &Options::axis},
    {"--figure-size", &Options::figure_size},
};

// Options that are a switch.
struct FlagOption {
    // A switch can only be turned on. It takes no value, so '--rank=1' matches neither table and
    // is refused as an unknown option.
    const char* name;
    bool Options::*flag;
};

// --help and --version are not rows here: parse_options tests them first, --help because it also
// answers to -h.
constexpr FlagOption kFlagOptions[] = {
    {"--coherent", &Options::coherent},
    {"--dispersion", &Options::dispersion},
    {"--no-thermal", &Options::no_thermal},
    {"--explain", &Options::explain},
    {"--kalpha1", &Options::kalpha1},
    {"--rank", &Options::rank},
    {"--overall-b", &Options::overall_b},
    {"--roughness", &Options::roughness},
    {"--refine-size", &Options::refine_size},
    {"--refine-ka2", &Options::refine_ka2},
};

// What a batch cannot be given with: the dialogue's own options, and a
// batch without its folder.
std::string batch_option_error(const Options& o)
{
    // Testing cif_path alone is enough for --cif, because parse_options keeps the first path there
    // however often the option is given. The member out_dir is left out of the table since a batch
    // requires it.
    const struct {
        bool given;
        const char* name;
    } single[] = {{!o.cif_path.empty(), "--cif"}, {!o.peaks_path.empty(), "--peaks"}, {!o.xy_path.empty(), "--xy"},
                  {!o.png_path.empty(), "--png"},  {!o.wav_path.empty(), "--wav"},     {!o.report_path.empty(), "--report"},
                  {!o.lines_path.empty(), "--lines"}, {!o.pattern_path.empty(), "--pattern"},
                  {!o.figure_path.empty(), "--figure"}, {!o.measured_path.empty(), "--measured"}};
    // The order of the rows decides which option is named when several are given: --batch with
    // both --png and --cif is refused for --cif.
    for (const auto& s : single)
        if (s.given)
            return std::string("option ") + s.name + " is for a single run, not with --batch";
    // Reached only when no option of a single run was found, so a command line with both mistakes
    // hears of the other option first and of the folder on the next try.
    if (o.out_dir.empty())
        return "option --batch needs --out DIR, the folder of its outputs";
    // An empty text accepts the batch. The values of --shard and --hdf5 are not looked at here and
    // stay as typed.
    return {};
}

}  // namespace

// Gives the synopsis alone, without the explanations of usage_text. The text is a string literal
// that lives as long as the program, so the caller must not free it.
const char* usage_line()
{
    // The adjacent literals join into one string, so each line needs its own newline at the end.
    // The same synopsis opens usage_text as a separate copy: a change to an option's form has to
    // be made in both.
    return "usage: xrdtrace [--cif FILE [--block NAME]] [--target NAME|--wavelengths L1,L2]\n"
           "                [--wavelength L|--energy KEV] [--kalpha1]\n"
           "                [--peaks FILE] [--xy FILE] [--png FILE] [--wav FILE]\n"
           "                [--lines FILE] [--report FILE]\n"
           "                [--coherent [--dispersion] [--no-thermal] [--two-theta-max D]]\n"
           "                [--pattern FILE [--range A:B:S] [--noise N]] [profile options]\n"
           "                [--figure FILE [--axis 2theta|d|q] [--figure-size WxH[px|mm]]]\n"
           "                [--graphics MODE] [--explain] [-h|--help] [--version]\n"
           "       xrdtrace --measured FILE [--bank N] --cif FILE [--cif FILE ...] [--rank]\n"
           "                [--background N] [--overall-b] [--roughness]\n"
           "                [--fit-report FILE.json] [--fit-xy FILE] [--figure FILE]\n"
           "                [--dispersion] [--no-thermal] [radiation and profile options]\n"
           "       xrdtrace --batch LIST --out DIR [--hdf5 FILE] [--shard K/N] [options]\n";
}

// Gives the synopsis and then every option with its units, limits and defaults. The numbers are
// plain text tied to nothing in the code: the limits of 1 to 30 for the background terms, for
// instance, are enforced in measured_setup.cpp, and changing them there leaves this text behind.
const char* usage_text()
{
    // --background appears twice below because it means two things: a flat level for a drawn
    // pattern, and a number of Chebyshev terms with --measured. Some figures to check the text by:
    // --energy 8.048 gives 12.39842 / 8.048 = 1.5406 angstroms; the default range 5:150:0.01 makes
    // 14,501 points, far under the limit of 10,000,000; and a PNG 160 mm wide at 300 pixels per
    // inch is about 1890 pixels wide.
    return "usage: xrdtrace [--cif FILE [--block NAME]] [--target NAME|--wavelengths L1,L2]\n"
           "                [--wavelength L|--energy KEV] [--kalpha1]\n"
           "                [--peaks FILE] [--xy FILE] [--png FILE] [--wav FILE]\n"
           "                [--lines FILE] [--report FILE]\n"
           "                [--coherent [--dispersion] [--no-thermal] [--two-theta-max D]]\n"
           "                [--pattern FILE [--range A:B:S] [--noise N]] [profile options]\n"
           "                [--figure FILE [--axis 2theta|d|q] [--figure-size WxH[px|mm]]]\n"
           "                [--graphics MODE] [--explain] [-h|--help] [--version]\n"
           "       xrdtrace --measured FILE [--bank N] --cif FILE [--cif FILE ...] [--rank]\n"
           "                [--background N] [--overall-b] [--roughness]\n"
           "                [--fit-report FILE.json] [--fit-xy FILE] [--figure FILE]\n"
           "                [--dispersion] [--no-thermal] [radiation and profile options]\n"
           "       xrdtrace --batch LIST --out DIR [--hdf5 FILE] [--shard K/N] [options]\n"
           "\n"
           "Simulates an X-ray powder diffraction pattern: choose the tube target, enter\n"
           "the unit cell and the atoms in it; the peak list goes to the report file\n"
           "trace.dat in the current directory (the screen's 'TRACE.DAT').\n"
           "\n"
           "Typing a cell: empty entries take the defaults in parentheses. Cubic: a\n"
           "only. Tetragonal: a and c. Orthorhombic: a, b and c. Hexagonal: 120 at\n"
           "GAMMA, then a and c (120 at ALPHA or BETA does not make it hexagonal).\n"
           "Monoclinic: the oblique angle at GAMMA (the prompt for the angle between a\n"
           "and c), ALPHA and BETA left at 90, and three different lengths. Triclinic:\n"
           "all three angles and three lengths. An a of 0 (or empty) ends the program.\n"
           "\n"
           "When standard input and output are not both terminals, the program runs\n"
           "scripted: every byte of standard input is one key press (a line end is\n"
           "Enter) and standard output receives a plain transcript of the console.\n"
           "In a terminal, Ctrl-Z suspends the program and fg brings its screen back;\n"
           "the Left and Right arrows step through the peaks like < and >.\n"
           "\n"
           "options:\n"
           "  --cif FILE    read the crystal from a CIF file: its cell and every atom of\n"
           "                the unit cell are entered at the dialogue as if typed\n"
           "  --target NAME answer the target menu: copper, chromium, iron, cobalt,\n"
           "                molybdenum, tungsten, or Cu, Cr, Fe, Co, Mo, W (any case);\n"
           "                also silver (Ag), gallium (Ga) and indium (In), answered\n"
           "                with their K-alpha-1 and K-alpha-2 wavelengths\n"
           "  --wavelengths L1,L2\n"
           "                answer the target menu with two wavelengths in angstroms\n"
           "  --wavelength L\n"
           "                answer the target menu with one wavelength in angstroms\n"
           "                (a monochromatic source: no second line in the profile)\n"
           "  --energy KEV  the same as a photon energy in keV (lambda = 12.39842 / E)\n"
           "  --kalpha1     the profile draws the K-alpha-1 line alone\n"
           "  --peaks FILE  also write the ordered peak list in full precision to FILE,\n"
           "                as CSV\n"
           "  --xy FILE     also write the smoothed simulated trace to FILE as two\n"
           "                columns, 2theta in degrees and intensity\n"
           "  --png FILE    also write the plot as the peak browser leaves it as a PNG\n"
           "                picture (640 x 400, or 640 x 480 in the high-resolution mode)\n"
           "  --wav FILE    also write the closing tune as a WAV file (16-bit mono PCM,\n"
           "                44,100 samples per second)\n"
           "  --lines FILE  also write every intensity explained, as CSV: one row per\n"
           "                family of reflections of each line (2theta in degrees, h k l,\n"
           "                d in angstroms, multiplicity, |F|^2, Lorentz-polarisation and\n"
           "                displacement factors, intensity, share of the line), under\n"
           "                comment lines that give the run's conventions\n"
           "  --explain     print the conventions of the run the other options describe\n"
           "                (form factors, f' and f'', displacements, LP, K-alpha-2, how\n"
           "                lines are grouped) to standard output and exit, running nothing\n"
           "  --coherent    the coherent model: one structure factor over every atom with\n"
           "                the scattering curves of neutral atoms, spacings from the\n"
           "                cell's metric, every reflection of any sign, powder lines of\n"
           "                one spacing with their multiplicities, no cap on their number;\n"
           "                typed cells of up to 100 elements and 1024 atoms, CIF cells of\n"
           "                up to 32767 atoms with occupancies and displacements (a large\n"
           "                cell by FFT, its grids within 4 GiB). Use it for compounds:\n"
           "                the default model sums each element apart, so for NaCl it\n"
           "                gives (111) 100 and (200) 50, the coherent model\n"
           "                (200) 100, (111) 8. Typed electron counts are taken as\n"
           "                neutral atoms of that atomic number: type the atomic number\n"
           "                (11 for Na+, 17 for Cl-), not the screen's hint (Na+=10).\n"
           "                In the peak browser, i shows the families and factors of the\n"
           "                line shown\n"
           "  --dispersion  with --coherent or --measured: add the anomalous terms\n"
           "                f' + i f'' at the primary wavelength\n"
           "  --no-thermal  with --coherent or --measured: leave out the displacement\n"
           "                factors of a CIF\n"
           "  --block NAME  with --cif: read the data block NAME (default: the first\n"
           "                block with atom sites)\n"
           "  --two-theta-max DEG\n"
           "                with --coherent: compute and report the lines up to this\n"
           "                2theta (degrees, above 0 and up to 180; the plot still spans\n"
           "                0-180)\n"
           "  --pattern FILE\n"
           "                also write the pattern drawn with the instrument profile as\n"
           "                two columns, 2theta (degrees) and intensity on the scale of\n"
           "                the peak list's intensity_1, after a header line naming\n"
           "                the settings; a peak's area (intensity x degrees) is its\n"
           "                intensity_1\n"
           "  --range START:END:STEP\n"
           "                the 2theta grid of --pattern in degrees (default 5:150:0.01;\n"
           "                0 <= START < END <= 180, at most 10,000,000 points)\n"
           "  --noise SEED  add counting noise (normal, variance the intensity) drawn\n"
           "                from SEED (a whole number) to the --pattern values\n"
           "Profile options, for --pattern and the coherent model's trace (defaults: a\n"
           "laboratory Bragg-Brentano diffractometer with a Cu tube; see README):\n"
           "  --profile U,V,W,X,Y\n"
           "                Gaussian FWHM^2 = U tan^2 + V tan + W (degrees^2) and\n"
           "                Lorentzian FWHM = X / cos + Y tan (degrees) of theta;\n"
           "                default 0.00111,-0.00111,0.00277,0,0.0325\n"
           "  --size NM     crystallite size in nm (Scherrer, K 0.9), above 0\n"
           "  --strain E    microstrain as a fraction (Lorentzian FWHM 4 E tan theta)\n"
           "  --axial S/L,H/L\n"
           "                axial divergence (Finger-Cox-Jephcoat): sample and\n"
           "                detector half heights over the radius, each 0 to 0.5\n"
           "  --zero DEG    zero shift in degrees of 2theta, -5 to 5\n"
           "  --displacement MM\n"
           "                specimen displacement in mm (shift -2 s cos theta / R)\n"
           "  --radius MM   goniometer radius in mm (default 240)\n"
           "  --monochromator DEG\n"
           "                2theta of a monochromator crystal in degrees (its\n"
           "                polarisation; default none)\n"
           "  --background LEVEL\n"
           "                a flat background on the intensity scale (default 0)\n"
           "  --ka2-ratio R K-alpha-2 over K-alpha-1 intensity, 0 to 1 (default 0.5)\n"
           "Fitting a measured pattern (no dialogue: the --cif structures are computed\n"
           "by the coherent model and fitted; the summary goes to standard error):\n"
           "  --measured FILE\n"
           "                the measured pattern: columns (2theta, counts, optional esd),\n"
           "                GSAS raw, PANalytical .xrdml or Rigaku .ras, told by content;\n"
           "                --cif may then be given once for each phase. The radiation is\n"
           "                the run's (--target, --wavelengths, --wavelength, --energy),\n"
           "                else the file's own, else copper; the profile options are the\n"
           "                fit's start\n"
           "  --bank N      the N-th bank (GSAS) or scan (XRDML, RAS), from 1\n"
           "  --background N\n"
           "                with --measured: Chebyshev background terms, 1 to 30 (default 6)\n"
           "  --overall-b   also refine one overall displacement factor B per phase (A^2)\n"
           "  --roughness   also refine a surface-roughness correction on every phase,\n"
           "                SR = [p + (1-p) exp(-q/sin theta)] / [p + (1-p) exp(-q)]\n"
           "                (Suortti 1972, J. Appl. Cryst. 5, 325), p and q unitless\n"
           "  --refine-size also refine crystallite size and microstrain (the profile's\n"
           "                X and Y then stay as given)\n"
           "  --refine-ka2  also refine the K-alpha-2 over K-alpha-1 intensity ratio\n"
           "  --rank        also fit each --cif alone and list them by Rwp, best first\n"
           "  --fit-report FILE.json\n"
           "                write the agreement (Rwp, Rp, Rexp, GoF as fractions), the\n"
           "                refined zero (degrees), displacement (mm), profile and each\n"
           "                phase's scale, weight fraction and cell with esds as JSON\n"
           "  --fit-xy FILE write 2theta, observed, calculated, difference and background\n"
           "                columns\n"
           "  (--figure then draws the observed points, the calculated curve, the\n"
           "  difference and each phase's ticks)\n"
           "  --figure FILE also draw the pattern as a figure for a report, FILE.png, .svg\n"
           "                or .pdf: axes with ticks, the intensity (strongest 100), a title\n"
           "                with the radiation, a tick under every line and the indices of\n"
           "                the ten strongest; the lines drawn with the instrument profile\n"
           "                (profile options) over the grid of --range\n"
           "                (with --coherent, f in the peak browser shows the figure on a\n"
           "                terminal that shows images, and f again the plot)\n"
           "  --axis AXIS   the figure's horizontal axis: 2theta (degrees, the default),\n"
           "                d (angstroms) or q (4 pi sin(theta) / lambda, inverse angstroms)\n"
           "  --figure-size WxH[px|mm]\n"
           "                the figure's size in pixels or millimetres (default 1600x1000\n"
           "                pixels for PNG, 160x100mm for SVG and PDF; millimetres are 300\n"
           "                pixels per inch in a PNG, a pixel is 1/96 inch in SVG and PDF)\n"
           "  --graphics MODE\n"
           "                how a terminal shows the plot: auto (the default: the exact\n"
           "                picture where the terminal shows sixel or kitty images,\n"
           "                else braille), sixel, kitty, braille or ascii\n"
           "  --report FILE write the report to FILE in place of trace.dat\n"
           "  --batch LIST  compute the pattern of every CIF file of LIST (a file of paths,\n"
           "                one a line, - for standard input, or a folder of *.cif) with\n"
           "                the coherent model, without the dialogue, on every usable core\n"
           "  --out DIR     with --batch: the folder of the peak lists and index.csv\n"
           "  --hdf5 FILE   with --batch: also every pattern on one 2theta grid (5 to 150\n"
           "                degrees in steps of 0.01) in one HDF5 file\n"
           "  --shard K/N   with --batch: only every N-th file from the K-th (K from 1 to N)\n"
           "  -h, --help    show this text and exit\n"
           "  --version     show the version and exit\n"
           "\n"
           "A file named by an option is checked before the first prompt and written\n"
           "once its content is known; a run that ends before then leaves none.\n"
           "\n"
           "A whole run without typing, from the checkout:\n"
           "  build/xrdtrace --cif tests/data/cif/silicon.cif --target Cu \\\n"
           "      --peaks si.csv < /dev/null\n";
}

// Works in two phases. The loop stores what was typed and returns at the first argument it cannot
// take, so later arguments are then not read. The checks after it need the complete set of
// options, because the order on the command line must not matter: --dispersion may come before the
// --coherent it depends on.
ParsedOptions parse_options(int argc, const char* const* argv)
{
    // Returned on every path. After a refusal its options hold only what had been read up to then.
    ParsedOptions r;
    // Starts at 1 because argv[0] is the program's name. The body also moves i forward when an
    // option takes the next argument as its value.
    for (int i = 1; i < argc; ++i) {
        // A view into argv, which outlives this function; nothing is copied until a value is
        // stored.
        const std::string_view arg = argv[i];
        // Only marks the request and goes on, so the arguments after it are still read and a
        // mistake among them still sets the error. Whoever calls this decides which of the two
        // comes first.
        if (arg == "--help" || arg == "-h") {
            r.options.help = true;
            continue;
        }
        if (arg == "--version") {
            r.options.version = true;
            continue;
        }
        // Shared by both table searches; still false after them, it means that no row matched.
        bool known = false;
        // Switches are matched by the whole argument only. The loop runs on after a match, which
        // changes nothing because the names in the table are distinct.
        for (const FlagOption& o : kFlagOptions)
            if (arg == o.name) {
                // The row's pointer to member picks the field of this Options object. Giving a
                // switch twice has the same effect as giving it once.
                r.options.*o.flag = true;
                known = true;
            }
        // This continue moves on to the next argument; inside the loop above it would only have
        // moved on to the next row.
        if (known)
            continue;
        for (const ValueOption& o : kValueOptions) {
            const std::string_view name = o.name;
            // The form with a space: the value is the following argument.
            if (arg == name) {
                // Without this test an option at the very end, such as a final '--peaks', would
                // read past the arguments.
                if (i + 1 >= argc) {
                    r.error = "option " + std::string(name) + " needs a value";
                    return r;
                }
                // The next argument is taken whatever it looks like: '--peaks --coherent' writes
                // to a file named '--coherent' and leaves the coherent model off. The increment
                // keeps the value from being read again as an option.
                r.options.*o.value = argv[++i];
                known = true;
            } else if (arg.size() > name.size() && arg.substr(0, name.size()) == name && arg[name.size()] == '=') {
                // The form with '='. For '--bank=2' the name has 6 characters, the character at
                // index 6 is '=', and the value starts at index 7. Only the first '=' divides, so
                // a value may contain more of them. The size comparison in the condition comes
                // first so that the index after the name exists.
                r.options.*o.value = std::string(arg.substr(name.size() + 1));
                known = true;
            }
            // Handles both forms together, once the value is stored.
            if (known) {
                // An empty value is refused because an empty text means 'not given' in the checks
                // that follow and in the code that reads these options. Without this, '--xy='
                // would be dropped without a word.
                if ((r.options.*o.value).empty()) {
                    r.error = "option " + std::string(name) + " needs a value";
                    return r;
                }
                // Comparing the pointers to member recognises the --cif row without comparing its
                // name again.
                if (o.value == &Options::cif_path) {
                    // --cif is the one option that collects its values; for the others a repeated
                    // option replaces the earlier value.
                    r.options.cif_paths.push_back(r.options.cif_path);
                    // Storing the value has just overwritten cif_path with the newest file, so the
                    // first is put back. After '--cif a.cif --cif b.cif' the list holds both and
                    // cif_path is a.cif, which keeps code that reads a single structure on the
                    // first one.
                    r.options.cif_path = r.options.cif_paths.front();
                }
                // Leaves the search through the table, not the loop over the arguments.
                break;
            }
        }
        // Arguments without dashes end here too, as the program takes no bare file names:
        // 'silicon.cif' without --cif before it is called an unknown option.
        if (!known) {
            r.error = "unknown option '" + std::string(arg) + "'";
            return r;
        }
    }
    // A batch is computed by the coherent model.
    if (!r.options.batch.empty())
        r.options.coherent = true;
    // The parsed mode is used only to test the text and is then dropped. The checks form one
    // chain, so a single refusal is reported and the order matters. The batch has already switched
    // on the coherent model above, so --dispersion passes with --batch alone. The branch for
    // --out, --hdf5 and --shard follows the one for --batch and thus sees only runs without a
    // batch. Where one message serves several options, the nested choices name the first one
    // given: --fit-xy with --rank is refused as --fit-xy.
    GraphicsChoice graphics{};
    if (!parse_graphics_choice(r.options.graphics, graphics))
        r.error = "option --graphics takes auto, sixel, kitty, braille or ascii, not '" + r.options.graphics + "'";
    else if (!r.options.target.empty() && !r.options.wavelengths.empty())
        r.error = "options --target and --wavelengths both answer the target menu: give one";
    // A fit against a measured pattern computes its structures by the
    // coherent model: the model's options belong to it as well.
    else if ((r.options.dispersion || r.options.no_thermal) && !r.options.coherent && r.options.measured_path.empty())
        r.error = std::string("option ") + (r.options.dispersion ? "--dispersion" : "--no-thermal") +
                  " belongs to the coherent model: add --coherent (or --measured FILE)";
    else if (!r.options.batch.empty())
        r.error = batch_option_error(r.options);
    else if (!r.options.out_dir.empty() || !r.options.hdf5_path.empty() || !r.options.shard.empty())
        r.error = std::string("option ") +
                  (!r.options.out_dir.empty() ? "--out" : !r.options.hdf5_path.empty() ? "--hdf5" : "--shard") +
                  " belongs to a batch: add --batch LIST";
    else if (r.options.cif_paths.size() > 1 && r.options.measured_path.empty())
        r.error = "option --cif is given " + std::to_string(r.options.cif_paths.size()) +
                  " times: several structures are fitted together only against --measured FILE";
    else if (r.options.measured_path.empty() && (!r.options.bank.empty() || !r.options.fit_report_path.empty() ||
                                                 !r.options.fit_xy_path.empty() || r.options.rank || r.options.overall_b ||
                                                 r.options.roughness || r.options.refine_size || r.options.refine_ka2))
        r.error = std::string("option ") +
                  (!r.options.bank.empty()             ? "--bank"
                   : !r.options.fit_report_path.empty() ? "--fit-report"
                   : !r.options.fit_xy_path.empty()     ? "--fit-xy"
                   : r.options.rank                     ? "--rank"
                   : r.options.overall_b                ? "--overall-b"
                   : r.options.roughness                ? "--roughness"
                   : r.options.refine_size              ? "--refine-size"
                                                        : "--refine-ka2") +
                  " belongs to the fit of a measured pattern: add --measured FILE";
    else if (!r.options.block.empty() && r.options.cif_path.empty())
        r.error = "option --block picks a data block of a CIF file: add --cif FILE";
    else if (int(!r.options.target.empty()) + int(!r.options.wavelengths.empty()) +
                 int(!r.options.wavelength.empty()) + int(!r.options.energy.empty()) > 1)
        r.error = "options --target, --wavelengths, --wavelength and --energy all answer the target menu: give one";
    else
        r.error = check_figure_options(r.options);
    // An empty error means the options were accepted. The figure checks supply it only when no
    // earlier branch applied. The branch before them counts the ways of naming the radiation:
    // --target Cu with --energy 8 makes 1 + 0 + 0 + 1 = 2, more than the one allowed, while none
    // at all is accepted.
    return r;
}
