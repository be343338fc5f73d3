// Linked into every test program. LLVM 14's OpenMP run-time frees its table
// of threads when it grows it, while a team thread it has just started may
// still be reading the old table: on a loaded machine a test program then
// crashed in the run-time. Here the table grows at start-up, before any
// team runs: 160 threads are registered with the run-time (each opens a team
// of one, which starts no thread), so that it doubles to 272 slots or more,
// where a test program uses about 40. They register one at a time: a thread
// registering while another grows the table would meet the same fault.
#include <omp.h>

#if defined(KMP_VERSION_MAJOR) && defined(__clang_major__) && __clang_major__ < 15

#include <condition_variable>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

namespace
{

const bool bTableGrown = [] {
    // The main thread first, the run-time's initial thread as without this.
#pragma omp parallel num_threads(1)
    {
    }
    constexpr size_t sizeThreads = 160;
    std::mutex Mtx;
    std::condition_variable Cv;
    size_t sizeRegistered = 0;
    bool bRelease = false;
    std::vector<std::thread> vecThreads;
    vecThreads.reserve(sizeThreads);
    try
    {
        for (size_t i = 0; i < sizeThreads; i++)
        {
            vecThreads.emplace_back([&] {
#pragma omp parallel num_threads(1)
                {
                }
                std::unique_lock<std::mutex> Lock(Mtx);
                sizeRegistered++;
                Cv.notify_all();
                Cv.wait(Lock, [&] { return bRelease; });
            });
            std::unique_lock<std::mutex> Lock(Mtx);
            Cv.wait(Lock, [&] { return sizeRegistered == vecThreads.size(); });
        }
    }
    catch (const std::system_error &)
    {
        // Fewer threads grow the table less; the tests still run.
    }
    {
        std::unique_lock<std::mutex> Lock(Mtx);
        Cv.wait(Lock, [&] { return sizeRegistered == vecThreads.size(); });
        bRelease = true;
        Cv.notify_all();
    }
    for (std::thread &Thread : vecThreads)
        Thread.join();
    return true;
}();

}  // namespace

#endif
