/*
 * Compares the soft limit of open files with the number asked for and raises it only when it is
 * too low and the hard limit leaves room. With soft 1024 and hard 4096, a need of 2576 raises the
 * soft limit to 2576, while a need of 5000 is refused with a note.
 */
#include "platform/descriptor_limit.h"

#include <sys/resource.h>

#include <cerrno>
#include <cstring>

namespace pondus::serve {

DescriptorRoom makeDescriptorRoom(size_t needed) {
    rlimit limit{};
    if (getrlimit(RLIMIT_NOFILE, &limit) != 0) {
        return {false, std::string("cannot read the limit of open files: ") + std::strerror(errno)};
    }
    const rlim_t wanted = static_cast<rlim_t>(needed);
    if (limit.rlim_cur == RLIM_INFINITY || limit.rlim_cur >= wanted) return {};
    if (limit.rlim_max != RLIM_INFINITY && limit.rlim_max < wanted) {
        return {false, "the limit of open files is " + std::to_string(limit.rlim_max) +
                           " (hard), below the " + std::to_string(needed) +
                           " the settings need: raise it (LimitNOFILE= in the unit, ulimit -n) "
                           "or lower max_streams"};
    }
    const rlim_t before = limit.rlim_cur;
    // Only the soft limit changes: the hard one goes back as it was read, because an unprivileged
    // process cannot raise it again once lowered.
    limit.rlim_cur = wanted;
    if (setrlimit(RLIMIT_NOFILE, &limit) != 0) {
        return {false, "cannot raise the limit of open files from " + std::to_string(before) +
                           " to " + std::to_string(needed) + ": " + std::strerror(errno)};
    }
    return {true, "open files: limit raised from " + std::to_string(before) + " to " +
                      std::to_string(needed)};
}

}  // namespace pondus::serve
