/*
 * Turns a board reading and the caller's context into JSON and decides whether the reading may be
 * sold by. Both the numeric JSON fields and the sellable check go through weightNumber, so a
 * reading marked sellable always has a numeric weight. The code keeps no state between calls.
 */
#include "reading_json.h"

#include <charconv>
#include <cstring>
#include <string_view>

namespace pondus {
namespace {

// strnlen stops at the field's size, so a text that fills the field without a terminator is not
// read past its end.
std::string fieldText(const char *field, size_t fieldSize) {
    return std::string(field, strnlen(field, fieldSize));
}

// Null keeps an unreadable text distinct from a real weight of 0.
nlohmann::json numberOrNull(const char *field, size_t fieldSize) {
    const std::optional<double> number = weightNumber(field, fieldSize);
    return number ? nlohmann::json(*number) : nlohmann::json(nullptr);
}

}  // namespace

std::optional<double> weightNumber(const char *field, size_t fieldSize) {
    std::string text = fieldText(field, fieldSize);
    const size_t first = text.find_first_not_of(' ');
    if (first == std::string::npos) return std::nullopt;
    // Only the outer blanks go; one between digits remains and is refused below. For example, "
    // 1,250" becomes "1,250", then "1.250", and yields 1.25.
    text = text.substr(first, text.find_last_not_of(' ') - first + 1);
    // Boards of some markets send a decimal comma.
    for (char &c : text) {
        if (c == ',') c = '.';
    }
    // from_chars takes neither a plus sign nor "inf", "nan" or hexadecimal: only plain decimals
    // pass the check below.
    size_t digits = 0;
    size_t points = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c >= '0' && c <= '9') {
            ++digits;
        } else if (c == '.') {
            ++points;
        } else if (!(c == '-' && i == 0)) {
            return std::nullopt;
        }
    }
    // Refuses "-" and ".", which have no digit, and "1,250.0", which has two points after the
    // comma is replaced.
    if (digits == 0 || points > 1) return std::nullopt;
    double value = 0;
    const char *end = text.data() + text.size();
    const auto [rest, error] = std::from_chars(text.data(), end, value);
    // The whole text must be consumed, and a value out of range for a double gives none as well.
    if (error != std::errc() || rest != end) return std::nullopt;
    return value + 0.0;  // -0.0 is 0 on a receipt
}

bool sellable(const ScaleData &r, const ReadingContext &context) {
    return r.stable && !r.overflow && !r.underflow && context.linkOnline && context.fresh &&
           weightNumber(r.weight, sizeof r.weight).has_value();
}

nlohmann::json readingJson(const ScaleData &r, const ReadingContext &context) {
    nlohmann::json json;
    json["weightText"] = fieldText(r.weight, sizeof r.weight);
    json["tareText"] = fieldText(r.tare, sizeof r.tare);
    json["weight"] = numberOrNull(r.weight, sizeof r.weight);
    json["tare"] = numberOrNull(r.tare, sizeof r.tare);
    json["unit"] = context.unit ? nlohmann::json(*context.unit) : nlohmann::json(nullptr);
    // The flags are 32-bit integers; comparing them with 0 makes JSON show true or false instead
    // of a number.
    json["stable"] = r.stable != 0;
    json["zero"] = r.zero != 0;
    json["net"] = r.net != 0;
    json["digitalTare"] = r.digTare != 0;
    json["presetTare"] = r.presetTare != 0;
    json["span"] = r.span != 0;
    json["overflow"] = r.overflow != 0;
    json["underflow"] = r.underflow != 0;
    json["innerCount"] = r.innerCount;
    json["adCount"] = r.adCount;
    json["sellable"] = sellable(r, context);
    json["fresh"] = context.fresh;
    json["link"] = context.linkOnline ? "online" : "offline";
    json["ageMs"] = context.ageMs;
    json["family"] = context.family;
    return json;
}

}  // namespace pondus
