/*
 * Converts between the characters of the configuration block and the rows of ones and zeros the
 * operator edits. The board family picks the mode through specModeOf, and the mode sets the size
 * of a unit, its label and the step between positions. SpecPageCore keeps the position and the
 * block: it shows a unit with specBitsText, turns the edited field back with specFieldValue, then
 * moves on. Nothing is remembered here between calls.
 */
#include "spec_block.h"

namespace demojol {

namespace {

int hexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

QString bits(unsigned value, int count) {
    QString text;
    for (int bit = count - 1; bit >= 0; --bit) text += (value >> bit) & 1 ? u'1' : u'0';
    return text;
}

}  // namespace

// Any code other than these two families, even an unknown one, gets digit mode.
SpecMode specModeOf(int adType) {
    return adType == AD_TYPE_TELVO || adType == AD_TYPE_ORVEL ? SpecMode::Byte : SpecMode::Digit;
}

QString specPositionLabel(SpecMode mode, int position) {
    // Position 6 gives "BYTE 3:" here, and position 5 gives "SPEC02-2" in digit mode.
    if (mode == SpecMode::Byte) return QStringLiteral("BYTE %1:").arg(position / 2);
    return QStringLiteral("SPEC%1-%2")
        .arg(position / 2, 2, 10, QLatin1Char('0'))
        .arg(position % 2 == 0 ? 1 : 2);
}

QString specBitsText(SpecMode mode, const ScaleSpec &spec, int position) {
    if (mode == SpecMode::Digit) {
        // "C" is 0x43, less 0x37 is 12, shown as "1100". Small letters come out right too: "a"
        // gives 0x2A, whose low four bits are 10.
        const auto code = static_cast<unsigned char>(spec.bytes[position]);
        // Letters count from "A" (0x41) and digits from "0"; the low four bits are shown.
        return bits((code > 0x40 ? code - 0x37u : code - 0x30u) & 0xFu, 4);
    }
    // "3F" gives 00111111, while a "7" followed by a zero byte stops after one digit and gives
    // 00000111.
    unsigned value = 0;
    for (int i = position; i < position + 2 && i < int(sizeof spec.bytes); ++i) {
        const int digit = hexValue(spec.bytes[i]);
        if (digit < 0) break;
        value = value * 16 + unsigned(digit);
    }
    return bits(value, 8);
}

QString specFieldValue(SpecMode mode, const QString &field) {
    const int count = mode == SpecMode::Digit ? 4 : 8;
    // The empty result is what makes SpecPageCore::store report failure, so it must stay distinct
    // from a field of zeros.
    if (field.size() < count) return QString();
    unsigned value = 0;
    for (int i = 0; i < count; ++i) value = value * 2 + (field[i] == u'1' ? 1 : 0);
    // The width count / 4 keeps leading zeros: "00001010" gives "0A", so a byte always fills both
    // of its characters.
    return QStringLiteral("%1").arg(value, count / 4, 16, QLatin1Char('0')).toUpper();
}

int nextSpecPosition(SpecMode mode, int position) {
    if (mode == SpecMode::Byte) return position + 2 > 38 ? 0 : position + 2;
    int next = position + 1;
    if (next > 39) next = 0;
    if (next >= 12 && next <= 19) next = 20;
    return next;
}

int previousSpecPosition(SpecMode mode, int position) {
    if (mode == SpecMode::Byte) return position - 2 < 0 ? 38 : position - 2;
    int previous = position - 1;
    if (previous < 0) previous = 39;
    if (previous >= 12 && previous <= 19) previous = 9;
    return previous;
}

QString specDumpText(const ScaleSpec &spec) {
    QString text = QStringLiteral("SPEC VALUE SUCCESSFULL (HEX):\n");
    for (int i = 0; i < int(sizeof spec.bytes); ++i) {
        if (i % 10 == 0) text += u'\n';
        text +=
            QStringLiteral("[0x%1]-").arg(uint(static_cast<unsigned char>(spec.bytes[i])), 0, 16);
    }
    return text;
}

QString specReadFailText(unsigned char status) {
    return QStringLiteral("Read SPEC Fail! Code=[%1]").arg(int(status));
}

}  // namespace demojol
