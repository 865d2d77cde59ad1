// Runs the built xrdtrace in a fresh temporary directory of its own with the given
// standard input, and collects what it left behind.
#pragma once

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "support/temp_folder.h"

struct BinaryRun {
    int status = -1;
    std::string out;     // the transcript
    std::string err;
    std::string report;  // trace.dat, empty when there is none
    std::filesystem::path dir;
    // Owns dir: the folder goes when the last copy of the run does.
    std::shared_ptr<TempFolder> folder;
};

// setup, when given, runs in the directory before the program starts (a
// shell command, e.g. to put an old trace.dat there).
BinaryRun run_binary(const std::string& input, const std::vector<std::string>& args = {},
                     const std::string& setup = "");

std::string read_file(const std::filesystem::path& p);
