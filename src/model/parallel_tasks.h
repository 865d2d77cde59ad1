// Tasks shared among threads: the calling thread and up to threads - 1
// helpers each take the next task index in turn. Used by both engines and
// the line order's join.
#pragma once

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <thread>
#include <vector>

// Runs task(i, worker) for every i < count on up to `threads` threads, the
// calling thread being worker 0, which first runs before() while the others
// start on the tasks. The first exception (in worker order) stops every
// thread taking more tasks and is rethrown once all have ended.
template <class Task, class Before>
void in_parallel(size_t count, int threads, const Task& task, const Before& before)
{
    const int workers = static_cast<int>(std::clamp<int64_t>(std::min<int64_t>(threads, static_cast<int64_t>(count)), 1, 4096));
    std::atomic<size_t> next{0};
    std::atomic<bool> stop{false};
    std::vector<std::exception_ptr> failures(static_cast<size_t>(workers));
    auto work = [&](int worker) {
        try {
            if (worker == 0)
                before();
            while (!stop.load(std::memory_order_relaxed)) {
                const size_t i = next.fetch_add(1);
                if (i >= count)
                    return;
                task(i, worker);
            }
        } catch (...) {
            failures[static_cast<size_t>(worker)] = std::current_exception();
            stop = true;
        }
    };
    std::vector<std::thread> helpers;
    for (int t = 1; t < workers; ++t)
        helpers.emplace_back(work, t);
    work(0);
    for (std::thread& t : helpers)
        t.join();
    for (const std::exception_ptr& failure : failures)
        if (failure)
            std::rethrow_exception(failure);
}

template <class Task>
void in_parallel(size_t count, int threads, const Task& task)
{
    in_parallel(count, threads, task, [] {});
}
