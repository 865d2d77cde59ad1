// A file named by a command-line option (--peaks, --xy, --png, --wav). It is
// checked when the program starts, so that a path that cannot be written is
// refused before the first prompt; its content is written only once it is
// known, and replaces the file in one step, so that no half-written file is
// ever left. A run that ends before then leaves no file behind.
//
// A regular file is written to a temporary file beside it and renamed into
// place. A path that names something else that already exists (a device such
// as /dev/null or /dev/full, a pipe) is opened at the start and written
// directly.
#pragma once

#include <string>
#include <string_view>

struct OutputFile {
    std::string option;  // the option that named it, for messages
    std::string path;    // empty: not asked for
    int fd = -1;
    std::string temp_path;  // the temporary file, for a regular file
    bool written = false;
};

// Checks that path can be written and prepares it. Returns an empty text on
// success, else one line that names the file and the cause.
std::string output_file_prepare(OutputFile& f, const std::string& option, const std::string& path);

// Writes the whole content and puts the file in place. Returns an empty text
// on success, else one line naming the file and the cause (the path is left
// as it was before the run).
std::string output_file_commit(OutputFile& f, std::string_view content);

// Gives up the file: the temporary file is removed, a path that existed is
// left as it was. Safe to call more than once, and after a commit.
void output_file_discard(OutputFile& f);

inline bool output_file_wanted(const OutputFile& f) { return !f.path.empty(); }
