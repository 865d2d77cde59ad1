#include "platform/files/output_file.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

std::string failure(const OutputFile& f, const std::string& what, int err)
{
    return "cannot " + what + " " + f.path + " (" + f.option + "): " + std::strerror(err);
}

std::string folder_of(const std::string& path)
{
    const size_t slash = path.rfind('/');
    if (slash == std::string::npos)
        return ".";
    if (slash == 0)
        return "/";
    return path.substr(0, slash);
}

std::string name_of(const std::string& path)
{
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Temporary files not yet renamed or removed. A run that is ended from
// inside (Ctrl-C, a signal, exit) removes them on its way out, so that no
// stray file is left beside the path the user named.
std::vector<std::string>& pending_temporaries()
{
    static std::vector<std::string> paths;
    return paths;
}

void remove_pending_temporaries()
{
    for (const std::string& p : pending_temporaries())
        ::unlink(p.c_str());
    pending_temporaries().clear();
}

void track(const std::string& temp)
{
    static const bool hooked = std::atexit(remove_pending_temporaries) == 0;
    (void)hooked;
    pending_temporaries().push_back(temp);
}

void untrack(const std::string& temp)
{
    auto& paths = pending_temporaries();
    for (size_t i = 0; i < paths.size(); ++i)
        if (paths[i] == temp) {
            paths.erase(paths.begin() + static_cast<long>(i));
            return;
        }
}

bool write_all(int fd, std::string_view content, int& err)
{
    size_t off = 0;
    while (off < content.size()) {
        const ssize_t n = ::write(fd, content.data() + off, content.size() - off);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            err = errno;
            return false;
        }
        off += static_cast<size_t>(n);
    }
    return true;
}

}  // namespace

std::string output_file_prepare(OutputFile& f, const std::string& option, const std::string& path)
{
    f = OutputFile{};
    f.option = option;
    f.path = path;
    if (path.empty())
        return "option " + option + " needs a file name";
    struct stat st {};
    if (::stat(path.c_str(), &st) == 0) {
        if (S_ISDIR(st.st_mode))
            return failure(f, "write", EISDIR);
        if (!S_ISREG(st.st_mode)) {
            f.fd = ::open(path.c_str(), O_WRONLY | O_CLOEXEC | O_NOCTTY);
            if (f.fd < 0)
                return failure(f, "write", errno);
            return {};
        }
        if (::access(path.c_str(), W_OK) != 0)
            return failure(f, "write", errno);
    }
    // The temporary file beside it shows that the folder exists and takes
    // new files; it becomes the file when the content is in.
    std::string pattern = folder_of(path) + "/." + name_of(path) + ".XXXXXX";
    std::vector<char> buf(pattern.begin(), pattern.end());
    buf.push_back('\0');
    const int fd = ::mkostemp(buf.data(), O_CLOEXEC);
    if (fd < 0)
        return failure(f, "create", errno);
    f.fd = fd;
    f.temp_path = buf.data();
    track(f.temp_path);
    // mkstemp makes the file private; the finished file gets the usual mode.
    const mode_t mask = ::umask(0);
    ::umask(mask);
    (void)::fchmod(fd, 0666 & ~mask);
    return {};
}

std::string output_file_commit(OutputFile& f, std::string_view content)
{
    if (f.fd < 0)
        return failure(f, "write", EBADF);
    int err = 0;
    bool ok = write_all(f.fd, content, err);
    if (::close(f.fd) != 0 && ok) {
        ok = false;
        err = errno;
    }
    f.fd = -1;
    if (ok && !f.temp_path.empty()) {
        if (::rename(f.temp_path.c_str(), f.path.c_str()) != 0) {
            ok = false;
            err = errno;
        } else {
            untrack(f.temp_path);
        }
    }
    if (!ok) {
        output_file_discard(f);
        return failure(f, "write", err);
    }
    f.temp_path.clear();
    f.written = true;
    return {};
}

void output_file_discard(OutputFile& f)
{
    if (f.fd >= 0) {
        ::close(f.fd);
        f.fd = -1;
    }
    if (!f.temp_path.empty()) {
        ::unlink(f.temp_path.c_str());
        untrack(f.temp_path);
        f.temp_path.clear();
    }
}
