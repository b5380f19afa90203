#include "sse_text.h"

#include <charconv>

namespace pondus::serve {

std::string jsonText(const nlohmann::json &json) {
    return json.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

std::string sseEvent(uint64_t id, std::string_view type, const nlohmann::json &data) {
    std::string text = "id: " + std::to_string(id) + "\nevent: ";
    text.append(type).append("\ndata: ").append(jsonText(data)).append("\n\n");
    return text;
}

std::optional<uint64_t> lastEventId(std::string_view header) {
    uint64_t id = 0;
    const auto [end, error] = std::from_chars(header.data(), header.data() + header.size(), id);
    if (header.empty() || error != std::errc() || end != header.data() + header.size()) {
        return std::nullopt;
    }
    return id;
}

}  // namespace pondus::serve
