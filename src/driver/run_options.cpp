#include "driver/run_options.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <cstdlib>

#include "driver/pattern_options.h"
#include "input/cif_answers.h"
#include "input/cif_structure.h"
#include "input/target_option.h"
#include "model/coherent_capacity.h"
#include "platform/messages.h"
#include "report/report_file.h"
#include "state/output_writing.h"

bool coherent_families_wanted(const Options& options)
{
    // The browser's i key reads them in every run that browses.
    return !options.explain || !options.lines_path.empty();
}

std::string apply_options(RunState& s, const Options& options, RunContext& context)
{
    if (std::string e = apply_pattern_options(options, context); !e.empty())
        return e;
    context.figure = figure_request(options);
    CoherentRun& coherent = context.coherent_run;
    if (options.coherent) {
        context.coherent = true;
        context.capacity = options.cif_path.empty() ? coherent_capacity() : coherent_cif_capacity();
        coherent.settings.dispersion = options.dispersion;
        coherent.settings.thermal = !options.no_thermal;
        // Each line's families (about 40 bytes per reflection of a big cell
        // of low symmetry) are read by --lines and by the peak browser's i
        // key, which every run that draws a plot offers (for a pattern of
        // limited size: driver/coherent_run.h).
        coherent.settings.families = coherent_families_wanted(options);
        coherent.families_required = !options.lines_path.empty();
        // For measuring the engines against each other, not for use: the
        // environment may force one (XRDTRACE_COHERENT_ENGINE=direct or fft).
        if (const char* engine = std::getenv("XRDTRACE_COHERENT_ENGINE")) {
            if (std::strcmp(engine, "direct") == 0)
                coherent.settings.engine = CoherentEngine::direct_sum;
            else if (std::strcmp(engine, "fft") == 0)
                coherent.settings.engine = CoherentEngine::fft;
        }
    }
    if (!options.two_theta_max.empty()) {
        if (!options.coherent)
            return "option --two-theta-max is for the coherent model: give --coherent too";
        char* end = nullptr;
        const double v = std::strtod(options.two_theta_max.c_str(), &end);
        if (end == options.two_theta_max.c_str() || *end != '\0' || !(v > 0 && v <= 180))
            return "option --two-theta-max needs an angle above 0 and up to 180 degrees, not '" +
                   options.two_theta_max + "'";
        coherent.settings.two_theta_max = v;
    }
    if (!options.report_path.empty())
        context.report_path = options.report_path;
    // Output files are checked before the first prompt: their names first,
    // before a CIF file is read; each is prepared once the file is.
    const struct {
        const char* option;
        const std::string& path;
        OutputFile& file;
    } outputs[] = {
        {"--peaks", options.peaks_path, context.outputs.peaks_csv},
        {"--wav", options.wav_path, context.outputs.tune_wav},
        {"--xy", options.xy_path, context.outputs.trace_xy},
        {"--png", options.png_path, context.outputs.plot_png},
        {"--pattern", options.pattern_path, context.outputs.pattern_file},
        {"--figure", options.figure_path, context.outputs.figure_file},
        {"--lines", options.lines_path, context.outputs.lines_csv},
    };
    // Two options writing one file would leave only the one written last,
    // and the report is this run's own: the names are compared as files,
    // however they are spelt.
    for (const auto& a : outputs) {
        if (a.path.empty())
            continue;
        if (same_file(a.path, context.report_path))
            return std::string("option ") + a.option + " names the report file " + context.report_path;
        for (const auto& b : outputs)
            if (&a < &b && !b.path.empty() && same_file(a.path, b.path))
                return std::string("options ") + a.option + " and " + b.option + " name the same file " + a.path;
    }
    // Answers from the command line, checked before anything starts.
    if (!options.target.empty() || !options.wavelengths.empty()) {
        const OptionAnswer target = options.target.empty() ? parse_wavelengths_option(options.wavelengths)
                                                           : parse_target_option(options.target);
        if (!target.ok)
            return target.error;
        context.answers.target = target.lines;
    }
    if (!options.cif_path.empty()) {
        CifRequest request;
        request.block = options.block;
        request.coherent = options.coherent;
        request.thermal = !options.no_thermal;
        request.capacity = context.capacity;
        request.waiting = [](const std::string& line) { std::fprintf(stderr, "xrdtrace: %s\n", line.c_str()); };
        const CifLoad cif = load_cif_structure(options.cif_path, request);
        if (!cif.ok)
            return cif.error;
        if (options.coherent) {
            coherent.from_file = true;
            coherent.file_crystal = cif.crystal;
        }
        // A file that names neither the structure nor its formula is named
        // by the file itself.
        context.structure_name = cif.structure.name;
        if (context.structure_name.empty()) {
            const size_t slash = options.cif_path.find_last_of('/');
            context.structure_name = slash == std::string::npos ? options.cif_path : options.cif_path.substr(slash + 1);
        }
        context.answers.cell = cell_answer_lines(cif.structure);
        context.answers.composition = composition_answer_lines(cif.structure);
        // Said before the dialogue starts: how the file's cell was entered.
        std::string notes = "xrdtrace: " + cif.structure.setting_note + "\nxrdtrace: the cell is entered as " +
                            cif.structure.crystal_system + "\n";
        if (!cif.structure.system_note.empty())
            notes += "xrdtrace: " + cif.structure.system_note + "\n";
        for (const std::string& note : cif.notes)
            notes += "xrdtrace: " + note + "\n";
        print_messages(notes);
    }

    // --explain runs nothing: no file is made or reserved.
    if (options.explain)
        return {};

    for (const auto& o : outputs) {
        if (o.path.empty())
            continue;
        const std::string failure = output_file_prepare(o.file, o.option, o.path);
        if (!failure.empty()) {
            discard_unwritten_outputs(context.outputs);
            return failure;
        }
    }
    // Last: two runs in one folder would mix their reports.
    if (!reserve_report(s.console, context.report_path)) {
        discard_unwritten_outputs(context.outputs);
        return "another run is writing " + context.report_path + " in this folder";
    }
    // A report named by --report must be one the run can write.
    if (!options.report_path.empty() && !report_reserved(s.console)) {
        const int err = errno;
        discard_unwritten_outputs(context.outputs);
        return "option --report cannot create " + context.report_path + ": " + std::strerror(err);
    }
    return {};
}
