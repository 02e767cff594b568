/*
 * Lowers the calling thread's priority on Linux and trims the heap under glibc; on other platforms
 * both functions have empty bodies.
 */
#include "platform/background.h"

#include <algorithm>
#include <cerrno>

#if defined(__GLIBC__)
#include <malloc.h>
#endif
#if defined(__linux__)
#include <sys/resource.h>
#include <unistd.h>
#endif

namespace gaugeloft::platform {

void GiveWayToTheWindow()
{
#if defined(__linux__)
    thread_local bool given = false;
    if (given)
        return;
    given = true;
    const auto self = static_cast<id_t>(gettid());
    // getpriority may rightly return -1, so only errno tells a failure.
    errno = 0;
    const int nice = getpriority(PRIO_PROCESS, self);
    if (errno == 0)
        setpriority(PRIO_PROCESS, self, std::min(nice + 5, 19));
#endif
}

void GiveBackFreedMemory()
{
#if defined(__GLIBC__)
    malloc_trim(0);
#endif
}

} // namespace gaugeloft::platform
