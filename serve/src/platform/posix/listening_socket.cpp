/*
 * Sets a single option on the acceptor; a failure is reported through error, not thrown.
 */
#include "platform/listening_socket.h"

namespace pondus::serve {

void setListeningOptions(boost::asio::ip::tcp::acceptor &acceptor,
                         boost::system::error_code &error) {
    acceptor.set_option(boost::asio::socket_base::reuse_address(true), error);
}

}  // namespace pondus::serve
