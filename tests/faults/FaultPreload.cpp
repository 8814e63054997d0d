// Preloaded into a child process beside libfiu's POSIX wrappers: reads
// VERIMETRA_FAULT ("<point> <nth> <errno>") and makes the nth call through that
// point fail with that error (every call with nth 0); at the end writes the number
// of calls through the point to the file VERIMETRA_FAULT_COUNT names.

#define FIU_ENABLE 1
#include <fiu-control.h>
#include <fiu.h>

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

// Plain storage: no destructor of its own that could run before report().
char point[128] = {};
std::atomic<int> calls{0};
std::atomic<bool> triggered{false};
int nth = 0;

int decide(const char*, int*, void**, unsigned int*)
{
    const int call = ++calls;
    const bool fail = nth == 0 || call == nth;
    if (fail) {
        triggered = true;
    }
    return fail ? 1 : 0;
}

__attribute__((constructor)) void arm()
{
    const char* fault = std::getenv("VERIMETRA_FAULT");
    if (!fault) {
        return;
    }
    int error = 0;
    if (std::sscanf(fault, "%127s %d %d", point, &nth, &error) != 3) {
        point[0] = 0;
        return;
    }
    fiu_init(0);
    fiu_enable_external(point, 1, reinterpret_cast<void*>(std::intptr_t(error)), 0, decide);
}

__attribute__((destructor)) void report()
{
    if (point[0] == 0) {
        return;
    }
    fiu_disable(point);
    if (const char* to = std::getenv("VERIMETRA_FAULT_COUNT")) {
        if (std::FILE* file = std::fopen(to, "w")) {
            std::fprintf(file, "%d %d\n", calls.load(), triggered ? 1 : 0);
            std::fclose(file);
        }
    }
}

} // namespace
