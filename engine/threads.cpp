#include "engine/threads.h"

#if defined(__linux__)
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>
#endif

namespace eng {

void LowerThisThreadsPriority() {
#if defined(__linux__)
  if constexpr (kThreadsAvailable) {
    // On Linux a niceness belongs to the thread named by its id; raising it needs no rights.
    const auto self = static_cast<id_t>(syscall(SYS_gettid));
    const int now = getpriority(PRIO_PROCESS, self);
    if (now < 10) setpriority(PRIO_PROCESS, self, 10);
  }
#endif
}

}  // namespace eng
