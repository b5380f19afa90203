// A stream's socket: how much of what the service wrote its client has not taken yet.
#pragma once

#include <boost/asio/ip/tcp.hpp>
#include <cstddef>
#include <optional>

namespace pondus::serve {

// The bytes written to the socket that the peer has not acknowledged, still in the system's
// send queue (Linux: SIOCOUTQ); nothing where the system does not tell (Windows), and the
// caller estimates.
std::optional<size_t> bytesQueuedInSystem(boost::asio::ip::tcp::socket &socket);

}  // namespace pondus::serve
