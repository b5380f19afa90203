// The editing rules of the board's 40-byte configuration block as the SPEC page shows it:
// one hexadecimal digit at a time for Zantor, Sivra and Quavin boards, one byte (two digits)
// at a time for Telvo and Orvel boards. No state, no widgets.
#pragma once

#include <QString>

#include "pondus.h"

namespace demojol {

enum class SpecMode {
    Digit,  // positions 0..39, four bits each
    Byte    // even positions 0..38, eight bits each
};

SpecMode specModeOf(int adType);

// The label over the bits: "SPEC%02d-1" or "SPEC%02d-2" (the item, and which of its two
// digits) in digit mode; "BYTE %d:" with the item in byte mode.
QString specPositionLabel(SpecMode mode, int position);

// The bits of the unit at position: four for a digit, eight for a byte, most significant
// first. A digit character counts by its low four bits (so a zero byte shows "0000"); a byte
// is read from up to two leading hexadecimal digits, and none gives 0.
QString specBitsText(SpecMode mode, const ScaleSpec &spec, int position);

// The characters a bits field stands for: one capital hexadecimal digit from the field's first
// four characters (digit mode) or two from its first eight (byte mode), each "1" a set bit
// and any other character a clear one. Empty when the field is shorter.
QString specFieldValue(SpecMode mode, const QString &field);

// Where NEXT and PREV lead. Digit mode skips positions 12 to 19 (items 6 to 9), and PREV
// from 20 lands on 9; both modes wrap around.
int nextSpecPosition(SpecMode mode, int position);
int previousSpecPosition(SpecMode mode, int position);

// "SPEC VALUE SUCCESSFULL (HEX):\n", then the 40 bytes as "[0x%x]-" in four lines of ten,
// each line begun with a line break.
QString specDumpText(const ScaleSpec &spec);

// The SPEC page's text after a refused read: "Read SPEC Fail! Code=[<status code>]".
QString specReadFailText(unsigned char status);

}  // namespace demojol
