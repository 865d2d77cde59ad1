// The deadline of a run stopped by a signal, in a child process of its own
// (it ends the process): work that does not come to its end within the
// grace is ended for it, its prepared output removed, with one line and
// status 1; work that ends within the grace, or that no signal stops, goes
// on as it would have.
#include "driver/stop_deadline.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include "platform/files/output_file.h"
#include "support/temp_folder.h"

namespace {

namespace fs = std::filesystem;

struct Outcome {
    int status = -1;
    std::string err;
};

// In a child: an output prepared, a deadline, the flag set after `set_after`
// (never when negative), then work of `work_ms` that ends by finish() and
// a commit of the output. Standard error goes to err.txt.
Outcome run_child(const fs::path& dir, int set_after_ms, int work_ms)
{
    const pid_t pid = fork();
    if (pid == 0) {
        const int err = open((dir / "err.txt").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        dup2(err, STDERR_FILENO);
        OutputFile out;
        if (!output_file_prepare(out, "--fit-report", (dir / "f.json").string()).empty())
            _exit(9);
        std::atomic<bool> stop{false};
        StopDeadline deadline(stop, "stopped: nothing written\n", std::chrono::milliseconds(200));
        const auto start = std::chrono::steady_clock::now();
        while (std::chrono::steady_clock::now() - start < std::chrono::milliseconds(work_ms)) {
            if (set_after_ms >= 0 && std::chrono::steady_clock::now() - start >= std::chrono::milliseconds(set_after_ms))
                stop = true;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        deadline.finish();
        _exit(output_file_commit(out, "{}\n").empty() ? 0 : 8);
    }
    Outcome o;
    int status = 0;
    waitpid(pid, &status, 0);
    o.status = WIFEXITED(status) ? WEXITSTATUS(status) : -WTERMSIG(status);
    std::ifstream in(dir / "err.txt");
    o.err.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return o;
}

size_t entries_in(const fs::path& dir)
{
    size_t n = 0;
    for ([[maybe_unused]] const auto& e : fs::directory_iterator(dir))
        ++n;
    return n;
}

TEST(StopDeadline, WorkThatDoesNotEndInTimeIsEndedWithItsOutputRemoved)
{
    const TempFolder folder("xrdtrace-deadline");
    // The flag at 20 ms, the grace 200 ms, the work's own end only at 3 s.
    const Outcome o = run_child(folder.path, 20, 3000);
    EXPECT_EQ(o.status, 1);
    EXPECT_EQ(o.err, "stopped: nothing written\n");
    // Neither the file nor its temporary: only the child's err.txt.
    EXPECT_FALSE(fs::exists(folder.path / "f.json"));
    EXPECT_EQ(entries_in(folder.path), 1u);
}

TEST(StopDeadline, WorkThatEndsInTimeOrIsNotStoppedGoesOn)
{
    const struct {
        const char* what;
        int set_after_ms, work_ms;
    } cases[] = {{"no signal", -1, 200}, {"a signal and the end within the grace", 0, 10}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const TempFolder folder("xrdtrace-deadline");
        const Outcome o = run_child(folder.path, c.set_after_ms, c.work_ms);
        EXPECT_EQ(o.status, 0);
        EXPECT_EQ(o.err, "");
        EXPECT_TRUE(fs::exists(folder.path / "f.json"));
    }
}

}  // namespace
