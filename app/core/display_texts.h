// The texts of the main dialog's display, made from the driver's payloads. No state, no
// widgets: bytes in, texts out.
#pragma once

#include <QString>
#include <cstdint>
#include <optional>

#include "display_interface.h"
#include "pondus.h"

namespace demojol {

// "TARE(g)" and "WEIGHT(g)" for weight unit 0, "TARE(kg)" and "WEIGHT(kg)" for the others,
// "TARE" and "WEIGHT" when the unit is not known: a caption never names a wrong unit.
QString unitCaption(DisplayInterface::Caption which, std::optional<int> weightUnit);

// "AD COUNT" over the tare display, "INNER COUNT" over the weight display.
QString countCaption(DisplayInterface::Caption which);

// The word a flag shows for this record, or the empty text: "ZERO"; "UF" for underload
// (also with overload), "OF" for overload; "STABLE", "SPAN", "PSTTARE", "DIGTARE", "NET".
QString flagText(DisplayInterface::Flag flag, const ScaleData &record);

// The status line after a data length notification: statusLine cut at its first blank,
// then " Data Length:28" (code 1), " Data Length:48" (code 2) or " Data Length:Unknow".
QString dataLengthStatus(const QString &statusLine, std::int32_t code);

// The Main page's A/D version text from the 4-byte reply: "AD version:(HEX):0x21 0x4 0x10 "
// for status "0", else "Read AD ver failed.code=[<status code>]".
QString adVersionText(const std::uint8_t *reply);

// The message area's text from the 9-byte CAR_NO reply: "CAR_NO VALUE (DEC):\n1-2-...-"
// for status "0", else "Read CAR_NO Fail! Code=[<status code>]".
QString carNoText(const std::uint8_t *reply);

// One line of the write acknowledgement log: "[3] W Command SUCCESSFUL...", or
// "[4] W Command Fail! ERROR Code=[51]" followed by the command refused, when known, and
// what the code means: " one-touch tare: tare refused".
QString writeAckLine(int number, std::uint8_t status, const QString &command = QString());

// What a refused command's status means, as the manual explains it: "1" a damaged frame,
// "2" no such command, "3" tare refused, "4" zero refused, "5" span switch off, the rest
// "refused".
QString refusalMeaning(std::uint8_t status);

// The weight unit a configuration block gives: item 0's second character "1", "2" or "3",
// anything else 0 (grams).
int weightUnitOf(const ScaleSpec &spec);

// The number of decimals a weight display text shows ("  1.250" 3, "1250" 0), or nothing for
// an empty text.
std::optional<int> decimalsOf(const QString &weightText);

// A span data weight, which is in the display's last digit, as the operator reads it on the
// display: "10.000 kg" for 10000 with three decimals and kilograms; with unknown decimals the
// number alone, with an unknown unit none; the empty text for a weight not known (0 or less).
QString spanWeightText(int value, std::optional<int> decimals, std::optional<int> weightUnit);

}  // namespace demojol
