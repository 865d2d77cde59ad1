#include "driver/coherent_run.h"

#include <string>

#include "model/coherent_engine_reach.h"
#include "platform/platform.h"
#include "report/peak_order.h"
#include "report/peak_table_pattern.h"
#include "state/peak_text.h"

Crystal crystal_from_dialogue(const RunState& s)
{
    Crystal c;
    c.cell = cell_from_lattice(s.cell, s.crystal_system);
    c.crystal_system = s.crystal_system;
    for (int16_t e = 1; e <= s.element_count; ++e) {
        const ElementEntry& element = s.elements[static_cast<size_t>(e)];
        for (int16_t j = 1; j <= element.atom_count; ++j) {
            const Position& p = element.positions[static_cast<size_t>(j)];
            CrystalAtom atom;
            atom.label = "element " + std::to_string(e) + " atom " + std::to_string(j);
            atom.atomic_number = element.z;
            atom.x = p.x;
            atom.y = p.y;
            atom.z = p.z;
            c.atoms.push_back(atom);
        }
    }
    return c;
}

std::string reflection_progress_text(int64_t done, int64_t total)
{
    // The digits in groups of three from the right.
    const std::string digits = std::to_string(total);
    std::string text = "computing ";
    for (size_t i = 0; i < digits.size(); ++i) {
        if (i > 0 && (digits.size() - i) % 3 == 0)
            text += ',';
        text += digits[i];
    }
    const int64_t percent = total > 0 ? done * 100 / total : 0;
    text += " reflections \u2026 ";
    text += std::to_string(percent);
    text += " %";
    return text;
}

EngineProgress progress_on(Platform& platform)
{
    return [&platform](int64_t done, int64_t total) {
        if (platform_progress_due(platform))
            platform_progress(platform, reflection_progress_text(done, total));
    };
}

Crystal crystal_of_run(const RunState& s, const CoherentRun& run)
{
    return run.from_file ? run.file_crystal : crystal_from_dialogue(s);
}

CoherentSettings pattern_settings(const Crystal& crystal, float lambda, const CoherentRun& run)
{
    CoherentSettings settings = run.settings;
    if (settings.families && !run.families_required &&
        coherent_reflection_estimate(crystal, inverse_d_limit(lambda, settings.two_theta_max)) >
            kBrowserFamilyReflections)
        settings.families = false;
    return settings;
}

PowderPattern run_coherent_model(RunState& s, const CoherentRun& run)
{
    const Crystal crystal = crystal_of_run(s, run);
    // A long computation shows how far it has got and can be ended like a wait.
    Platform& platform = *s.console.platform;
    PowderPattern pattern = compute_coherent_pattern(crystal, s.radiation.primary, s.radiation.secondary,
                                                     pattern_settings(crystal, s.radiation.primary, run),
                                                     progress_on(platform));
    platform_progress(platform, {});
    // The report and the screen name the crystal's system as the run does.
    pattern.crystal_system = s.crystal_system;

    fill_peak_table(s, pattern);
    const auto n = static_cast<size_t>(peak_number(s));
    for (size_t i = 1; i <= n; ++i) {
        print_item(s.console, peak_line_of(s.peaks[i]), Ending::NextZone);
        print_item(s.console, s.peaks[i].intensity_1, Ending::EndOfLine);
    }
    report_lines_in_order(s);
    return pattern;
}
