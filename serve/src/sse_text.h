// Server-Sent Events as the text a browser's EventSource reads.
#pragma once

#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>

namespace pondus::serve {

// "id: 7\nevent: reading\ndata: {...}\n\n". The JSON is written on one line, so one data line
// carries it.
std::string sseEvent(uint64_t id, std::string_view type, const nlohmann::json &data);

// JSON text that never throws: bytes that are not UTF-8 become U+FFFD.
std::string jsonText(const nlohmann::json &json);

// The event id a reconnecting EventSource sends in Last-Event-ID; none when it is no number.
std::optional<uint64_t> lastEventId(std::string_view header);

}  // namespace pondus::serve
