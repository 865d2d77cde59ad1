// Runs of the built program that something outside ends or meets: a signal
// in a terminal and in a scripted run, one while a fit against a measured
// pattern computes its structure, a second run in the same folder, a
// pipe named as an output file. Each run is a child of the test, followed by
// its own process id.
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstring>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include "support/run_binary.h"
#include "support/temp_folder.h"

namespace {

namespace fs = std::filesystem;

using Clock = std::chrono::steady_clock;

// Temporary files of the option files left in a folder: ".NAME.XXXXXX".
std::vector<std::string> temporaries_in(const fs::path& dir)
{
    std::vector<std::string> found;
    for (const auto& e : fs::directory_iterator(dir)) {
        const std::string name = e.path().filename().string();
        if (name.size() > 8 && name[0] == '.' && name[name.size() - 7] == '.')
            found.push_back(name);
    }
    return found;
}

// The child side: signals as a user's shell leaves them, then the program.
[[noreturn]] void exec_program(const fs::path& dir, const std::vector<std::string>& args)
{
    if (chdir(dir.c_str()) != 0)
        _exit(126);
    for (int sig : {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGPIPE})
        signal(sig, SIG_DFL);
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);
    std::vector<char*> argv{const_cast<char*>(XRD_BINARY)};
    for (const std::string& a : args)
        argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    execv(XRD_BINARY, argv.data());
    _exit(127);
}

// The program on an 80 x 24 pseudo-terminal that describes itself as an
// xterm.
struct TerminalRun {
    pid_t pid = -1;
    int master = -1;
    std::string output;
    int status = -1;

    TerminalRun(const fs::path& dir, const std::vector<std::string>& args)
    {
        winsize ws{24, 80, 0, 0};
        pid = forkpty(&master, nullptr, nullptr, &ws);
        if (pid == 0) {
            setenv("TERM", "xterm", 1);
            setenv("LC_ALL", "C.UTF-8", 1);
            exec_program(dir, args);
        }
    }
    ~TerminalRun()
    {
        if (pid > 0) {
            kill(pid, SIGKILL);
            waitpid(pid, nullptr, 0);
        }
        if (master >= 0)
            close(master);
    }
    void pump(int ms)
    {
        pollfd p{master, POLLIN, 0};
        if (poll(&p, 1, ms) > 0 && (p.revents & POLLIN)) {
            char buf[4096];
            const ssize_t n = read(master, buf, sizeof buf);
            if (n > 0)
                output.append(buf, static_cast<size_t>(n));
        }
    }
    bool wait_for(const std::string& text, int ms = 10000)
    {
        const auto end = Clock::now() + std::chrono::milliseconds(ms);
        while (output.find(text) == std::string::npos) {
            if (Clock::now() > end)
                return false;
            pump(50);
        }
        return true;
    }
    void send(const std::string& bytes) { ASSERT_EQ(write(master, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size())); }
    bool wait_exit(int ms = 10000)
    {
        const auto end = Clock::now() + std::chrono::milliseconds(ms);
        while (Clock::now() < end) {
            if (waitpid(pid, &status, WNOHANG) == pid) {
                pid = -1;
                // What the program wrote before it ended.
                for (size_t before = output.size() + 1; before != output.size();) {
                    before = output.size();
                    pump(20);
                }
                return true;
            }
            pump(20);
        }
        return false;
    }
    // Line editing, echo and signal keys are back, and the full-screen mode
    // was left.
    void expect_terminal_restored() const
    {
        termios t{};
        ASSERT_EQ(tcgetattr(master, &t), 0);
        EXPECT_TRUE(t.c_lflag & ICANON);
        EXPECT_TRUE(t.c_lflag & ECHO);
        EXPECT_TRUE(t.c_lflag & ISIG);
        const size_t entered = output.rfind("\x1b[?1049h");
        ASSERT_NE(entered, std::string::npos);
        EXPECT_NE(output.find("\x1b[?1049l", entered), std::string::npos);
    }
};

// The program reading its keys from a named pipe that the test writes, its
// transcript and messages in files of the folder.
struct ScriptedRun {
    pid_t pid = -1;
    int keys = -1;
    fs::path dir;
    std::string name;
    int status = -1;

    ScriptedRun(const fs::path& folder, const std::vector<std::string>& args, const std::string& run_name = "run")
        : dir(folder), name(run_name)
    {
        const fs::path fifo = dir / (name + ".keys");
        mkfifo(fifo.c_str(), 0600);
        pid = fork();
        if (pid == 0) {
            const int in = open(fifo.c_str(), O_RDONLY);
            const int out = open((dir / (name + ".out")).c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            const int err = open((dir / (name + ".err")).c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            if (in < 0 || out < 0 || err < 0)
                _exit(125);
            dup2(in, 0);
            dup2(out, 1);
            dup2(err, 2);
            exec_program(dir, args);
        }
        keys = open(fifo.c_str(), O_WRONLY);
    }
    ~ScriptedRun()
    {
        if (pid > 0) {
            kill(pid, SIGKILL);
            waitpid(pid, nullptr, 0);
        }
        if (keys >= 0)
            close(keys);
    }
    // False when the program has stopped reading (a run that was refused);
    // that must not end the test by SIGPIPE.
    bool send(const std::string& bytes)
    {
        struct sigaction ignore {}, previous {};
        ignore.sa_handler = SIG_IGN;
        sigaction(SIGPIPE, &ignore, &previous);
        const bool all = write(keys, bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size());
        sigaction(SIGPIPE, &previous, nullptr);
        return all;
    }
    void end_input()
    {
        close(keys);
        keys = -1;
    }
    std::string out() const { return read_file(dir / (name + ".out")); }
    std::string err() const { return read_file(dir / (name + ".err")); }
    bool wait_for_out(const std::string& text, int ms = 10000) const
    {
        const auto end = Clock::now() + std::chrono::milliseconds(ms);
        while (out().find(text) == std::string::npos) {
            if (Clock::now() > end)
                return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return true;
    }
    bool wait_exit(int ms = 10000)
    {
        const auto end = Clock::now() + std::chrono::milliseconds(ms);
        while (Clock::now() < end) {
            if (waitpid(pid, &status, WNOHANG) == pid) {
                pid = -1;
                return true;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return false;
    }
};

const int kEndingSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};

// A signal at the target menu, and one in the peak browser with every
// picture file pending: the signal's status, no temporary file, the
// terminal as it was.
TEST(RunEnding, ASignalInATerminalRemovesThePendingFiles)
{
    for (int sig : kEndingSignals) {
        for (const bool in_browser : {false, true}) {
            SCOPED_TRACE(std::string(strsignal(sig)) + (in_browser ? " in the browser" : " at the target menu"));
            const TempFolder folder("xrdtrace-signal");
            TerminalRun run(folder.path, {"--peaks", "p.csv", "--png", "p.png", "--xy", "p.xy"});
            ASSERT_GT(run.pid, 0);
            ASSERT_TRUE(run.wait_for("checking data sets")) << run.output;
            if (in_browser) {
                // Silicon up to its last position; its last line would end
                // the browser.
                const std::string silicon = read_file(XRD_TEST_DATA "/silicon.in");
                run.send(silicon.substr(0, silicon.rfind(".25\n") + 4));
                ASSERT_TRUE(run.wait_for("space to end")) << run.output;
            } else {
                run.send("x");
                ASSERT_TRUE(run.wait_for("7  other (or L wavelengths)  ?")) << run.output;
            }
            // In the browser the peak list and the trace are written, the
            // picture is not yet.
            EXPECT_EQ(temporaries_in(folder.path).size(), in_browser ? 1u : 3u) << "the files are prepared";
            kill(run.pid, sig);
            ASSERT_TRUE(run.wait_exit());
            ASSERT_TRUE(WIFEXITED(run.status)) << "ended by signal " << WTERMSIG(run.status);
            EXPECT_EQ(WEXITSTATUS(run.status), 128 + sig);
            EXPECT_EQ(temporaries_in(folder.path), std::vector<std::string>{});
            EXPECT_EQ(fs::exists(folder.path / "p.csv"), in_browser);
            EXPECT_EQ(fs::exists(folder.path / "p.xy"), in_browser);
            EXPECT_FALSE(fs::exists(folder.path / "p.png"));
            run.expect_terminal_restored();
        }
    }
}

// The same in a scripted run that waits for its next key: the run ends by
// the signal, as it would have without option files, and leaves none.
TEST(RunEnding, ASignalInAScriptedRunRemovesThePendingFiles)
{
    for (int sig : kEndingSignals) {
        SCOPED_TRACE(strsignal(sig));
        const TempFolder folder("xrdtrace-signal");
        ScriptedRun run(folder.path, {"--peaks", "p.csv", "--png", "p.png"});
        ASSERT_GT(run.pid, 0);
        ASSERT_TRUE(run.send("1\n"));
        ASSERT_TRUE(run.wait_for_out("ALPHA(90)")) << run.out();
        EXPECT_EQ(temporaries_in(folder.path).size(), 2u) << "the files are prepared";
        kill(run.pid, sig);
        ASSERT_TRUE(run.wait_exit());
        ASSERT_TRUE(WIFSIGNALED(run.status));
        EXPECT_EQ(WTERMSIG(run.status), sig);
        EXPECT_EQ(temporaries_in(folder.path), std::vector<std::string>{});
        EXPECT_FALSE(fs::exists(folder.path / "p.csv"));
    }
}

// A P1 cell of 40 angstroms with 4096 carbon atoms at seeded random
// positions: in molybdenum radiation up to 2theta 153 about 2.7e6
// reflections (one of each Friedel pair) of 4096 terms each, several
// seconds of work on four cores whichever engine computes it.
void write_large_p1_cif(const fs::path& path)
{
    std::ofstream f(path);
    f << "data_large\n_cell_length_a 40\n_cell_length_b 40\n_cell_length_c 40\n"
         "_cell_angle_alpha 90\n_cell_angle_beta 90\n_cell_angle_gamma 90\n"
         "_space_group_name_H-M_alt 'P 1'\nloop_\n_space_group_symop_operation_xyz\nx,y,z\n"
         "loop_\n_atom_site_label\n_atom_site_fract_x\n_atom_site_fract_y\n_atom_site_fract_z\n";
    std::mt19937 rng(20261221);
    std::uniform_real_distribution<double> u(0.0, 1.0);
    char line[80];
    for (int j = 1; j <= 4096; ++j) {
        const double x = u(rng), y = u(rng), z = u(rng);
        std::snprintf(line, sizeof line, "C%d %.5f %.5f %.5f\n", j, x, y, z);
        f << line;
    }
}

// A fit against a measured pattern computes its structure's lines first:
// on a terminal that shows the --coherent run's progress line on standard
// error, and Ctrl-C or an ending signal ends the run there, before the
// fit, with status 1: the line cleared, the terminal's modes as they were,
// no output file and no temporary left.
TEST(RunEnding, ASignalWhileAFitComputesItsStructureEndsTheRunThere)
{
    const struct {
        const char* what;
        int sig;  // 0: Ctrl-C typed on the terminal
    } cases[] = {{"Ctrl-C typed", 0}, {"SIGTERM", SIGTERM}, {"SIGHUP", SIGHUP}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const TempFolder folder("xrdtrace-fit-signal");
        write_large_p1_cif(folder.path / "large.cif");
        {
            std::ofstream m(folder.path / "m.xy");
            for (int i = 0; i < 650; ++i)
                m << 20 + 0.2 * i << ' ' << 100 + i % 7 << '\n';
        }
        TerminalRun run(folder.path, {"--measured", "m.xy", "--cif", "large.cif", "--target", "Mo", "--fit-report",
                                      "f.json", "--fit-xy", "f.xy", "--figure", "f.png"});
        ASSERT_GT(run.pid, 0);
        ASSERT_TRUE(run.wait_for(" reflections \u2026 ", 20000)) << run.output;
        EXPECT_EQ(temporaries_in(folder.path).size(), 3u) << "the files are prepared";
        const auto sent = Clock::now();
        if (c.sig == 0)
            run.send("\x03");
        else
            kill(run.pid, c.sig);
        ASSERT_TRUE(run.wait_exit());
        RecordProperty(std::string("ending_ms_") + c.what,
                       static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - sent).count()));
        ASSERT_TRUE(WIFEXITED(run.status)) << "ended by signal " << WTERMSIG(run.status);
        EXPECT_EQ(WEXITSTATUS(run.status), 1);
        EXPECT_TRUE(std::regex_search(run.output, std::regex("\rxrdtrace: computing [0-9]\\S* reflections")))
            << run.output;
        // Stopped in the computation, not after it: no fit began.
        EXPECT_EQ(run.output.find("fitting"), std::string::npos) << run.output;
        EXPECT_EQ(run.output.find("the fit was stopped"), std::string::npos) << run.output;
        EXPECT_NE(run.output.find("stopped by a signal: no output written"), std::string::npos) << run.output;
        // The progress line is taken away before the last words.
        const size_t last = run.output.rfind(" reflections \u2026 ");
        EXPECT_EQ(run.output.find("\r\x1b[K", last), run.output.find('\r', last)) << run.output;
        EXPECT_EQ(temporaries_in(folder.path), std::vector<std::string>{});
        for (const char* name : {"f.json", "f.xy", "f.png"})
            EXPECT_FALSE(fs::exists(folder.path / name)) << name;
        termios t{};
        ASSERT_EQ(tcgetattr(run.master, &t), 0);
        EXPECT_TRUE(t.c_lflag & ICANON);
        EXPECT_TRUE(t.c_lflag & ECHO);
        EXPECT_TRUE(t.c_lflag & ISIG);
    }
}

// Two runs in one folder: the second stops before its first prompt with one
// line and status 2; the first one's report is its own.
TEST(RunEnding, ASecondRunInTheSameFolderIsRefused)
{
    const TempFolder folder("xrdtrace-two-runs");
    ScriptedRun first(folder.path, {}, "first");
    ASSERT_GT(first.pid, 0);
    ASSERT_TRUE(first.send("1\n"));
    ASSERT_TRUE(first.wait_for_out("ALPHA(90)")) << first.out();

    ScriptedRun second(folder.path, {"--peaks", "p.csv"}, "second");
    ASSERT_GT(second.pid, 0);
    second.send(read_file(XRD_TEST_DATA "/silicon.in"));
    second.end_input();
    ASSERT_TRUE(second.wait_exit());
    ASSERT_TRUE(WIFEXITED(second.status));
    EXPECT_EQ(WEXITSTATUS(second.status), 2);
    EXPECT_EQ(second.out(), "");
    EXPECT_EQ(second.err(), "xrdtrace: another run is writing trace.dat in this folder\n");
    EXPECT_FALSE(fs::exists(folder.path / "p.csv"));
    EXPECT_EQ(temporaries_in(folder.path), std::vector<std::string>{});

    // The rest of silicon after the target choice.
    const std::string silicon = read_file(XRD_TEST_DATA "/silicon.in");
    ASSERT_TRUE(first.send(silicon.substr(silicon.find('\n') + 1)));
    first.end_input();
    ASSERT_TRUE(first.wait_exit());
    ASSERT_TRUE(WIFEXITED(first.status));
    EXPECT_EQ(WEXITSTATUS(first.status), 0);
    EXPECT_EQ(read_file(folder.path / "trace.dat"), read_file(XRD_TEST_DATA "/silicon.trace.dat"));
}

// A named pipe that nothing reads, given as an output file, is refused
// before the first prompt instead of waited on without a word.
TEST(RunEnding, APipeThatNothingReadsIsRefused)
{
    const TempFolder folder("xrdtrace-fifo-out");
    ASSERT_EQ(mkfifo((folder.path / "out.csv").c_str(), 0600), 0);
    ScriptedRun run(folder.path, {"--peaks", "out.csv"});
    ASSERT_GT(run.pid, 0);
    run.end_input();
    ASSERT_TRUE(run.wait_exit(5000)) << "the run waits on the pipe";
    ASSERT_TRUE(WIFEXITED(run.status));
    EXPECT_EQ(WEXITSTATUS(run.status), 2);
    EXPECT_EQ(run.out(), "");
    EXPECT_EQ(run.err(), "xrdtrace: cannot write out.csv (--peaks): nothing reads from it\n");
}

}  // namespace
