#include "platform/files/text_file.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

static std::string cause(const std::string& what, const std::string& path, int err)
{
    return what + " " + path + ": " + std::strerror(err);
}

bool text_file_reserve(TextFile& f, const std::string& path)
{
    int fd;
    do {
        fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC | O_NOCTTY | O_NONBLOCK, 0666);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0)
        return true;
    (void)::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    int r;
    do {
        r = ::flock(fd, LOCK_EX | LOCK_NB);
    } while (r != 0 && errno == EINTR);
    if (r != 0 && errno == EWOULDBLOCK) {
        ::close(fd);
        return false;
    }
    text_file_close(f);
    f.fd = fd;
    f.path = path;
    f.line.clear();
    f.pending.clear();
    f.named = true;
    return true;
}

void text_file_create(TextFile& f, const std::string& path)
{
    f.line.clear();
    f.pending.clear();
    if (f.fd >= 0 && f.named && f.path == path) {
        struct stat st {};
        if (::fstat(f.fd, &st) == 0 && S_ISREG(st.st_mode) &&
            (::ftruncate(f.fd, 0) != 0 || ::lseek(f.fd, 0, SEEK_SET) < 0))
            throw FileFailure(cause("cannot create", path, errno));
        return;
    }
    f.path = path;
    int fd;
    do {
        fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0)
        throw FileFailure(cause("cannot create", path, errno));
    f.fd = fd;
    f.named = true;
}

void text_file_attach(TextFile& f, int fd, const std::string& name)
{
    f.fd = fd;
    f.path = name;
    f.line.clear();
    f.pending.clear();
    f.named = false;
}

void text_file_write(TextFile& f, std::string_view text) { f.line.append(text); }

namespace {

// Ended lines held before they are written: a few hundred peak lines.
constexpr size_t kBufferBytes = 64 * 1024;

}  // namespace

void text_file_flush(TextFile& f)
{
    size_t off = 0;
    while (off < f.pending.size()) {
        const ssize_t n = (f.fd < 0) ? -1 : ::write(f.fd, f.pending.data() + off, f.pending.size() - off);
        if (n < 0 && f.fd >= 0 && errno == EINTR)
            continue;
        if (n < 0) {
            const int err = (f.fd < 0) ? EBADF : errno;
            f.pending.clear();
            throw FileFailure(cause("cannot write", f.path, err));
        }
        off += static_cast<size_t>(n);
    }
    f.pending.clear();
}

void text_file_end_line(TextFile& f, std::string_view line_end)
{
    f.line.append(line_end);
    f.pending.append(f.line);
    f.line.clear();
    if (f.pending.size() >= kBufferBytes)
        text_file_flush(f);
}

int text_file_column(const TextFile& f) { return static_cast<int>(f.line.size()) + 1; }

void text_file_check_kept(const TextFile& f)
{
    if (!f.named || f.fd < 0)
        return;
    struct stat open_file {}, by_name {};
    if (::fstat(f.fd, &open_file) != 0)
        return;
    if (::stat(f.path.c_str(), &by_name) != 0 || by_name.st_dev != open_file.st_dev ||
        by_name.st_ino != open_file.st_ino)
        throw FileFailure("cannot keep " + f.path + ": the file was removed while the program ran");
}

void text_file_close(TextFile& f)
{
    try {
        text_file_flush(f);
    } catch (const FileFailure&) {
    }
    if (f.fd >= 0) {
        ::close(f.fd);
        f.fd = -1;
    }
}
