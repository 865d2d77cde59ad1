#include "driver/options.h"

#include <string_view>

namespace {

// Options that take a value, as "--name VALUE" or "--name=VALUE".
struct ValueOption {
    const char* name;
    std::string Options::*value;
};

constexpr ValueOption kValueOptions[] = {
    {"--peaks", &Options::peaks_path},
    {"--xy", &Options::xy_path},
};

}  // namespace

const char* usage_line() { return "usage: xrdtrace [--peaks FILE] [--xy FILE] [-h|--help] [--version]\n"; }

const char* usage_text()
{
    return "usage: xrdtrace [--peaks FILE] [--xy FILE] [-h|--help] [--version]\n"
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
           "  --xy FILE     also write the smoothed simulated trace to FILE as two\n"
           "                columns, 2theta in degrees and intensity\n"
           "  -h, --help    show this text and exit\n"
           "  --version     show the version and exit\n"
           "\n"
           "A file named by an option is checked before the first prompt and written\n"
           "once its content is known; a run that ends before then leaves none.\n";
}

ParsedOptions parse_options(int argc, const char* const* argv)
{
    ParsedOptions r;
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        if (arg == "--help" || arg == "-h") {
            r.options.help = true;
            continue;
        }
        if (arg == "--version") {
            r.options.version = true;
            continue;
        }
        bool known = false;
        for (const ValueOption& o : kValueOptions) {
            const std::string_view name = o.name;
            if (arg == name) {
                if (i + 1 >= argc) {
                    r.error = "option " + std::string(name) + " needs a value";
                    return r;
                }
                r.options.*o.value = argv[++i];
                known = true;
            } else if (arg.size() > name.size() && arg.substr(0, name.size()) == name && arg[name.size()] == '=') {
                r.options.*o.value = std::string(arg.substr(name.size() + 1));
                known = true;
            }
            if (known) {
                if ((r.options.*o.value).empty()) {
                    r.error = "option " + std::string(name) + " needs a value";
                    return r;
                }
                break;
            }
        }
        if (!known) {
            r.error = "unknown option '" + std::string(arg) + "'";
            return r;
        }
    }
    return r;
}
