// The listening socket's options, set before it is bound.
#pragma once

#include <boost/asio/ip/tcp.hpp>
#include <boost/system/error_code.hpp>

namespace pondus::serve {

// A restart binds the port again at once, while the former run's connections linger, and
// no other program can take the port while the service listens on it. Linux: SO_REUSEADDR
// (it never lets a second socket listen on the port). Windows: SO_EXCLUSIVEADDRUSE (there,
// SO_REUSEADDR would let another program bind the very port the service listens on).
void setListeningOptions(boost::asio::ip::tcp::acceptor &acceptor,
                         boost::system::error_code &error);

}  // namespace pondus::serve
