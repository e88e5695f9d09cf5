#pragma once

#include <functional>
#include <thread>

// Threads started for background work. The system may refuse a thread (a process limit, no
// memory): a start here then says so instead of throwing, and the caller does the work another
// way or reports it. No exception leaves a thread started here; work catches what it has to
// report, and anything else it lets out is dropped with the thread.

// A thread running work, or none (not joinable) when the system refused one.
std::thread TryStartThread(std::function<void()> work);

// Runs work on a thread nobody joins, for work that is cancelled rather than waited for; false,
// and nothing runs, when the system refused the thread.
bool StartDetachedThread(std::function<void()> work);

// The same for work nobody waits for, which yields to the window: the thread runs at a lower
// priority (threads it starts inherit it).
bool StartBackgroundThread(std::function<void()> work);

// How many threads StartDetachedThread started are still running.
int DetachedThreadsRunning();

// The end of the program: a detached thread still running after a short while (cancelled work
// ends within milliseconds, a read from a share that hangs may not) must not have the program's
// statics destroyed under it, so the process then ends at once, its output flushed. Returns
// status when every such thread has ended.
int EndProgram(int status);

// For tests: the next count thread starts are refused, as the system refuses them.
void RefuseThreadStarts(int count);
