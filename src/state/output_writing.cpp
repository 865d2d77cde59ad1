#include "state/output_writing.h"

#include <string>

void write_output(RunState& s, OutputFile& file, std::string_view content)
{
    const std::string failure = output_file_commit(file, content);
    if (!failure.empty()) {
        s.deferred_messages += "xrdtrace: " + failure + "\n";
        s.output_failed = true;
    }
}

void discard_unwritten_outputs(RunState& s)
{
    for (OutputFile* f : {&s.peaks_csv, &s.tune_wav, &s.trace_xy, &s.plot_png})
        output_file_discard(*f);
}
