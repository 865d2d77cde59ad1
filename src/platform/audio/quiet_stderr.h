// Silences file descriptor 2 for the lifetime of the object. The audio
// libraries report missing cards, servers and plugins on standard error,
// which would scribble over the text screen.
#pragma once

struct QuietStderr {
    QuietStderr();
    ~QuietStderr();
    QuietStderr(const QuietStderr&) = delete;
    QuietStderr& operator=(const QuietStderr&) = delete;

    int saved = -1;  // the original descriptor 2, restored on destruction
};
