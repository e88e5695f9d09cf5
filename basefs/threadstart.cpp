/*
 * Starts threads whose failures stay inside them, and keeps a count of the detached ones.
 * StartBackgroundThread builds on StartDetachedThread, and that on TryStartThread; EndProgram
 * reads the count to choose between a normal return and an immediate exit.
 */
#include "basefs/threadstart.h"

#include <atomic>
#include <chrono>
#include <cstdio>
#include <system_error>

#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace {

std::atomic<int> gRefusedStarts{0};
std::atomic<int> gDetachedRunning{0};

constexpr int kBackgroundNice = 10;
constexpr auto kDetachedGrace = std::chrono::milliseconds(100);

bool StartRefusedForTest()
{
    int left = gRefusedStarts.load();
    while (left > 0) {
        // A failed exchange reloads left, so concurrent starts never use up the same refusal or
        // take the count below zero.
        if (gRefusedStarts.compare_exchange_weak(left, left - 1))
            return true;
    }
    return false;
}

void RunCaught(const std::function<void()> &work) noexcept
{
    try {
        work();
    } catch (...) {
        // Work reports its own failures; what else it lets out must not end the program.
    }
}

} // namespace

std::thread TryStartThread(std::function<void()> work)
{
    if (StartRefusedForTest())
        return {};
    try {
        return std::thread([work = std::move(work)] { RunCaught(work); });
    } catch (const std::system_error &) {
    } catch (const std::bad_alloc &) {
    }
    return {};
}

bool StartDetachedThread(std::function<void()> work)
{
    // Counted before the start, so EndProgram cannot miss a thread that is just beginning; a
    // refused start takes it back.
    ++gDetachedRunning;
    std::thread thread = TryStartThread([work = std::move(work)] {
        // Caught here as well, so the count drops even when work throws.
        RunCaught(work);
        --gDetachedRunning;
    });
    if (!thread.joinable()) {
        --gDetachedRunning;
        return false;
    }
    thread.detach();
    return true;
}

bool StartBackgroundThread(std::function<void()> work)
{
    // Linux keeps the nice value per thread, so passing the thread's own id leaves the others'
    // priority alone.
    return StartDetachedThread([work = std::move(work)] {
        ::setpriority(PRIO_PROCESS, pid_t(::syscall(SYS_gettid)), kBackgroundNice); // refused: runs as it is
        work();
    });
}

int DetachedThreadsRunning()
{
    return gDetachedRunning.load();
}

int EndProgram(int status)
{
    const auto deadline = std::chrono::steady_clock::now() + kDetachedGrace;
    while (DetachedThreadsRunning() > 0 && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    if (DetachedThreadsRunning() == 0)
        return status;
    // _exit skips static destructors and also stdio's flushing, hence the explicit flush.
    std::fflush(nullptr);
    ::_exit(status);
}

void RefuseThreadStarts(int count)
{
    gRefusedStarts = count;
}
