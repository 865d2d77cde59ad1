// A file in memory that a TextFile can write to and a test can read back.
#pragma once

#include <fcntl.h>
#include <string>
#include <sys/mman.h>
#include <unistd.h>

#include "platform/files/text_file.h"

struct MemoryFile {
    int fd = ::memfd_create("xrdtrace-test", MFD_CLOEXEC);
    MemoryFile() = default;
    MemoryFile(const MemoryFile&) = delete;
    MemoryFile& operator=(const MemoryFile&) = delete;
    ~MemoryFile()
    {
        if (fd >= 0)
            ::close(fd);
    }

    // Lets f write here; f gets a descriptor of its own to close.
    void attach(TextFile& f, const std::string& name = "trace.dat") const { text_file_attach(f, ::dup(fd), name); }

    // A path that opens this file, for code that creates its file by name.
    std::string path() const { return "/proc/self/fd/" + std::to_string(fd); }

    std::string contents() const
    {
        std::string out;
        char buf[4096];
        off_t at = 0;
        for (;;) {
            const ssize_t n = ::pread(fd, buf, sizeof buf, at);
            if (n <= 0)
                break;
            out.append(buf, static_cast<size_t>(n));
            at += n;
        }
        return out;
    }
    void clear() const { (void)::ftruncate(fd, 0); }
};

// Sends a report that no test reads to /dev/null.
inline void discard_report(TextFile& f) { text_file_attach(f, ::open("/dev/null", O_WRONLY | O_CLOEXEC), "trace.dat"); }
