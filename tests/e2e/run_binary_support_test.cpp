// Support for the end-to-end tests (kept in a _test file so that the test
// binary picks it up).
#include "support/run_binary.h"

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <sys/wait.h>

std::string read_file(const std::filesystem::path& p)
{
    std::ifstream f(p, std::ios::binary);
    std::ostringstream ss;
    ss << f.rdbuf();
    return ss.str();
}

BinaryRun run_binary(const std::string& input, const std::vector<std::string>& args, const std::string& setup)
{
    namespace fs = std::filesystem;
    BinaryRun r;
    r.folder = std::make_shared<TempFolder>("xrdtrace-e2e");
    r.dir = r.folder->path;
    {
        std::ofstream(r.dir / "input", std::ios::binary) << input;
    }
    std::string cmd = "cd '" + r.dir.string() + "' && ";
    if (!setup.empty())
        cmd += "{ " + setup + "; } && ";
    cmd += "'" XRD_BINARY "'";
    for (const auto& a : args)
        cmd += " '" + a + "'";
    cmd += " < input > out 2> err";
    const int st = std::system(cmd.c_str());
    r.status = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
    r.out = read_file(r.dir / "out");
    r.err = read_file(r.dir / "err");
    if (fs::is_regular_file(r.dir / "trace.dat"))
        r.report = read_file(r.dir / "trace.dat");
    return r;
}
