// How pondus-cli shows what the board reports. Pure text functions, no I/O.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "pondus.h"

namespace pondus::cli {

// A weight text as people write it: blanks trimmed and the padding zeros of the integer
// part dropped ("001.250" -> "1.250", "-01.250" -> "-1.250"). A text that is not a plain
// decimal number is only trimmed. field is the record's zero-terminated text field.
std::string plainWeight(const char *field, size_t fieldSize);

// "weight    1.250  tare    0.000  STABLE NET  inner 123  ad 4567": one reading.
std::string readingLine(const ScaleData &reading);
// The same as one JSON object on one line.
std::string readingJson(const ScaleData &reading);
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

// A JSON string literal for text (quotes included); bytes that are not printable ASCII
// are escaped as \u00XX, so the line stays valid whatever the board sent.
std::string jsonString(std::string_view text);
// Text with bytes outside printable ASCII shown as \xNN.
std::string printable(std::string_view text);

}  // namespace pondus::cli
