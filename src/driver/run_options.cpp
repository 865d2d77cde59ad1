#include "driver/run_options.h"

#include <cstdio>

#include "input/cif_answers.h"
#include "input/cif_structure.h"
#include "input/target_option.h"
#include "model/coherent.h"
#include "state/output_writing.h"

std::string apply_options(RunState& s, const Options& options)
{
    CoherentRun unused;
    return apply_options(s, options, unused);
}

std::string apply_options(RunState& s, const Options& options, CoherentRun& coherent)
{
    if (options.coherent) {
        s.coherent = true;
        s.capacity = options.cif_path.empty() ? coherent_capacity() : coherent_cif_capacity();
        coherent.settings.dispersion = options.dispersion;
        coherent.settings.thermal = !options.no_thermal;
    }
    // Answers from the command line, checked before anything starts.
    if (!options.target.empty() || !options.wavelengths.empty()) {
        const OptionAnswer target = options.target.empty() ? parse_wavelengths_option(options.wavelengths)
                                                           : parse_target_option(options.target);
        if (!target.ok)
            return target.error;
        s.target_answers = target.lines;
    }
    if (!options.cif_path.empty()) {
        CifRequest request;
        request.block = options.block;
        request.coherent = options.coherent;
        request.thermal = !options.no_thermal;
        request.capacity = s.capacity;
        request.waiting = [](const std::string& line) { std::fprintf(stderr, "xrdtrace: %s\n", line.c_str()); };
        const CifLoad cif = load_cif_structure(options.cif_path, request);
        if (!cif.ok)
            return cif.error;
        if (options.coherent) {
            coherent.from_file = true;
            coherent.file_crystal = cif.crystal;
        }
        s.cell_answers = cell_answer_lines(cif.structure);
        s.composition_answers = composition_answer_lines(cif.structure);
        // Said before the dialogue starts: how the file's cell was entered.
        std::fprintf(stderr, "xrdtrace: %s\nxrdtrace: the cell is entered as %s\n", cif.structure.setting_note.c_str(),
                     cif.structure.crystal_system.c_str());
        if (!cif.structure.system_note.empty())
            std::fprintf(stderr, "xrdtrace: %s\n", cif.structure.system_note.c_str());
        for (const std::string& note : cif.notes)
            std::fprintf(stderr, "xrdtrace: %s\n", note.c_str());
    }

    // Output files are checked before the first prompt.
    const struct {
        const char* option;
        const std::string& path;
        OutputFile& file;
    } outputs[] = {
        {"--peaks", options.peaks_path, s.peaks_csv},
        {"--wav", options.wav_path, s.tune_wav},
        {"--xy", options.xy_path, s.trace_xy},
        {"--png", options.png_path, s.plot_png},
    };
    // Two options writing one file would leave only the one written last.
    for (const auto& a : outputs)
        for (const auto& b : outputs)
            if (&a < &b && !a.path.empty() && a.path == b.path)
                return std::string("options ") + a.option + " and " + b.option + " name the same file " + a.path;
    for (const auto& o : outputs) {
        if (o.path.empty())
            continue;
        const std::string failure = output_file_prepare(o.file, o.option, o.path);
        if (!failure.empty()) {
            discard_unwritten_outputs(s);
            return failure;
        }
    }
    return {};
}
