// The text file's buffer: lines reach the file when flushed or when the
// buffer fills, before the program waits, and a failed write is reported.
#include <gtest/gtest.h>

#include <fcntl.h>

#include "console/console.h"
#include "support/harness.h"
#include "support/memory_file.h"

namespace {

TEST(TextFile, EndedLinesReachTheFileWhenFlushedOrWhenTheBufferFills)
{
    MemoryFile m;
    TextFile f;
    m.attach(f);
    text_file_write(f, "first");
    text_file_end_line(f, "\r\n");
    EXPECT_EQ(m.contents(), "");
    text_file_flush(f);
    EXPECT_EQ(m.contents(), "first\r\n");
    // Far more than the buffer: all but the last part is written at once.
    const std::string line(99, 'x');
    for (int i = 0; i < 2000; ++i) {
        text_file_write(f, line);
        text_file_end_line(f, "\r\n");
    }
    EXPECT_GT(m.contents().size(), 100000u);
    text_file_close(f);  // writes the rest
    EXPECT_EQ(m.contents().size(), 7u + 2000u * 101u);
}

TEST(TextFile, AFailedWriteIsReportedWhenFlushed)
{
    TextFile f;
    text_file_attach(f, ::open("/dev/full", O_WRONLY | O_CLOEXEC), "trace.dat");
    text_file_write(f, "line");
    text_file_end_line(f, "\r\n");
    try {
        text_file_flush(f);
        ADD_FAILURE() << "no failure";
    } catch (const FileFailure& failure) {
        EXPECT_NE(std::string(failure.what()).find("cannot write trace.dat"), std::string::npos) << failure.what();
    }
    text_file_flush(f);  // the failed lines are not tried again
    text_file_close(f);
}

TEST(TextFile, TheReportIsOnDiskWhileAPromptWaits)
{
    // The scripted front end reads "5": by then the line printed before
    // the prompt is in the file.
    Harness h("5\n");
    print_item(h.s.console, Dest::Report, Item("report line"), Ending::EndOfLine);
    EXPECT_EQ(h.report_file.contents(), "");
    prompt_whole(h.s.console, "number? ");
    EXPECT_EQ(h.report_file.contents(), "report line\r\n");
    print_item(h.s.console, Dest::Report, Item("second"), Ending::EndOfLine);
    timed_wait(h.s.console, 0);
    EXPECT_EQ(h.report_file.contents(), "report line\r\nsecond\r\n");
}

}  // namespace
