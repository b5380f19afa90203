/*
 * Reads the length of a socket's send queue from the kernel.
 */
#include "platform/stream_socket.h"

#include <sys/ioctl.h>
#if defined(__linux__)
#include <linux/sockios.h>
#endif

namespace pondus::serve {

std::optional<size_t> bytesQueuedInSystem(boost::asio::ip::tcp::socket &socket) {
#if defined(SIOCOUTQ)
    int queued = 0;
    // A failed call gives nothing rather than 0, which would mean an empty queue.
    if (ioctl(socket.native_handle(), SIOCOUTQ, &queued) == 0 && queued >= 0) {
        return static_cast<size_t>(queued);
    }
#else
    (void)socket;
#endif
    return std::nullopt;
}

}  // namespace pondus::serve
