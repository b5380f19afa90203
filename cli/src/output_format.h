// How pondus-cli shows what the board reports, as text and as JSON. Pure functions, no I/O.
#pragma once

#include <cstdint>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

#include "pondus.h"
#include "reading_json.h"

namespace pondus::cli {

// A weight text as people write it: blanks trimmed and the padding zeros of the integer
// part dropped ("001.250" -> "1.250", "-01.250" -> "-1.250"). A text that is not a plain
// decimal number is only trimmed. field is the record's zero-terminated text field.
std::string plainWeight(const char *field, size_t fieldSize);

// The weight frame check byte as the driver reports it: the setting WeightCheck
// (PONDUS_WEIGHT_CHECK_AUTO, _ON, _OFF) and whether the running stream checks it now.
struct WeightCheckState {
    int setting = PONDUS_WEIGHT_CHECK_AUTO;
    bool active = false;
    bool operator==(const WeightCheckState &) const = default;
};
WeightCheckState weightCheckState(const PondusLineStatistics &statistics);
// "auto", "on", "off"; "setting N" for a value the driver does not name.
std::string weightCheckName(int setting);
// "check byte: auto, checking now", "check byte: auto, not yet (...)", "check byte: on".
std::string weightCheckLine(const WeightCheckState &check);

// "weight    1.250 kg  tare    0.000 kg  STABLE NET  inner count 123  A/D count 4567": one
// reading; unit is "g", "kg", "lb", or empty when it is not known (then no unit is shown).
std::string readingLine(const ScaleData &reading, std::string_view unit = "");
// The same as pondus-serve's JSON object of a reading, with the check byte's state beside it
// ("weightCheck", "weightCheckActive").
nlohmann::json readingJsonWithCheck(const ScaleData &reading, const ReadingContext &context,
                                    const WeightCheckState &check);
// A CAR_NO the board sent: {"carNo":"..."}.
nlohmann::json carNoJson(std::string_view carNo);
// A JSON value as one line of plain ASCII, whatever bytes the board sent: characters beyond
// ASCII are escaped, and bytes that are not UTF-8 become U+FFFD.
std::string jsonLine(const nlohmann::json &value);

// The first line of monitor: "monitor: Zantor board on /dev/ttyUSB0 (family from --family),
// weights in kg (from the board's SPEC block)", or ", unit not known".
std::string monitorHeading(std::string_view family, std::string_view familySource,
                           std::string_view port, std::string_view unit,
                           std::string_view unitSource);

// The unit a SPEC block gives the weights: its second character "1", "2" or "3" is
// kilograms, anything else grams (block: the 40 characters).
std::string unitOfSpecBlock(const uint8_t *block);

// Signs that the family given is not the board's, for a message that asks to check
// --family. A status the board sends only to a frame whose block check it cannot match ("1",
// which a verification also sends for a number that does not match: verification), or one
// no board sends.
bool statusPointsToAnotherFamily(uint8_t status, bool verification);
// Frames arrived but none became a reading, or a read reply came that the driver could not
// give the request (awaitingReply: a read request is waiting for its reply).
bool linePointsToAnotherFamily(const PondusLineStatistics &statistics, bool awaitingReply);
// A reading whose flags contradict each other as a board of the family never sends them: a
// tare kind without NET, or NET without a tare. That is what the status characters of
// another family's frame look like when they are read by this family's rule.
bool readingPointsToAnotherFamily(const ScaleData &reading);
// "the board's answers do not fit the Zantor family: is --family right? (pondus-cli detect
// finds the board's family)".
std::string anotherFamilyHint(const char *familyName);

// The line statistics after listening for ms milliseconds: a heading line, one line per
// count ("weight frames               12") and the check byte's line; or one JSON object.
std::string lineStatisticsText(const PondusLineStatistics &statistics, int ms);
nlohmann::json lineStatisticsJson(const PondusLineStatistics &statistics, int ms);
// The names of the flags that are set, in a fixed order, separated by blanks; "-" for none.
std::string flagNames(const ScaleData &reading);
// Whether two readings differ in what "monitor --changes" reports: the weight, or the
// stable, zero, overflow or underflow state.
bool reportedStateDiffers(const ScaleData &a, const ScaleData &b);

// Why "stable" got no reading to sell by within timeoutMs, from the last reading (null when
// none arrived at all) and the line: "no stable reading within 1500 ms: the reading is not
// stable".
std::string noStableReadingText(const ScaleData *lastReading, bool lineLost, int timeoutMs);

// "3 Tare negative response": the board's status character and the driver's text for it.
std::string statusText(uint8_t status);

// The 40 bytes of a SPEC block as 20 items: "01 03 0A 00 ...".
std::string specItems(const uint8_t *bytes40);
// "full 15000, calibrate 10000, second 5000, e2 5, e1 2": in the order span-write takes.
std::string spanText(const SpanData &span);
// "0x21 0x04 0x10".
std::string versionBytes(const uint8_t *bytes3);

// The objects of --json for the commands that print one result. Each names its command, as
// {"command":"tare","accepted":true} does; a reading is readingJsonWithCheck's object.
nlohmann::json commandJson(std::string_view command);
// {"command":"span-read","fullWeight":30000,"calibrateWeight":10000,"secondWeight":20000,
//  "e2":10,"e1":5}
nlohmann::json spanJson(const SpanData &span);
// {"command":"version","adVersion":"0x21 0x04 0x10","family":"Zantor",
//  "driverVersion":"Zantor DLL v3.3"}
nlohmann::json versionJson(const uint8_t *bytes3, std::string_view family,
                           std::string_view driverVersion);
// {"ports":[{"name":"/dev/serial/by-id/usb-x","device":"/dev/ttyUSB0"},...]} from the lines of
// listPorts ("<link> -> <device>", or a device alone).
nlohmann::json portsJson(std::string_view lines);

// "the data" -> "The data.": a table text as a sentence of a help page.
std::string sentence(std::string text);
// Text with bytes outside printable ASCII shown as \xNN.
std::string printable(std::string_view text);

}  // namespace pondus::cli
