/*
 * Turns the options of a run with --measured into a filled MeasuredSetup, or into one line of
 * refusal. prepare_measured_fit works in stages that build on one another: the option texts, the
 * measured file, the radiation, the structures, their size and last the output files. Failures
 * travel as text, an empty string meaning success, and the first one ends the work. Because the
 * outputs come last, a refusal at an earlier stage has no prepared file to give up.
 */
#include "driver/measured_setup.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "driver/pattern_options.h"
#include "driver/run_context.h"
#include "input/cif_structure.h"
#include "input/radiation_source.h"
#include "input/target_option.h"
#include "model/coherent_capacity.h"
#include "model/coherent_engine_reach.h"

namespace {

// The options that belong to the dialogue's run, not to a fit.
std::string dialogue_only_option(const Options& o)
{
    // The first row that was given is the one named: with both --xy and --png the refusal names
    // --xy. --two-theta-max is refused because a fit takes its range from the last measured point.
    const std::pair<const char*, bool> options[] = {
        {"--peaks", !o.peaks_path.empty()}, {"--xy", !o.xy_path.empty()},   {"--png", !o.png_path.empty()},
        {"--wav", !o.wav_path.empty()},     {"--pattern", !o.pattern_path.empty()},
        {"--range", !o.range.empty()},      {"--noise", !o.noise.empty()},
        {"--two-theta-max", !o.two_theta_max.empty()},
    };
    for (const auto& [name, given] : options)
        if (given)
            return std::string("option ") + name + " belongs to a run of the dialogue, not to --measured FILE";
    if (o.cif_paths.empty())
        return "option --measured needs the structure to fit: add --cif FILE (once for each phase)";
    if (!o.block.empty() && o.cif_paths.size() > 1)
        return "option --block picks a data block of one CIF file, not of " + std::to_string(o.cif_paths.size());
    return {};
}

// A whole number from low to high, or a refusal naming the option.
std::string whole_number(const std::string& text, const char* option, int low, int high, const char* what, int& value)
{
    char* end = nullptr;
    // On overflow strtol returns the limit of long, which the range test below refuses, so errno
    // need not be read.
    const long v = std::strtol(text.c_str(), &end, 10);
    // The whole text must be the number: '12x' stops at 'x' and is refused, as is a text without
    // digits. On a refusal value keeps what it held, so a default survives.
    if (text.empty() || end == text.c_str() || *end != '\0' || v < low || v > high)
        return std::string("option ") + option + " needs " + what + ", not '" + text + "'";
    value = static_cast<int>(v);
    return {};
}

// The run's radiation from the target menu's answers: the listed target, or
// the typed pair of choice 7.
void radiation_of_answers(const std::vector<std::string>& lines, MeasuredSetup& setup)
{
    // The answers must hold at least one line, which the caller checks; front() on an empty list
    // is undefined.
    const int choice = std::atoi(lines.front().c_str());
    setup.target_choice = static_cast<int16_t>(choice);
    if (choice == 7 && lines.size() >= 3) {
        setup.wavelength_1 = std::strtod(lines[1].c_str(), nullptr);
        setup.wavelength_2 = std::strtod(lines[2].c_str(), nullptr);
        return;
    }
    const RadiationSource r = target_radiation(static_cast<int16_t>(choice));
    setup.wavelength_1 = r.primary, setup.wavelength_2 = r.secondary;
}

// The run's radiation if it names one, else the file's, else copper; a
// clash between the run's and the file's is said.
void choose_radiation(const std::vector<std::string>& answers, const Options& o, MeasuredSetup& setup)
{
    const MeasuredPattern& m = setup.measured;
    if (!answers.empty()) {
        radiation_of_answers(answers, setup);
        // Only the primary wavelengths are compared, in angstroms. 1.54056 against 1.54060 differs
        // by 0.00004 and passes without a note; 1.5406 against 1.5418 differs by 0.0012 and is
        // noted.
        if (m.wavelength_1 > 0 && std::abs(m.wavelength_1 - setup.wavelength_1) > 1e-4) {
            char line[200];
            std::snprintf(line, sizeof line, "%s gives lambda1 %.5f A, the run %.5f A: the run's is used",
                          m.source.c_str(), m.wavelength_1, setup.wavelength_1);
            setup.notes.push_back(line);
        }
        return;
    }
    if (m.wavelength_1 > 0) {
        // The file's wavelengths are recorded as choice 7, the typed pair, since they need not
        // belong to any listed target.
        setup.target_choice = 7;
        setup.wavelength_1 = m.wavelength_1;
        // A file with one wavelength gets it twice and a ratio of 0 below, so no second line is
        // drawn from it. With two different wavelengths the file's ratio counts only if
        // --ka2-ratio was not given.
        setup.wavelength_2 = m.wavelength_2 > 0 ? m.wavelength_2 : m.wavelength_1;
        if (m.wavelength_2 <= 0 || m.wavelength_2 == m.wavelength_1)
            setup.profile.ka2_ratio = 0;
        else if (m.ka2_ratio > 0 && o.ka2_ratio.empty())
            setup.profile.ka2_ratio = m.ka2_ratio;
        setup.notes.push_back("the radiation is " + m.source + "'s own");
        return;
    }
    setup.target_choice = 1;
    const RadiationSource cu = target_radiation(1);
    setup.wavelength_1 = cu.primary, setup.wavelength_2 = cu.secondary;
    setup.notes.push_back("no radiation named (--target, --wavelengths, --wavelength) and none in " + m.source +
                          ": copper K-alpha taken");
}

// Loads the files in the order of the command line and stops at the first that fails.
// setup.thermal must be set before the call, as each request copies it.
std::string read_structures(const Options& o, MeasuredSetup& setup)
{
    for (const std::string& path : o.cif_paths) {
        CifRequest request;
        request.block = o.block;
        request.coherent = true;
        request.thermal = setup.thermal;
        request.capacity = coherent_cif_capacity();
        // Progress lines go to standard error at once; the notes are only collected in setup.
        request.waiting = [](const std::string& line) { std::fprintf(stderr, "xrdtrace: %s\n", line.c_str()); };
        const CifLoad cif = load_cif_structure(path, request);
        if (!cif.ok)
            return cif.error;
        for (const std::string& note : cif.notes)
            setup.notes.push_back(note);
        // The braces fill MeasuredStructure by position: file, block, name, crystal. Reordering
        // its members would mix up the three texts without a compile error.
        setup.structures.push_back({path, cif.structure.block, cif.structure.name, cif.crystal});
    }
    return {};
}

// A structure with more reflections or work over the measured range than
// the coherent model computes is refused before any output is prepared,
// as a --coherent run refuses it; the range is the measurement's, so the
// refusal's advice to lower --two-theta-max is left out.
std::string refuse_oversized_structures(const MeasuredSetup& setup)
{
    for (const MeasuredStructure& st : setup.structures) {
        // Needs the wavelength and the measured points, so it can run only after choose_radiation.
        // The dispersion switch is passed inverted.
        std::string r = coherent_size_refusal(st.crystal, static_cast<float>(setup.wavelength_1),
                                              fit_two_theta_max(setup.measured), !setup.dispersion, setup.thermal);
        if (r.empty())
            continue;
        // Cuts from this phrase to the end of the text. The match is on the exact wording of the
        // refusal, so rewording it there would let the advice through.
        if (const size_t advice = r.find("; they reach"); advice != std::string::npos)
            r.erase(advice);
        // rfind with position 0 tests for a prefix only; 12 is the length of '--coherent: ' with
        // its space.
        if (r.rfind("--coherent: ", 0) == 0)
            r.erase(0, 12);
        return st.file + ": over the measured range, " + r;
    }
    return {};
}

// Works in two passes: every name is checked before the first file is prepared. If a later file
// fails in the second pass, the earlier ones stay prepared and the caller must discard them.
std::string prepare_outputs(const Options& o, MeasuredSetup& setup)
{
    // The rows hold references, so preparing a row's file changes setup itself.
    const struct {
        const char* option;
        const std::string& path;
        OutputFile& file;
    } outputs[] = {
        {"--fit-report", o.fit_report_path, setup.report},
        {"--fit-xy", o.fit_xy_path, setup.xy},
        {"--figure", o.figure_path, setup.figure},
    };
    for (const auto& a : outputs) {
        if (a.path.empty())
            continue;
        // An output never overwrites an input.
        if (same_file(a.path, o.measured_path))
            return std::string("option ") + a.option + " names the measured file " + o.measured_path;
        for (const std::string& cif : o.cif_paths)
            if (same_file(a.path, cif))
                return std::string("option ") + a.option + " names the CIF file " + cif;
        // Comparing addresses within the one array takes each pair once and never a row with
        // itself: report with xy, report with figure, xy with figure.
        for (const auto& b : outputs)
            if (&a < &b && !b.path.empty() && same_file(a.path, b.path))
                return std::string("options ") + a.option + " and " + b.option + " name the same file " + a.path;
    }
    for (const auto& o2 : outputs) {
        if (o2.path.empty())
            continue;
        if (std::string failure = output_file_prepare(o2.file, o2.option, o2.path); !failure.empty())
            return failure;
    }
    return {};
}

}  // namespace

std::string prepare_measured_fit(const Options& o, MeasuredSetup& setup)
{
    std::string e = dialogue_only_option(o);
    // 0 stands for no --bank; the accepted range starts at 1, so it cannot be typed.
    int bank = 0;
    if (e.empty() && !o.bank.empty())
        e = whole_number(o.bank, "--bank", 1, 999, "a bank or scan number from 1", bank);
    // With --measured this option counts background terms and must be a whole number.
    if (e.empty() && !o.background.empty())
        e = whole_number(o.background, "--background", 1, 30, "a number of Chebyshev terms from 1 to 30",
                         setup.fit.background_terms);
    RunContext context;
    if (e.empty())
        e = apply_pattern_options(o, context);
    // These answers stand unless --target or --wavelengths replaces them below. If the list stays
    // empty, choose_radiation turns to the file.
    std::vector<std::string> answers = context.answers.target;
    if (e.empty() && (!o.target.empty() || !o.wavelengths.empty())) {
        const OptionAnswer a = o.target.empty() ? parse_wavelengths_option(o.wavelengths) : parse_target_option(o.target);
        if (!a.ok)
            e = a.error;
        answers = a.lines;
    }
    if (!e.empty())
        return e;
    // Must come before choose_radiation, which may change ka2_ratio in this copy; assigned later,
    // it would undo that.
    setup.profile = context.pattern.profile;
    setup.rank = o.rank;
    setup.thermal = !o.no_thermal;
    setup.dispersion = o.dispersion;
    setup.fit.refine_overall_b = o.overall_b;
    setup.fit.refine_roughness = o.roughness;
    setup.fit.refine_size_strain = o.refine_size;
    setup.fit.refine_ka2_ratio = o.refine_ka2;
    // The measurement first: a file that cannot be read ends the run here.
    MeasuredLoad load = read_measured_pattern(o.measured_path, bank);
    if (!load.pattern)
        return load.error;
    setup.measured = std::move(*load.pattern);
    for (const std::string& note : setup.measured.notes)
        setup.notes.push_back(note);
    choose_radiation(answers, o, setup);
    if (e = read_structures(o, setup); !e.empty())
        return e;
    if (e = refuse_oversized_structures(setup); !e.empty())
        return e;
    if (e = prepare_outputs(o, setup); !e.empty())
        discard_measured_outputs(setup);
    return e;
}

// A pattern ending at 120 degrees gives 123, one ending at 178.5 gives 180. The points must not be
// empty, and the last is taken as the highest.
double fit_two_theta_max(const MeasuredPattern& measured)
{
    return std::min(180.0, measured.two_theta.back() + 3.0);
}

// Goes over all three files, whether or not their options were given.
void discard_measured_outputs(MeasuredSetup& setup)
{
    for (OutputFile* f : {&setup.report, &setup.xy, &setup.figure})
        output_file_discard(*f);
}
