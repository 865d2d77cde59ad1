// Sequential text output to a file: created or replaced, written a line at a
// time. Ended lines are held in a buffer and handed to the system when it
// fills and whenever text_file_flush is called: the program flushes before
// it waits for the user and at its end, so a run that is stopped leaves
// every line written until it last waited.
#pragma once

#include <stdexcept>
#include <string>
#include <string_view>

// The file could not be created, written or closed; what() names the cause.
struct FileFailure : std::runtime_error {
    using std::runtime_error::runtime_error;
};

struct TextFile {
    int fd = -1;
    std::string path;
    std::string line;  // text of the line not yet ended
    std::string pending;  // ended lines not yet written
    bool named = false;  // created by its path (not an attached descriptor)
};

// Opens the file for writing, creating it but not emptying it, and takes an
// advisory lock on it for as long as it stays open, so that two programs
// never write it at once. Returns false only when another holds the lock; a
// file that cannot be opened is left for text_file_create to report.
bool text_file_reserve(TextFile& f, const std::string& path);
// Creates or replaces the file; a file reserved under this path is emptied
// in place. Throws FileFailure.
void text_file_create(TextFile& f, const std::string& path);
// Writes to a descriptor that is already open (tests read it back from a
// memory file); name stands for the file in messages. The file takes over
// the descriptor.
void text_file_attach(TextFile& f, int fd, const std::string& name);
void text_file_write(TextFile& f, std::string_view text);
// Ends the line with the given bytes; writes out the buffer once it is full.
// Throws FileFailure.
void text_file_end_line(TextFile& f, std::string_view line_end);
// Writes out every ended line. Throws FileFailure (the buffer is dropped).
void text_file_flush(TextFile& f);
// The column the next character goes to, 1 at the start of a line.
int text_file_column(const TextFile& f);
// Throws FileFailure when a file created by its path is no longer found
// there (removed, or its folder removed, while the program ran): what was
// written is lost, and that must not pass for success.
void text_file_check_kept(const TextFile& f);
// Closes the descriptor; a file that is open stays open until then. Lines
// not yet flushed are written if they can be; a failure here goes unsaid, so
// the caller flushes first where a failure must be reported.
void text_file_close(TextFile& f);
