// How a request's body is framed, judged from its header before the body is read. Pure.
//
// Beast takes a Transfer-Encoding whose last coding is not chunked (or an unknown one) as a
// request without a body, and would read the body's bytes as the next request: a request that
// carries a second one past the checks of the first. Such a request is refused, and the
// connection closed, before its body is read.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace pondus::serve {

// Nothing when the framing is one this service reads: no Transfer-Encoding, or in HTTP/1.1
// exactly one coding, chunked, over all Transfer-Encoding fields (`values`). Otherwise why not.
// HTTP/1.0 knows no transfer coding: there it is refused whatever it names.
std::optional<std::string> framingRefusal(unsigned version,
                                          const std::vector<std::string_view> &values);

}  // namespace pondus::serve
