/*
 * Renders one frame reported by the driver as a line of text or as a JSON object. Both forms draw
 * on the same helpers for the time, the bytes, the kind and the verdict, so they agree on what
 * they say of a frame. The kind is worked out from the direction and the first bytes, while the
 * verdict comes from the driver's own field. The functions keep no state; the caller passes the
 * start time with each call.
 */
#include "traffic_format.h"

#include <cstdio>
#include <initializer_list>
#include <string_view>

#include "output_format.h"

namespace pondus::cli {
namespace {

constexpr uint8_t kXon = 0x11;
constexpr uint8_t kXoff = 0x13;

std::string hexBytes(const PondusTraffic &traffic) {
    std::string text;
    const int length = traffic.length < 0 ? 0 : traffic.length;
    // A negative length shows nothing, and a length beyond the array stops at the array's end.
    for (int i = 0; i < length && i < static_cast<int>(sizeof traffic.bytes); ++i) {
        char piece[4];
        // A masked byte is shown as the log shows it.
        if (traffic.secret && traffic.bytes[i] == '*' && i >= 3) {
            // The first three bytes stay in hexadecimal even when one of them is '*' (2A), since
            // they say what the frame is.
            std::snprintf(piece, sizeof piece, "**");
        } else {
            std::snprintf(piece, sizeof piece, "%02X", traffic.bytes[i]);
        }
        if (!text.empty()) text += ' ';
        text += piece;
    }
    return text;
}

// Built by appending: GCC 12 at -O3 takes the chained + of short strings for an overlapping
// copy (-Wrestrict).
std::string joined(std::initializer_list<std::string_view> parts) {
    std::string text;
    for (std::string_view part : parts) text += part;
    return text;
}

std::string commandByte(uint8_t command) {
    return joined({"'", printable(std::string(1, static_cast<char>(command))), "'"});
}

const char *verdictName(int verdict) {
    switch (verdict) {
        case PONDUS_FRAME_BAD_CHECK:
            return "dropped: check byte wrong";
        case PONDUS_FRAME_MALFORMED:
            return "dropped: malformed";
        default:
            return "";
    }
}

double secondsSince(const PondusTraffic &traffic, uint64_t startUs) {
    // The times are unsigned, so a frame stamped before the start would wrap to a huge number; it
    // is shown at 0 instead.
    return traffic.timeUs >= startUs ? static_cast<double>(traffic.timeUs - startUs) / 1e6 : 0.0;
}

}  // namespace

std::string trafficKind(const PondusTraffic &traffic) {
    const uint8_t *b = traffic.bytes;
    const int n = traffic.length;
    if (traffic.direction == PONDUS_TRAFFIC_SENT) {
        if (n == 1 && b[0] == kXon) return "XON";
        if (n == 1 && b[0] == kXoff) return "XOFF";
        if (n >= 3 && b[0] == 0x02 && b[1] == 'R')
            return joined({"read request ", commandByte(b[2])});
        if (n >= 3 && b[0] == 0x02 && b[1] == 'W') {
            return joined({"write ", commandByte(b[2]), traffic.secret ? ", secret masked" : ""});
        }
        return "bytes";
    }
    // Guards the reads of b[1] and b[2] below.
    if (n < 3) return "frame";
    switch (b[1]) {
        case '0':
            return "weight";
        case 'a':
            return "counts";
        case 'W':
            return joined({"acknowledgement: ", statusText(b[2])});
        case 'R':
            // Gives the frame's full length, even where hexBytes stops at the array's end.
            return joined({"read reply ", std::to_string(n), " bytes"});
        default:
            return "frame";
    }
}

std::string trafficLine(const PondusTraffic &traffic, uint64_t startUs) {
    char time[32];
    // Eleven places with six decimals keep the arrows in one column up to 9999.999999 seconds.
    std::snprintf(time, sizeof time, "%11.6f", secondsSince(traffic, startUs));
    std::string line = joined({time, traffic.direction == PONDUS_TRAFFIC_SENT ? " -> " : " <- ",
                               hexBytes(traffic), "  ", trafficKind(traffic)});
    if (const std::string verdict = verdictName(traffic.verdict); !verdict.empty()) {
        line += joined({" (", verdict, ")"});
    }
    if (traffic.skipped) {
        line += joined({" [", std::to_string(traffic.skipped), " frames not shown]"});
    }
    return line;
}

nlohmann::json trafficJson(const PondusTraffic &traffic, uint64_t startUs) {
    const bool sent = traffic.direction == PONDUS_TRAFFIC_SENT;
    nlohmann::json json{{"seconds", secondsSince(traffic, startUs)},
                        {"direction", sent ? "sent" : "received"},
                        {"bytes", hexBytes(traffic)},
                        {"kind", trafficKind(traffic)},
                        {"secret", traffic.secret != 0},
                        {"skipped", traffic.skipped}};
    if (!sent) {
        const std::string verdict = verdictName(traffic.verdict);
        // Any verdict that verdictName has no text for becomes "taken". Sent frames get no
        // "verdict" key at all, so a reader of the JSON must not expect one.
        json["verdict"] = verdict.empty() ? "taken" : verdict;
    }
    return json;
}

}  // namespace pondus::cli
