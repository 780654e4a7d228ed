#pragma once

#include <chrono>
#include <cstdlib>
#include <future>
#include <iostream>
#include <thread>

// Runs the function on a thread of its own and waits for it at most `seconds`. Guards tests
// against code that never returns: a hang ends the test binary with a message (the function
// may still be using the caller's memory, so there is no going on), instead of stalling the
// run until CTest's timeout.
template <typename Function>
bool runsWithin (double seconds, Function&& function)
{
    std::packaged_task<void()> task (std::forward<Function> (function));
    auto done = task.get_future();
    std::thread worker (std::move (task));
    if (done.wait_for (std::chrono::duration<double> (seconds)) == std::future_status::ready)
    {
        worker.join();
        return true;
    }
    std::cerr << "FAIL: still running after " << seconds << " s: it does not return" << '\n';
    std::_Exit (1);
}
