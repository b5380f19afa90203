// Server-Sent Events as the text a browser's EventSource reads.
#pragma once

#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>

namespace pondus::serve {

// "id: 3f9c01a2-7\nevent: reading\ndata: {...}\n\n": the id is the run's and the event's number
// in it, so that an id is never given twice, across restarts too. The JSON is written on one
// line, so one data line carries it.
std::string sseEvent(std::string_view run, uint64_t id, std::string_view type,
                     const nlohmann::json &data);
// The same without an id line: an event that shares the state, and so the id, of the event
// after it (EventSource keeps the id it had until then).
std::string sseEvent(std::string_view type, const nlohmann::json &data);

// An identifier of this run of the service: 16 hexadecimal digits, random.
std::string newRunId();

// JSON text that never throws: bytes that are not UTF-8 become U+FFFD.
std::string jsonText(const nlohmann::json &json);

// The event number a reconnecting EventSource sends in Last-Event-ID; none when the id is not
// one of this run's (another run's, or no id of ours).
std::optional<uint64_t> lastEventId(std::string_view header, std::string_view run);

}  // namespace pondus::serve
