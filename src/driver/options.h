// The command line. With no option the program is exactly the interactive
// program; every option only adds to it.
#pragma once

#include <string>

struct Options {
    bool help = false;
    bool version = false;
    std::string peaks_path;  // --peaks FILE
    std::string xy_path;     // --xy FILE
};

struct ParsedOptions {
    Options options;
    std::string error;  // empty when the command line is good
};

ParsedOptions parse_options(int argc, const char* const* argv);

// The text of --help, and the one-line reminder after a usage error.
const char* usage_text();
const char* usage_line();
