// xrdtrace: simulates an X-ray powder diffraction pattern for a crystal
// described at the keyboard. With no arguments it is the interactive
// program; the options below only add to it.
#include <csignal>
#include <cstdio>
#include <memory>
#include <string>
#include <string_view>
#include <fcntl.h>
#include <unistd.h>

#include "driver/options.h"
#include "driver/run_options.h"
#include "driver/program.h"
#include "platform/platform.h"
#include "platform/scripted_front_end.h"
#include "platform/terminal/terminal_front_end.h"

namespace {

// Descriptors 0, 1 and 2 must be open before any file is: a file opened on
// one of them would receive what is meant for that stream.
void open_standard_descriptors()
{
    for (int fd = 0; fd <= 2; ++fd)
        if (fcntl(fd, F_GETFD) < 0) {
            const int opened = open("/dev/null", fd == 0 ? O_RDONLY : O_WRONLY);
            if (opened >= 0 && opened != fd) {
                dup2(opened, fd);
                close(opened);
            }
        }
}

}  // namespace

int main(int argc, char** argv)
{
    open_standard_descriptors();
    const ParsedOptions parsed = parse_options(argc, argv);
    if (!parsed.error.empty()) {
        std::fprintf(stderr, "xrdtrace: %s\n%s", parsed.error.c_str(), usage_line());
        return 2;
    }
    const Options& options = parsed.options;
    if (options.help) {
        std::fputs(usage_text(), stdout);
        return 0;
    }
    if (options.version) {
        std::printf("xrdtrace %s\n", XRD_VERSION);
        return 0;
    }

    RunState s;
    CoherentRun coherent;
    const std::string refusal = apply_options(s, options, coherent);
    if (!refusal.empty()) {
        std::fprintf(stderr, "xrdtrace: %s\n", refusal.c_str());
        return 2;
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

    const int status = run_program(s, coherent);
    front->present(platform.screen);  // the last screen, e.g. the error screen, which has no wait of its own
    front.reset();  // gives the terminal back, or sends the rest of the transcript
    if (!s.deferred_messages.empty())
        std::fputs(s.deferred_messages.c_str(), stderr);
    return status;
}
