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
