// xrdtrace: simulates an X-ray powder diffraction pattern for a crystal
// described at the keyboard. With no arguments it is the interactive
// program; the options below only add to it.
#include <csignal>
#include <cstdio>
#include <memory>
#include <string>
#include <string_view>
#include <unistd.h>

#include "driver/program.h"
#include "platform/platform.h"
#include "platform/scripted_front_end.h"
#include "platform/terminal/terminal_front_end.h"

namespace {

const char* const kUsage =
    "usage: xrdtrace [--peaks FILE] [--help] [--version]\n"
    "\n"
    "Simulates an X-ray powder diffraction pattern: choose the tube target, enter\n"
    "the unit cell and the atoms in it; the peak list goes to the report file\n"
    "trace.dat in the current directory.\n"
    "\n"
    "When standard input and output are not both terminals, the program runs\n"
    "scripted: every byte of standard input is one key press (a line end is\n"
    "Enter) and standard output receives a plain transcript of the console.\n"
    "\n"
    "options:\n"
    "  --peaks FILE  also write the ordered peak list in full precision to FILE,\n"
    "                as CSV\n"
    "  --help        show this text and exit\n"
    "  --version     show the version and exit\n";

int usage_error(const std::string& message)
{
    std::fprintf(stderr, "xrdtrace: %s\n%s", message.c_str(), "usage: xrdtrace [--peaks FILE] [--help] [--version]\n");
    return 2;
}

}  // namespace

int main(int argc, char** argv)
{
    RunState s;
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        if (arg == "--help") {
            std::fputs(kUsage, stdout);
            return 0;
        }
        if (arg == "--version") {
            std::printf("xrdtrace %s\n", XRD_VERSION);
            return 0;
        }
        if (arg == "--peaks") {
            if (i + 1 >= argc)
                return usage_error("option --peaks needs a file name");
            s.peaks_csv_path = argv[++i];
        } else if (arg.rfind("--peaks=", 0) == 0) {
            s.peaks_csv_path = std::string(arg.substr(8));
            if (s.peaks_csv_path.empty())
                return usage_error("option --peaks needs a file name");
        } else {
            return usage_error("unknown option '" + std::string(arg) + "'");
        }
    }

    const bool terminal = isatty(STDIN_FILENO) && isatty(STDOUT_FILENO);
    std::unique_ptr<FrontEnd> front;
    if (terminal)
        front = make_terminal_front_end();
    if (!front) {
        // A reader that goes away must not kill the run before the report is done.
        std::signal(SIGPIPE, SIG_IGN);
        front = std::make_unique<ScriptedFrontEnd>(STDIN_FILENO, STDOUT_FILENO);
    }
    Platform platform;
    platform.front = front.get();
    s.console.platform = &platform;

    const int status = run_program(s);
    front->present(platform.screen);  // the last screen, e.g. the error screen, which has no wait of its own
    front.reset();  // gives the terminal back, or sends the rest of the transcript
    if (!s.deferred_messages.empty())
        std::fputs(s.deferred_messages.c_str(), stderr);
    return status;
}
