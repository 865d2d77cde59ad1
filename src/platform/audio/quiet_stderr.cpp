/*
 * Swaps descriptor 2 itself, so output that bypasses stdio is diverted too; saved is -1 when
 * nothing needs restoring.
 */
#include "platform/audio/quiet_stderr.h"

#include <cstdio>

#include <fcntl.h>
#include <unistd.h>

QuietStderr::QuietStderr()
{
    std::fflush(stderr);
    saved = fcntl(STDERR_FILENO, F_DUPFD_CLOEXEC, 0);
    if (saved < 0)
        return;
    const int null = open("/dev/null", O_WRONLY | O_CLOEXEC);
    if (null < 0 || dup2(null, STDERR_FILENO) < 0) {
        // Could not divert: keep the original and let diagnostics through.
        close(saved);
        saved = -1;
    }
    if (null >= 0)
        close(null);
}

QuietStderr::~QuietStderr()
{
    if (saved < 0)
        return;
    // Flushed while still diverted, so text buffered meanwhile goes to /dev/null, not the screen.
    std::fflush(stderr);
    dup2(saved, STDERR_FILENO);
    close(saved);
}
