/*
 * Claims the listening port exclusively, since Windows otherwise lets another socket bind it with
 * SO_REUSEADDR.
 */
#include "platform/listening_socket.h"

#include <boost/asio/detail/socket_option.hpp>

namespace pondus::serve {

void setListeningOptions(boost::asio::ip::tcp::acceptor &acceptor,
                         boost::system::error_code &error) {
    using ExclusiveAddressUse =
        boost::asio::detail::socket_option::boolean<SOL_SOCKET, SO_EXCLUSIVEADDRUSE>;
    // Has to be set before the bind; a failure goes to error.
    acceptor.set_option(ExclusiveAddressUse(true), error);
}

}  // namespace pondus::serve
