/*
 * Turns the driver's records (readings, line statistics, spans, SPEC blocks) into text lines and
 * JSON objects, and judges whether a status, the line counts or a reading contradict the chosen
 * family. Weight fields run through fieldText, trimmed and plainWeight before they are shown or
 * tested for a number. The statistics in text and in JSON are built from one table, counts, and
 * share weightCheckName for the check byte. The JSON builders return values, which jsonLine turns
 * into output. No state is kept between calls.
 */
#include "output_format.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <vector>

namespace pondus::cli {
namespace {

// strnlen stops at the field's size, so a field filled to its last byte without a terminating zero
// is not read past its end.
std::string fieldText(const char *field, size_t fieldSize) {
    return std::string(field, strnlen(field, fieldSize));
}

// Only blanks are cut; tabs and other control characters stay. After the early return at least one
// other character exists, so the search for the last one succeeds.
std::string trimmed(std::string_view text) {
    const size_t first = text.find_first_not_of(' ');
    if (first == std::string_view::npos) return "";
    const size_t last = text.find_last_not_of(' ');
    return std::string(text.substr(first, last - first + 1));
}

// One leading sign, digits and at most one point, with at least one digit: ".5" and "5." pass,
// while "", "-", "." and "1 2" do not.
bool isPlainDecimal(std::string_view text) {
    size_t i = text.empty() || (text[0] != '-' && text[0] != '+') ? 0 : 1;
    bool digits = false;
    bool point = false;
    for (; i < text.size(); ++i) {
        if (std::isdigit(static_cast<unsigned char>(text[i]))) {
            digits = true;
        } else if (text[i] == '.' && !point) {
            point = true;
        } else {
            return false;
        }
    }
    return digits;
}

}  // namespace

std::string plainWeight(const char *field, size_t fieldSize) {
    std::string text = trimmed(fieldText(field, fieldSize));
    if (!isPlainDecimal(text)) return text;
    // text[0] exists here, because isPlainDecimal refuses an empty text. For "-01.250" sign is 1,
    // cut moves from 1 to 2 and stops at the "1", and erasing one character at index 1 gives
    // "-1.250".
    const size_t sign = text[0] == '-' || text[0] == '+' ? 1 : 0;
    // Keep one digit before the point: "000.000" is "0.000", ".5" stays ".5".
    size_t cut = sign;
    while (cut + 1 < text.size() && text[cut] == '0' &&
           std::isdigit(static_cast<unsigned char>(text[cut + 1]))) {
        ++cut;
    }
    text.erase(sign, cut - sign);
    // Only the plus goes, and only after the zeros, since sign still counted it: "+05" becomes
    // "+5", then "5".
    if (text[0] == '+') text.erase(0, 1);
    return text;
}

// The order of the tests decides which reason is given. A lost line comes first, whatever the last
// reading said, and the null test has to stand before the flags are looked at. Overflow and
// underflow come before the empty weight text, so they are named even when no weight was sent.
std::string noStableReadingText(const ScaleData *last, bool lineLost, int timeoutMs) {
    const std::string within = " within " + std::to_string(timeoutMs) + " ms";
    if (lineLost) {
        return (last ? "no stable reading" : "no reading from the board") + within +
               ": the port was lost (the driver tries to reopen it)";
    }
    if (!last) return "no reading from the board" + within;
    const std::string noStable = "no stable reading" + within;
    if (last->overflow) return noStable + ": the reading is over the scale's capacity";
    if (last->underflow) return noStable + ": the reading is below the zero range";
    if (last->weight[0] == '\0') {
        return noStable + ": the board sends inner counts, not weights (see weight-output)";
    }
    if (last->stable != 1) return noStable + ": the reading is not stable";
    // Stable and in range, yet not taken: the frames carry counts (a Telvo or Orvel board
    // sends a weight text in them too), or the reading settled just as the time ran out.
    return noStable +
           ": the last reading is stable but no weight to sell by (inner-count "
           "output? see weight-output)";
}

// Any nonzero value counts as set. With stable and net set the result is "STABLE NET"; the blank
// is added only once a name is there.
std::string flagNames(const ScaleData &r) {
    const struct {
        int32_t value;
        const char *name;
    } flags[] = {{r.stable, "STABLE"},   {r.zero, "ZERO"},          {r.net, "NET"},
                 {r.digTare, "DIGTARE"}, {r.presetTare, "PSTTARE"}, {r.span, "SPAN"},
                 {r.overflow, "OF"},     {r.underflow, "UF"}};
    std::string names;
    for (const auto &flag : flags) {
        if (!flag.value) continue;
        if (!names.empty()) names += ' ';
        names += flag.name;
    }
    return names.empty() ? "-" : names;
}

std::string readingLine(const ScaleData &r, std::string_view unit) {
    // The suffix brings its own leading blank, so an unknown unit leaves no gap behind the number.
    const std::string suffix = unit.empty() ? "" : std::string(" ").append(unit);
    char line[256];
    // %8s pads short weights on the left, so the columns stay in place from line to line; a longer
    // text is not cut but shifts the rest. The temporary strings behind c_str() live until the
    // call has returned.
    std::snprintf(line, sizeof line, "weight %8s%s  tare %8s%s  %s  inner count %d  A/D count %d",
                  plainWeight(r.weight, sizeof r.weight).c_str(), suffix.c_str(),
                  plainWeight(r.tare, sizeof r.tare).c_str(), suffix.c_str(), flagNames(r).c_str(),
                  static_cast<int>(r.innerCount), static_cast<int>(r.adCount));
    return line;
}

std::string monitorHeading(std::string_view family, std::string_view familySource,
                           std::string_view port, std::string_view unit,
                           std::string_view unitSource) {
    std::string line = std::string("monitor: ").append(family);
    line.append(" board on ").append(port).append(" (").append(familySource).append("), ");
    // Without a unit its source has nothing to explain, so unitSource is left out too.
    if (unit.empty()) return line + "unit not known";
    line.append("weights in ").append(unit).append(" (from ").append(unitSource).append(")");
    return line;
}

std::string unitOfSpecBlock(const uint8_t *block) {
    // Compared as characters, not as numbers: '2' gives "kg", while a byte of value 2 gives "g".
    return block[1] >= '1' && block[1] <= '3' ? "kg" : "g";
}

bool statusPointsToAnotherFamily(uint8_t status, bool verification) {
    // '1' counts as a sign after an ordinary command but not after a verification. '0' and '2' to
    // '6' never count; '7' or a control byte does in both cases.
    return (status == '1' && !verification) || status < '0' || status > '6';
}

bool linePointsToAnotherFamily(const PondusLineStatistics &s, bool awaitingReply) {
    // Damaged bytes are left out of the sum, so a line that shows nothing but those gives no hint.
    // With no weight frame, three malformed ones are a sign; a single weight frame is enough to
    // withdraw it, unless a reply is awaited and readReplies is above zero.
    const uint64_t unread =
        s.otherFrames + s.droppedCheckByte + s.droppedMalformed + s.droppedOverlong;
    return (s.weightFrames == 0 && unread > 0) || (awaitingReply && s.readReplies > 0);
}

bool readingPointsToAnotherFamily(const ScaleData &r) {
    const std::string tare = plainWeight(r.tare, sizeof r.tare);
    // A tare such as "0.000" is a number without a nonzero digit, so it means no tare. An empty or
    // unreadable tare text is not a number and proves nothing: NET beside it is not taken as a
    // contradiction.
    const bool noTare =
        isPlainDecimal(tare) && tare.find_first_of("123456789") == std::string::npos;
    return ((r.digTare || r.presetTare) && !r.net) || (r.net && noTare);
}

std::string anotherFamilyHint(const char *familyName) {
    return std::string("the board's answers do not fit the ") + familyName +
           " family: is --family right? (pondus-cli detect finds the board's family)";
}

WeightCheckState weightCheckState(const PondusLineStatistics &statistics) {
    return {statistics.weightCheckSetting, statistics.weightCheckActive != 0};
}

std::string weightCheckName(int setting) {
    switch (setting) {
        case PONDUS_WEIGHT_CHECK_AUTO:
            return "auto";
        case PONDUS_WEIGHT_CHECK_ON:
            return "on";
        case PONDUS_WEIGHT_CHECK_OFF:
            return "off";
        default:
            return "setting " + std::to_string(setting);
    }
}

std::string weightCheckLine(const WeightCheckState &check) {
    std::string line = "check byte: " + weightCheckName(check.setting);
    // Only in auto mode does the check depend on the board; on and off are what they say.
    if (check.setting == PONDUS_WEIGHT_CHECK_AUTO) {
        line += check.active ? ", checking now"
                             : ", not yet (the board has not yet shown it follows the rule)";
    }
    return line;
}

namespace {

// Beside a reading and in the statistics alike, so that each JSON line stands on its own.
void addWeightCheck(const WeightCheckState &check, nlohmann::json *json) {
    (*json)["weightCheck"] = weightCheckName(check.setting);
    (*json)["weightCheckActive"] = check.active;
}

}  // namespace

nlohmann::json readingJsonWithCheck(const ScaleData &reading, const ReadingContext &context,
                                    const WeightCheckState &check) {
    nlohmann::json json = readingJson(reading, context);
    addWeightCheck(check, &json);
    return json;
}

nlohmann::json carNoJson(std::string_view carNo) {
    return {{"carNo", carNo}};
}

std::string jsonLine(const nlohmann::json &value) {
    // By default dump throws on bytes that are not UTF-8. JSON that holds text from the board,
    // such as carNo, should therefore be printed through here. The indent of -1 keeps the value on
    // one line.
    return value.dump(-1, ' ', true, nlohmann::json::error_handler_t::replace);
}

namespace {

struct Count {
    const char *text;  // for people
    const char *key;   // for JSON
    uint64_t value;
};

// Both output forms loop over this table, so a counter added here appears in each. The text keeps
// this order; nlohmann::json sorts its keys by name. The longest label has 25 characters and fits
// the 26-wide column of lineStatisticsText; a label over 26 would push its number out of line.
std::vector<Count> counts(const PondusLineStatistics &s) {
    return {{"weight frames", "weightFrames", s.weightFrames},
            {"read replies", "readReplies", s.readReplies},
            {"write acknowledgements", "writeAcks", s.writeAcks},
            {"other frames", "otherFrames", s.otherFrames},
            {"dropped: check byte wrong", "droppedCheckByte", s.droppedCheckByte},
            {"dropped: malformed field", "droppedMalformed", s.droppedMalformed},
            {"dropped: no end byte", "droppedOverlong", s.droppedOverlong},
            {"dropped: damaged byte", "droppedDamaged", s.droppedDamaged},
            {"reconnects", "reconnects", s.reconnects}};
}

}  // namespace

std::string lineStatisticsText(const PondusLineStatistics &statistics, int ms) {
    std::string text = "stats: what the driver saw in " + std::to_string(ms) + " ms\n";
    for (const Count &count : counts(statistics)) {
        char line[96];
        // The cast matches %llu on platforms where uint64_t is unsigned long. A line takes at most
        // 48 characters: 26 for the label, a blank, 20 digits and the line break.
        std::snprintf(line, sizeof line, "%-26s %llu\n", count.text,
                      static_cast<unsigned long long>(count.value));
        text += line;
    }
    return text + weightCheckLine(weightCheckState(statistics)) + "\n";
}

nlohmann::json lineStatisticsJson(const PondusLineStatistics &statistics, int ms) {
    nlohmann::json json{{"ms", ms}};
    for (const Count &count : counts(statistics)) json[count.key] = count.value;
    addWeightCheck(weightCheckState(statistics), &json);
    return json;
}

bool reportedStateDiffers(const ScaleData &a, const ScaleData &b) {
    // The weights are compared as sent, without trimming, so a change of padding alone counts as a
    // difference. Bytes behind the terminating zero do not. The flags are compared as set or not
    // set, so 1 and 2 are equal; a change of tare or NET alone is not reported.
    return fieldText(a.weight, sizeof a.weight) != fieldText(b.weight, sizeof b.weight) ||
           (a.stable != 0) != (b.stable != 0) || (a.zero != 0) != (b.zero != 0) ||
           (a.overflow != 0) != (b.overflow != 0) || (a.underflow != 0) != (b.underflow != 0);
}

std::string statusText(uint8_t status) {
    // Digits index the driver's texts; any other character is "Other" there as well.
    const unsigned index = status >= '0' && status <= '9' ? status - '0' : ~0u;
    return printable(std::string(1, static_cast<char>(status))) + " " + getScaleErrorMessage(index);
}

std::string specItems(const uint8_t *bytes) {
    std::string items;
    // Reads exactly 40 bytes, two per item, so the caller has to supply that many. Escaping each
    // pair on its own keeps 20 items even when bytes are unprintable; such an item is only wider.
    for (int i = 0; i < 40; i += 2) {
        if (i > 0) items += ' ';
        items += printable(std::string_view(reinterpret_cast<const char *>(bytes + i), 2));
    }
    return items;
}

std::string spanText(const SpanData &s) {
    return "full " + std::to_string(s.fullWeight) + ", calibrate " +
           std::to_string(s.calibrateWeight) + ", second " + std::to_string(s.secondWeight) +
           ", e2 " + std::to_string(s.e2) + ", e1 " + std::to_string(s.e1);
}

std::string versionBytes(const uint8_t *bytes) {
    char text[32];
    std::snprintf(text, sizeof text, "0x%02x 0x%02x 0x%02x", bytes[0], bytes[1], bytes[2]);
    return text;
}

nlohmann::json commandJson(std::string_view command) {
    return {{"command", command}};
}

nlohmann::json spanJson(const SpanData &s) {
    nlohmann::json json = commandJson("span-read");
    json["fullWeight"] = s.fullWeight;
    json["calibrateWeight"] = s.calibrateWeight;
    json["secondWeight"] = s.secondWeight;
    json["e2"] = s.e2;
    json["e1"] = s.e1;
    return json;
}

nlohmann::json versionJson(const uint8_t *bytes, std::string_view family,
                           std::string_view driverVersion) {
    nlohmann::json json = commandJson("version");
    json["adVersion"] = versionBytes(bytes);
    json["family"] = family;
    json["driverVersion"] = driverVersion;
    return json;
}

nlohmann::json portsJson(std::string_view lines) {
    constexpr std::string_view kArrow = " -> ";
    // An explicit array, so that no ports give [] and not null, which a default-made value would
    // be.
    nlohmann::json ports = nlohmann::json::array();
    while (!lines.empty()) {
        // find returns npos for a last line without a line break; min turns that into the end of
        // the text. The min below keeps remove_prefix within the view, as going past its end is
        // undefined.
        const size_t end = std::min(lines.find('\n'), lines.size());
        const std::string_view line = lines.substr(0, end);
        lines.remove_prefix(std::min(end + 1, lines.size()));
        if (line.empty()) continue;
        const size_t arrow = line.find(kArrow);
        // Without an arrow, substr(0, npos) is the whole line, so name and device are the same:
        // "/dev/ttyS0" gives both. With "a -> b" arrow is 1, and the device starts at index 5.
        ports.push_back(
            {{"name", line.substr(0, arrow)},
             {"device",
              arrow == std::string_view::npos ? line : line.substr(arrow + kArrow.size())}});
    }
    return {{"ports", ports}};
}

std::string sentence(std::string text) {
    if (!text.empty()) {
        // toupper is undefined for negative values, which a plain char beyond ASCII can have,
        // hence the cast. An empty text skips this and becomes ".".
        text[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(text[0])));
    }
    return text + ".";
}

std::string printable(std::string_view text) {
    std::string shown;
    for (const char c : text) {
        // Unsigned, so that a byte such as 0xE9 prints as \xE9 and is not sign-extended to eight
        // digits. An escape then takes four characters and the terminating zero, within the buffer
        // of 8. A backslash in the text is printable and stays as it is, so the result cannot
        // always be turned back into the bytes.
        const auto byte = static_cast<unsigned char>(c);
        if (byte >= 0x20 && byte <= 0x7E) {
            shown += c;
        } else {
            char escape[8];
            std::snprintf(escape, sizeof escape, "\\x%02X", byte);
            shown += escape;
        }
    }
    return shown;
}

}  // namespace pondus::cli
