#include "platform/stream_socket.h"

namespace pondus::serve {

// Winsock has no count of the bytes queued on a socket (SIO_TCP_INFO tells what is in flight,
// not what waits behind it, and Wine does not answer it): the connection counts its send
// buffer as full while a send would block.
std::optional<size_t> bytesQueuedInSystem(boost::asio::ip::tcp::socket &) {
    return std::nullopt;
}

}  // namespace pondus::serve
