#include "driver/program.h"

#include <cmath>
#include <cstdint>
#include <string>

#include "display/trace_display.h"
#include "driver/figure_output.h"
#include "driver/pattern_run.h"
#include "report/pattern_figure.h"
#include "console/console.h"
#include "console/palette.h"
#include "input/composition.h"
#include "input/lattice.h"
#include "input/radiation_source.h"
#include "report/report_file.h"
#include "report/report_header.h"
#include "driver/coherent_run.h"
#include "driver/lines_output.h"
#include "model/coherent_engine_reach.h"
#include "model/reflection_loop.h"
#include "model/reflection_tables.h"
#include "platform/platform.h"
#include "report/peak_csv.h"
#include "report/peak_line.h"
#include "report/peak_order.h"
#include "report/peak_table_pattern.h"
#include "state/output_writing.h"

namespace {

void show_start_up_screen(RunState& s, const std::string& report_path)
{
    clear_screen(s.console);
    set_text_screen(s.console);
    set_cursor(s.console, 1, 1);
    set_colours(s.console, colour::red, colour::black);
    open_report(s.console, report_path);
    print_item(s.console, " xrdtrace - X-ray powder diffraction trace", Ending::EndOfLine);
    print_item(s.console, " checking data sets, please wait", Ending::EndOfLine);
    timed_wait(s.console, 4);
}

// Every row of the table is visited, also once the peak table is full.
// Returns the number of rows that would have been peaks but for the full
// table.
int run_reflection_loop(RunState& s)
{
    start_reflection_loop(s);
    int left_out = 0;
    const int16_t rows = s.table.row_count;
    for (int16_t row = 1; row <= rows; ++row) {
        const int16_t n = compute_reflection(s, row);
        if (n == 0) {
            left_out += rejected_by_full_table(s) ? 1 : 0;
            continue;
        }
        build_peak_line(s, n);
        print_item(s.console, s.peaks[static_cast<size_t>(n)].line, Ending::NextZone);
        print_item(s.console, s.peaks[static_cast<size_t>(n)].intensity_1, Ending::EndOfLine);
    }
    const auto count = static_cast<size_t>(peak_number(s));
    s.peaks[count + 1].two_theta_1 = 180;
    return left_out;
}

// The peak table holds 89 peaks; the report stays as it is, standard error
// says what it left out.
std::string left_out_note(int left_out)
{
    return "xrdtrace: the peak table holds " + std::to_string(kMaxPeaks) + " peaks: " + std::to_string(left_out) +
           (left_out == 1 ? " more reflection that diffracts was" : " more reflections that diffract were") +
           " left out (the report keeps the first " + std::to_string(kMaxPeaks) +
           " in table order); --coherent computes them all\n";
}

// The answers the command line gave for the next dialogue, taken by its
// prompts as if typed.
void preset(RunState& s, const std::vector<std::string>& answers)
{
    auto& entries = s.console.platform->preset_entries;
    entries.assign(answers.begin(), answers.end());
}

// A coherent run with more reflections than it can hold ends before the
// composition is asked for, saying how far it could reach: the crystal
// computed is the file's, on the file's axes, or the dialogue's cell (and,
// once the composition is entered, its atoms: the work is weighed then).
// Without Friedel's law (dispersion) each of a pair is computed.
void refuse_oversized_coherent_run(RunState& s, RunContext& context)
{
    const CoherentRun& coherent = context.coherent_run;
    const Crystal crystal = coherent.from_file ? coherent.file_crystal : crystal_from_dialogue(s);
    const std::string refusal =
        coherent_size_refusal(crystal, s.radiation.primary, coherent.settings.two_theta_max,
                              !coherent.settings.dispersion, coherent.settings.thermal);
    if (refusal.empty())
        return;
    context.outputs.deferred_messages += "xrdtrace: " + refusal + "\n";
    throw ProgramEnd{2};
}

// The three dialogues and the report's head, the answers of the command
// line given as if typed.
void run_dialogues(RunState& s, RunContext& context)
{
    const bool coherent = context.coherent, from_file = context.coherent_run.from_file;
    preset(s, context.answers.target);
    select_radiation_source(s);
    write_report_target(s);
    // A file's crystal is known from the start: once the wavelength is.
    if (coherent && from_file)
        refuse_oversized_coherent_run(s, context);
    preset(s, context.answers.cell);
    enter_lattice_parameters(s);
    write_report_cell(s);
    classify_crystal_system(s);
    // The coherent model names a file's crystal by the file's own system.
    if (coherent && from_file && !context.coherent_run.file_crystal.crystal_system.empty())
        s.crystal_system = context.coherent_run.file_crystal.crystal_system;
    write_report_system(s);
    if (coherent && !from_file)
        refuse_oversized_coherent_run(s, context);
    load_reflection_table(s);
    preset(s, context.answers.composition);
    enter_composition(s, context.capacity);
    preset(s, {});
    write_report_composition(s);
    if (coherent && !from_file)
        refuse_oversized_coherent_run(s, context);
}

void run_sequence(RunState& s, RunContext& context)
{
    s.pi = static_cast<float>(4.0 * std::atan(1.0));
    show_start_up_screen(s, context.report_path);
    run_dialogues(s, context);
    PowderPattern pattern;
    if (context.coherent) {
        // The report so far is on disk before a computation that may be long
        // and may be ended by a signal.
        flush_report(s.console);
        pattern = run_coherent_model(s, context.coherent_run);
    } else {
        if (const int left_out = run_reflection_loop(s); left_out > 0)
            context.outputs.deferred_messages += left_out_note(left_out);
        order_peaks(s);
        pattern = pattern_of_peak_table(s);
    }
    pattern.name = context.structure_name;
    flush_report(s.console);  // the whole report is on disk before the plot
    if (output_file_wanted(context.outputs.peaks_csv))
        write_peak_csv(context.outputs, pattern);
    if (output_file_wanted(context.outputs.lines_csv))
        write_lines_output(s, context, pattern);
    // The lines drawn with the instrument profile: the --pattern file and
    // the coherent model's trace.
    write_pattern_file(context.outputs, context.pattern, pattern);
    const PatternRun& grid = context.pattern;
    const PatternDrawing drawing{&pattern, grid.profile, grid.start, grid.end, grid.step};
    if (s.max_intensity != 0) {
        // The figure's curve is sampled only for a figure file.
        if (output_file_wanted(context.outputs.figure_file))
            write_figure_file(context.outputs, context.figure, pattern_figure_data(drawing, s.target_choice));
        run_trace_display(s, context.outputs, drawing);
    } else {
        show_error_screen(s);
    }
}

// The report could not be created or written: say why and wait for a key.
void stop_on_report_failure(RunState& s, RunOutputs& outputs, const FileFailure& failure)
{
    print_item(s.console, failure.what(), Ending::EndOfLine);
    print_item(s.console, "Hit any key to return to system", Ending::EndOfLine);
    timed_wait(s.console, 0);
    platform_read_key(*s.console.platform);
    outputs.deferred_messages += std::string("xrdtrace: ") + failure.what() + "\n";
}

}  // namespace

void show_error_screen(RunState& s)
{
    clear_screen(s.console);
    // Thirteen passes of the two lines. As the counter climbs from 18 to 30
    // the foreground c - 11 runs from white (7) through the bright colours
    // into the blinking ones (16-19), while the background 31 - c falls from
    // 13 to 1, shown modulo 8: every pass stands out from its neighbours.
    for (int16_t c = 18; c <= 30; ++c) {
        set_colours(s.console, static_cast<int16_t>(c - 11), static_cast<int16_t>(31 - c));
        print_item(s.console, " You have made a major mistake ", Ending::EndOfLine);
        print_item(s.console, "       GOTO UNO      ", Ending::EndOfLine);
    }
}

int run_program(RunState& s)
{
    RunContext context;
    return run_program(s, context);
}

int run_program(RunState& s, RunContext& context)
{
    RunOutputs& outputs = context.outputs;
    int status = 0;
    try {
        try {
            run_sequence(s, context);
        } catch (const ProgramEnd&) {
            flush_report(s.console);
            check_report_kept(s.console);
            throw;
        }
        flush_report(s.console);
        check_report_kept(s.console);
        if (s.max_intensity == 0) {
            // The error screen stays where it is; a run that drew no
            // pattern is not a success.
            outputs.deferred_messages += "xrdtrace: no reflection has any intensity: no pattern was drawn\n";
            status = 1;
        }
    } catch (const ProgramEnd& end) {
        status = end.status;
    } catch (const FileFailure& failure) {
        try {
            stop_on_report_failure(s, outputs, failure);
        } catch (const InputEnded&) {
        }
        status = 1;
    } catch (const InputEnded& ended) {
        outputs.deferred_messages += std::string("xrdtrace: ") + ended.what() + "\n";
        status = 1;
    }
    close_report(s.console);
    discard_unwritten_outputs(outputs);
    if (status == 0 && outputs.failed)
        status = 1;
    return status;
}
