// The report file "trace.dat": plain text, lines ending in CR LF, no right
// margin. Each line is handed to the system as soon as it is ended, so a run
// that is stopped leaves every line written so far.
#pragma once

#include <stdexcept>
#include <string>
#include <string_view>

inline constexpr const char* kReportFileName = "trace.dat";

// The report could not be created or written; what() names the cause.
struct ReportFailure : std::runtime_error {
    using std::runtime_error::runtime_error;
};

struct ReportFile {
    int fd = -1;
    std::string path;
    std::string line;  // text of the line not yet ended
    // When set, ended lines are kept in captured instead of going to a file
    // (used by tests that look at report bytes without touching the disk).
    bool capture = false;
    std::string captured;
};

// Creates or replaces the file. Throws ReportFailure.
void report_open(ReportFile& r, const std::string& path);
void report_write(ReportFile& r, std::string_view text);
// Ends the line: writes it with CR LF. Throws ReportFailure.
void report_line_end(ReportFile& r);
// The column the next character goes to, 1 at the start of a line.
int report_column(const ReportFile& r);
void report_close(ReportFile& r);
