#include "report/report_file.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

static std::string cause(const std::string& what, const std::string& path, int err)
{
    return what + " " + path + ": " + std::strerror(err);
}

void report_open(ReportFile& r, const std::string& path)
{
    r.path = path;
    r.line.clear();
    if (r.capture)
        return;
    int fd;
    do {
        fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0)
        throw ReportFailure(cause("cannot create", path, errno));
    r.fd = fd;
}

void report_write(ReportFile& r, std::string_view text) { r.line.append(text); }

void report_line_end(ReportFile& r)
{
    r.line += "\r\n";
    if (r.capture) {
        r.captured += r.line;
        r.line.clear();
        return;
    }
    size_t off = 0;
    while (off < r.line.size()) {
        const ssize_t n = ::write(r.fd, r.line.data() + off, r.line.size() - off);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 || r.fd < 0) {
            const int err = (r.fd < 0) ? EBADF : errno;
            r.line.clear();
            throw ReportFailure(cause("cannot write", r.path, err));
        }
        off += static_cast<size_t>(n);
    }
    r.line.clear();
}

int report_column(const ReportFile& r) { return static_cast<int>(r.line.size()) + 1; }

void report_close(ReportFile& r)
{
    if (r.fd >= 0) {
        ::close(r.fd);
        r.fd = -1;
    }
}
