// How many descriptors (sockets, the port, files) the service may hold open at once.
#pragma once

#include <cstddef>
#include <string>

namespace pondus::serve {

struct DescriptorRoom {
    bool enough = true;
    // For the log: the limit raised ("open files: limit raised from 1024 to 2576"), or why
    // there is not enough room; empty when nothing had to be done.
    std::string note;
};

// Makes room for `needed` open descriptors. Linux: raises the soft limit (RLIMIT_NOFILE, 1024
// under systemd unless LimitNOFILE= says otherwise) up to `needed` when it is lower and the hard
// limit allows it; otherwise not enough, naming the limit. Windows: sockets are handles without
// such a limit, so there is always room.
DescriptorRoom makeDescriptorRoom(size_t needed);

}  // namespace pondus::serve
