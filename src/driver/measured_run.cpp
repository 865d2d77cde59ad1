#include "driver/measured_run.h"

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <memory>
#include <cstdio>
#include <filesystem>
#include <numbers>
#include <string>
#include <vector>

#include "display/fit_overlay.h"
#include "driver/figure_output.h"
#include "driver/front_end_choice.h"
#include "driver/measured_progress.h"
#include "driver/measured_setup.h"
#include "driver/stop_deadline.h"
#include "model/atomic_mass.h"
#include "model/coherent_pattern.h"
#include "model/whole_pattern_fit.h"
#include "platform/interrupt_watch.h"
#include "platform/messages.h"
#include "platform/platform.h"
#include "platform/scripted_front_end.h"
#include "platform/terminal/terminal_front_end.h"
#include "report/fit_report.h"
#include "report/figure.h"

namespace {

// Z*M of one cell: every atom's weight times its occupancy (g/mol).
double cell_mass(const Crystal& crystal)
{
    double m = 0;
    for (const CrystalAtom& atom : crystal.atoms)
        m += atom.occupancy * atomic_mass(atom.atomic_number);
    return m;
}

// Each structure's lines by the coherent model; `progress` may stop the
// computation by throwing.
std::vector<FitPhase> fit_phases(const MeasuredSetup& setup, const EngineProgress& progress)
{
    CoherentSettings settings;
    settings.thermal = setup.thermal;
    settings.dispersion = setup.dispersion;
    settings.families = false;
    settings.two_theta_max = fit_two_theta_max(setup.measured);
    std::vector<FitPhase> phases;
    for (const MeasuredStructure& st : setup.structures) {
        FitPhase phase;
        phase.file = st.file;
        phase.block = st.block;
        phase.pattern = compute_coherent_pattern(st.crystal, static_cast<float>(setup.wavelength_1),
                                                 static_cast<float>(setup.wavelength_2), settings, progress);
        phase.pattern.name = st.name;
        phase.cell = st.crystal.cell;
        phase.formula_mass = cell_mass(st.crystal);
        phases.push_back(std::move(phase));
    }
    return phases;
}

// "fitting, stage 2 of 3, iteration 14, chi^2 18234.5"
std::string fit_progress_text(const FitProgress& p)
{
    char text[120];
    std::snprintf(text, sizeof text, "fitting, stage %d of 3, iteration %d, chi^2 %.6g", p.stage, p.iteration, p.chi2);
    return text;
}

// The refined lines of each phase, for the tick rows: 2 theta of
// K-alpha-1 from the refined cell, plus the zero shift and the
// displacement's shift.
std::vector<OverlayPhase> refined_lines(const std::vector<FitPhase>& phases, const FitResult& r, double lambda)
{
    std::vector<OverlayPhase> out;
    for (size_t p = 0; p < phases.size(); ++p) {
        const std::array<double, 6> g = reciprocal_metric(r.phases[p].cell);
        OverlayPhase phase;
        for (const PatternLine& line : phases[p].pattern.lines) {
            const double q = g[0] * line.h * line.h + g[1] * line.k * line.k + g[2] * line.l * line.l +
                             2 * (g[3] * line.h * line.k + g[4] * line.h * line.l + g[5] * line.k * line.l);
            const double s = lambda * std::sqrt(std::max(q, 0.0)) / 2;
            if (s > 0 && s < 1)
                phase.lines.push_back({observed_two_theta(r.profile, 2 * std::asin(s) * 180 / std::numbers::pi),
                                       line.h, line.k, line.l});
        }
        const std::string& name = phases[p].pattern.name;
        phase.name = name.empty() ? phases[p].file : name;
        out.push_back(std::move(phase));
    }
    return out;
}

// "LaB6 against LaB6_d500_si_psd.xye"
std::string fit_title(const MeasuredSetup& setup, const std::vector<FitPhase>& phases)
{
    std::string title;
    for (const FitPhase& p : phases)
        title += (title.empty() ? "" : " + ") + (p.pattern.name.empty() ? p.file : p.pattern.name);
    return title + " against " + std::filesystem::path(setup.measured.source).filename().string();
}

FigureData figure_data(const MeasuredSetup& setup, const std::vector<FitPhase>& phases, const FitResult& r,
                       const std::vector<OverlayPhase>& lines)
{
    FigureData data;
    data.pattern = &phases.front().pattern;
    data.observed = FigureCurve{r.two_theta, r.observed};
    data.calculated = FigureCurve{r.two_theta, r.calculated};
    for (const OverlayPhase& phase : lines) {
        std::vector<double> at;
        for (const OverlayLine& line : phase.lines)
            at.push_back(line.two_theta);
        data.phase_ticks.emplace_back(phase.name, std::move(at));
    }
    data.rwp = r.rwp;
    data.title = fit_title(setup, phases);
    char sub[200];
    std::snprintf(sub, sizeof sub, "\u03bb\u2081 = %.5f \u00c5, \u03bb\u2082 = %.5f \u00c5, whole-pattern fit",
                  setup.wavelength_1, setup.wavelength_2);
    data.subtitle = sub;
    return data;
}

std::string figure_bytes(const FigureData& data, const FigureRequest& request)
{
    const FigureBytes bytes = render_figure(data, request.settings, request.format);
    return bytes.error.empty() ? bytes.bytes : std::string();
}

// "rank  Rwp     GoF    a b c alpha beta gamma  file"
std::string ranking_text(const std::vector<FitRankEntry>& ranking)
{
    std::string out = "xrdtrace: ranking by Rwp (best first):\n";
    char line[400];
    for (size_t i = 0; i < ranking.size(); ++i) {
        const FitRankEntry& e = ranking[i];
        std::snprintf(line, sizeof line,
                      "xrdtrace: %zu. Rwp %.4f GoF %.3f  a %.5f b %.5f c %.5f alpha %.3f beta %.3f gamma %.3f  %s\n",
                      i + 1, e.rwp, e.gof, e.cell.a, e.cell.b, e.cell.c, e.cell.angle_bc, e.cell.angle_ac,
                      e.cell.angle_ab, e.file.c_str());
        out += line;
    }
    return out;
}

// Each summary line as a message of its own.
std::string as_messages(const std::string& text)
{
    std::string out;
    size_t from = 0;
    while (from < text.size()) {
        const size_t to = text.find('\n', from);
        out += "xrdtrace: " + text.substr(from, to == std::string::npos ? std::string::npos : to - from) + "\n";
        if (to == std::string::npos)
            break;
        from = to + 1;
    }
    return out;
}

int write_outputs(MeasuredSetup& setup, const Options& options, const FigureData& figure, const FitResult& r,
                  const std::vector<FitRankEntry>& ranking)
{
    std::string failures;
    auto commit = [&failures](OutputFile& f, const std::string& content) {
        if (!output_file_wanted(f))
            return;
        if (std::string e = output_file_commit(f, content); !e.empty())
            failures += "xrdtrace: " + e + "\n";
    };
    commit(setup.report, fit_report_json(r, ranking) + "\n");
    commit(setup.xy, fit_xy_text(r));
    if (output_file_wanted(setup.figure)) {
        const std::string bytes = figure_bytes(figure, figure_request(options));
        if (bytes.empty()) {
            output_file_discard(setup.figure);
            failures += "xrdtrace: the figure " + setup.figure.path + " could not be drawn\n";
        } else {
            commit(setup.figure, bytes);
        }
    }
    if (failures.empty())
        return 0;
    print_messages(failures);
    return 1;
}

// The overlay on the program's screen once the outputs are written: on a
// terminal (standard input and output both) until the space bar; with
// standard input not a terminal, from its keys, the transcript on standard
// output, and only when it gives a key (input at its end shows nothing).
// With only standard input a terminal (output to a file) nothing is shown.
int show_overlay(const Options& options, const FitOverlay& overlay, int status)
{
    const bool in_terminal = isatty(STDIN_FILENO) != 0, out_terminal = isatty(STDOUT_FILENO) != 0;
    if (in_terminal && !out_terminal)
        return status;
    // Ctrl-C and the ending signals end the run again as they do elsewhere.
    stop_watching_interrupts();
    ChosenFrontEnd chosen = choose_front_end(options.graphics);
    std::unique_ptr<FrontEnd>& front = chosen.front;
    ScriptedFrontEnd* scripted = chosen.scripted;
    Platform platform;
    platform.front = front.get();
    if (scripted) {
        platform_wait(platform, 0);
        if (platform.keys.empty() && platform.input_ended)
            return status;
    }
    show_fit_overlay(platform, overlay);
    if (scripted) {
        scripted->flush();
        if (const int err = scripted->write_error()) {
            print_messages(std::string("xrdtrace: cannot write the transcript to standard output: ") +
                           std::strerror(err) + "\n");
            status = status == 0 ? 1 : status;
        }
    }
    return status;
}

struct Fitted {
    std::vector<FitPhase> phases;
    std::vector<FitRankEntry> ranking;
    FitResult result;
};

// The structures' lines, then the ranking if asked and the fit, with one
// progress line on a terminal's standard error for both. False when Ctrl-C
// or an ending signal stopped either: the outputs are given up and a line
// says so.
bool compute_and_fit(MeasuredSetup& setup, Fitted& out)
{
    const std::atomic<bool>& cancel = watch_interrupts();
    ProgressLine line;
    // Until the outputs are written a signal ends the run, by its own
    // handling below or else by the deadline's, 25 ms after it is seen.
    StopDeadline deadline(cancel, "xrdtrace: the run was stopped by a signal: no output written\n");
    try {
        out.phases = fit_phases(setup, stoppable_progress(line, cancel));
    } catch (const StoppedBySignal&) {
        deadline.finish();
        line.clear();
        discard_measured_outputs(setup);
        print_messages("xrdtrace: the computation of the structures was stopped by a signal: no output written\n");
        return false;
    }
    FitOptions fit = setup.fit;
    fit.cancel = &cancel;
    fit.progress = [&line](const FitProgress& p) {
        if (line.due())
            line.show(fit_progress_text(p));
    };
    const MeasuredPattern& m = setup.measured;
    if (setup.rank && !cancel.load())
        out.ranking = rank_phases(m.two_theta, m.counts, m.esd, out.phases, setup.profile, fit);
    if (!cancel.load())
        out.result = fit_whole_pattern(m.two_theta, m.counts, m.esd, out.phases, setup.profile, fit);
    deadline.finish();
    line.clear();
    if (cancel.load() || out.result.cancelled) {
        discard_measured_outputs(setup);
        print_messages("xrdtrace: the fit was stopped by a signal: no output written\n");
        return false;
    }
    return true;
}

}  // namespace

int run_measured_fit(const Options& options)
{
    MeasuredSetup setup;
    const std::string refusal = prepare_measured_fit(options, setup);
    if (!refusal.empty()) {
        print_messages("xrdtrace: " + refusal + "\n");
        return 2;
    }
    std::string notes;
    for (const std::string& note : setup.notes)
        notes += "xrdtrace: " + note + "\n";
    print_messages(notes);

    Fitted fitted;
    if (!compute_and_fit(setup, fitted))
        return 1;
    const std::vector<FitPhase>& phases = fitted.phases;
    const FitResult& result = fitted.result;
    const std::vector<FitRankEntry>& ranking = fitted.ranking;
    // Fewer points than parameters fit nothing: chi^2 / (N - P) has no meaning.
    if (result.points <= result.parameters) {
        discard_measured_outputs(setup);
        print_messages("xrdtrace: the fit has " + std::to_string(result.points) + " points with esd > 0 for " +
                       std::to_string(result.parameters) + " parameters: too few to fit; no output written\n");
        return 1;
    }
    std::string summary = as_messages(fit_summary_text(result));
    if (!ranking.empty())
        summary += ranking_text(ranking);
    print_messages(summary);
    FitOverlay overlay;
    overlay.phases = refined_lines(phases, result, setup.wavelength_1);
    const FigureData figure = figure_data(setup, phases, result, overlay.phases);
    const int status = write_outputs(setup, options, figure, result, ranking);
    overlay.two_theta = result.two_theta, overlay.observed = result.observed, overlay.calculated = result.calculated;
    overlay.rwp = result.rwp;
    overlay.title = figure.title;
    overlay.figure = &figure;
    return show_overlay(options, overlay, status);
}
