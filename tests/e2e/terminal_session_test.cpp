// A whole session typed into a real terminal: tmux runs the program in an
// 80 x 24 pane, the test types as a user would and reads the pane.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <thread>

#include <unistd.h>

#include "support/run_binary.h"
#include "support/temp_folder.h"

namespace {

std::string shell_output(const std::string& command)
{
    std::string out;
    if (FILE* p = popen(command.c_str(), "r")) {
        char buf[4096];
        size_t n;
        while ((n = fread(buf, 1, sizeof buf, p)) > 0)
            out.append(buf, n);
        pclose(p);
    }
    return out;
}

// The tmux server's socket lies in the pane's own folder, so that no other
// run meets it and nothing is left behind.
struct TmuxPane {
    TempFolder folder{"xrdtrace-tmux"};
    std::string dir = folder.path.string();

    ~TmuxPane() { std::system((tmux() + " kill-server 2>/dev/null").c_str()); }
    std::string tmux() const { return "tmux -S " + dir + "/socket -f /dev/null"; }

    void start(const std::string& program)
    {
        // The program's own process id, then, after the program, its status
        // and the terminal modes it left.
        const std::string script = dir + "/session.sh";
        std::ofstream(script) << "cd " << dir << "\n"
                              << "(echo $BASHPID > pid; exec env LANG=C.UTF-8 LC_ALL=C.UTF-8 " << program << ")\n"
                              << "echo $? > status\nstty -a > modes\nsleep 60\n";
        ASSERT_EQ(std::system((tmux() + " new-session -d -s run -x 80 -y 24 'bash " + script + "'").c_str()), 0);
    }
    void send(const std::string& keys) { std::system((tmux() + " send-keys -t run " + keys).c_str()); }
    std::string screen(bool colours = false) const
    {
        return shell_output(tmux() + " capture-pane -t run -p" + (colours ? " -e" : ""));
    }
    std::string row(int r) const
    {
        const std::string s = screen();
        size_t at = 0;
        for (int i = 1; i < r && at != std::string::npos; ++i)
            at = s.find('\n', at) + 1;
        return s.substr(at, s.find('\n', at) - at);
    }
    bool wait_for(const std::string& text, int ms = 10000) const
    {
        for (int t = 0; t < ms; t += 50) {
            if (screen().find(text) != std::string::npos)
                return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        return false;
    }
    bool wait_for_row(int r, const std::string& text, int ms = 5000) const
    {
        for (int t = 0; t < ms; t += 50) {
            if (row(r).find(text) != std::string::npos)
                return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        return false;
    }
    // CPU time of the program in clock ticks: the process the pane started;
    // -1 when it cannot be read.
    long cpu_ticks() const
    {
        const std::string pid = file("pid");
        if (pid.empty())
            return -1;
        std::ifstream stat("/proc/" + pid.substr(0, pid.find('\n')) + "/stat");
        if (!stat)
            return -1;
        std::string field;
        long ticks = 0;
        for (int i = 1; i <= 15 && stat >> field; ++i)
            if (i == 14 || i == 15)
                ticks += std::stol(field);
        return ticks;
    }
    std::string file(const std::string& name) const { return read_file(dir + "/" + name); }
};

TEST(TerminalSession, WholeRunInAn80By24Pane)
{
    if (std::system("command -v tmux > /dev/null") != 0)
        GTEST_SKIP() << "tmux is not installed";
    TmuxPane pane;
    pane.start(XRD_BINARY);
    ASSERT_TRUE(pane.wait_for("checking data sets")) << pane.screen();
    // Silicon in copper radiation, typed.
    pane.send("1 Enter Enter Enter Enter 5.431 Enter Enter Enter 1 Enter 8 Enter 14 Enter");
    for (const char* p : {"0,0,0", "0,.5,.5", ".5,0,.5", ".5,.5,0", ".25,.25,.25", ".25,.75,.75", ".75,.25,.75", ".75,.75,.25"})
        pane.send(std::string("'") + p + "' Enter");
    ASSERT_TRUE(pane.wait_for("SYSTEM=cubic")) << pane.screen();

    // The plot with its texts and its braille trace, all within 24 rows.
    const std::string plot = pane.screen();
    EXPECT_NE(plot.find("use the < > keys to scroll through peak data, space to end"), std::string::npos) << plot;
    EXPECT_NE(plot.find("Info saved in file 'TRACE.DAT'"), std::string::npos);
    EXPECT_NE(plot.find(" 0       20      40      60      80      100     120     140     160     180"), std::string::npos);
    EXPECT_NE(plot.find("\xe2\xa3"), std::string::npos) << "braille dots of the trace";  // U+28C0..U+28FF
    EXPECT_EQ(plot.find("enlarge"), std::string::npos);
    EXPECT_NE(pane.row(4).find("28.44     28.51      1 1 1       100"), std::string::npos) << pane.row(4);

    // The browser keys move the line at row 4; from peak 1 "<" wraps to the last.
    pane.send("'>'");
    EXPECT_TRUE(pane.wait_for_row(4, "47.3      47.42")) << pane.row(4);
    pane.send("'<' '<'");
    EXPECT_TRUE(pane.wait_for_row(4, "158.61    160.17     4 4 4")) << pane.row(4);

    // The waiting browser takes no CPU.
    const long before = pane.cpu_ticks();
    ASSERT_GE(before, 0) << "the program's process is not found";
    std::this_thread::sleep_for(std::chrono::milliseconds(1000));
    EXPECT_LE(pane.cpu_ticks() - before, 5);

    // Space: the thank-you screen on red.
    pane.send("Space");
    ASSERT_TRUE(pane.wait_for("Thank You")) << pane.screen();
    EXPECT_NE(pane.row(10).find("                                   Thank You"), std::string::npos) << pane.row(10);
    EXPECT_NE(pane.screen(true).find("41m"), std::string::npos) << "red background";
    // Any key ends the program with status 0 and the terminal as it was.
    pane.send("q");
    for (int t = 0; t < 200 && (pane.file("status").empty() || pane.file("modes").empty()); ++t)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_EQ(pane.file("status"), "0\n");
    const std::string modes = pane.file("modes");
    for (const char* mode : {"icanon", "echo", "isig"}) {
        EXPECT_NE(modes.find(mode), std::string::npos) << mode << "\n" << modes;
        EXPECT_EQ(modes.find(std::string("-") + mode + " "), std::string::npos) << mode << "\n" << modes;
    }
    EXPECT_EQ(shell_output(pane.tmux() + " display -p -t run '#{alternate_on}'"), "0\n") << "back on the normal screen";
    EXPECT_EQ(shell_output(pane.tmux() + " display -p -t run '#{cursor_flag}'"), "1\n") << "cursor shown";
    EXPECT_EQ(pane.file("trace.dat"), read_file(XRD_TEST_DATA "/silicon.trace.dat"));
}

// A terminal type the machine has no description of, as an ssh login from
// kitty brings along: the program assumes xterm-256color, says so on
// standard error, and shows the braille plot, not line mode.
TEST(TerminalSession, UnknownTerminalTypeStillShowsThePlot)
{
    if (std::system("command -v tmux > /dev/null") != 0)
        GTEST_SKIP() << "tmux is not installed";
    // Where the machine knows kitty's own type (ncurses-term), one it cannot.
    const std::string type =
        std::system("infocmp xterm-kitty > /dev/null 2>&1") == 0 ? "xrd-unknown-terminal" : "xterm-kitty";
    TmuxPane pane;
    pane.start("TERM=" + type + " " XRD_BINARY " --cif " XRD_TEST_DATA "/cif/silicon.cif --target Cu 2> err");
    ASSERT_TRUE(pane.wait_for("checking data sets")) << pane.screen();
    pane.send("x");
    ASSERT_TRUE(pane.wait_for("SYSTEM=cubic")) << pane.screen();
    const std::string plot = pane.screen();
    EXPECT_NE(plot.find("\xe2\xa3"), std::string::npos) << plot;
    EXPECT_NE(pane.row(4).find("28.44     28.51      1 1 1       100"), std::string::npos) << pane.row(4);
    pane.send("Space");
    ASSERT_TRUE(pane.wait_for("Thank You")) << pane.screen();
    pane.send("q");
    for (int t = 0; t < 200 && pane.file("status").empty(); ++t)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_EQ(pane.file("status"), "0\n");
    const std::string err = pane.file("err");
    EXPECT_NE(err.find("no terminal description for TERM=" + type + " here: assuming xterm-256color\n"),
              std::string::npos)
        << err;
}

}  // namespace
