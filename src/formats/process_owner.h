#pragma once

#include <errno.h>
#include <signal.h>
#include <sys/types.h>

namespace moraven {

// Whether process `pid` has ended, so that the temporary files named after it belong to nobody: true only
// when the system says no such process exists. A process of another user (EPERM) still runs.
inline bool processHasEnded(pid_t pid) { return ::kill(pid, 0) != 0 && errno == ESRCH; }

}  // namespace moraven
