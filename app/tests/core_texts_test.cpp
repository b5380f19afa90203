// The display texts, the tare entry conversion and the message copies, without a board and
// without widgets.
#include <QElapsedTimer>
#include <QSignalSpy>
#include <QtTest>
#include <cstdio>
#include <cstring>
#include <thread>

#include "core/app_state.h"
#include "core/calibration_page_core.h"
#include "core/data_exchange.h"
#include "core/display_texts.h"
#include "core/driver_message.h"
#include "core/main_page_commands.h"
#include "core/spec_block.h"
#include "core/window_bridge.h"

using namespace demojol;
using Caption = DisplayInterface::Caption;
using Flag = DisplayInterface::Flag;

// Qt Test runs the private slots one by one. A slot ending in _data fills a table, and the slot of
// the same name runs once per row, fetches the columns and compares them with what a core function
// returns. The bridge tests instead attach a handler to a WindowBridge, post through its
// PondusWindow and spin the event loop until the queued messages arrive. Slots share no state, so
// their order does not matter. The metatype declarations let the named types travel through
// QVariant, which addColumn and QFETCH need.
Q_DECLARE_METATYPE(demojol::DisplayInterface::Flag)
Q_DECLARE_METATYPE(ScaleData)
Q_DECLARE_METATYPE(demojol::SpecMode)

namespace {

// Takes pointers to members, so a row names just the fields that are on. The value-initialised
// record leaves the others at 0, and record({}) is a reading with no flag set.
ScaleData record(std::initializer_list<std::int32_t ScaleData::*> on) {
    ScaleData data{};
    for (auto field : on) data.*field = 1;
    return data;
}

}  // namespace

class CoreTextsTest : public QObject {
    Q_OBJECT

  private slots:
    // Unit 0 gives the gram captions, while 1, 2 and 3 share the kilogram ones. An unknown unit
    // drops the brackets as well, not just the letters in them. The count captions take no unit
    // argument.
    void unitCaptions() {
        QCOMPARE(unitCaption(Caption::Tare, 0), QStringLiteral("TARE(g)"));
        QCOMPARE(unitCaption(Caption::Weight, 0), QStringLiteral("WEIGHT(g)"));
        for (int unit : {1, 2, 3}) {
            QCOMPARE(unitCaption(Caption::Tare, unit), QStringLiteral("TARE(kg)"));
            QCOMPARE(unitCaption(Caption::Weight, unit), QStringLiteral("WEIGHT(kg)"));
        }
        // No unit known: none named.
        QCOMPARE(unitCaption(Caption::Tare, std::nullopt), QStringLiteral("TARE"));
        QCOMPARE(unitCaption(Caption::Weight, std::nullopt), QStringLiteral("WEIGHT"));
        QCOMPARE(countCaption(Caption::Tare), QStringLiteral("AD COUNT"));
        QCOMPARE(countCaption(Caption::Weight), QStringLiteral("INNER COUNT"));
    }

    void flagText_data() {
        QTest::addColumn<ScaleData>("data");
        QTest::addColumn<Flag>("flag");
        QTest::addColumn<QString>("text");
        QTest::newRow("stable") << record({&ScaleData::stable}) << Flag::Stable << "STABLE";
        // A different flag is set here, so the row fails if Flag::Stable reacts to something other
        // than its own field. The "net off" row does the same for Flag::Net.
        QTest::newRow("not stable") << record({&ScaleData::zero}) << Flag::Stable << "";
        QTest::newRow("zero") << record({&ScaleData::zero}) << Flag::Zero << "ZERO";
        QTest::newRow("underflow") << record({&ScaleData::underflow}) << Flag::Range << "UF";
        QTest::newRow("overflow") << record({&ScaleData::overflow}) << Flag::Range << "OF";
        // Range covers two fields with one text, so their priority matters: with both set,
        // underflow wins and the text is UF, not OF or a mix.
        QTest::newRow("both: UF") << record({&ScaleData::overflow, &ScaleData::underflow})
                                  << Flag::Range << "UF";
        QTest::newRow("in range") << record({}) << Flag::Range << "";
        QTest::newRow("span") << record({&ScaleData::span}) << Flag::Span << "SPAN";
        QTest::newRow("preset tare")
            << record({&ScaleData::presetTare}) << Flag::PresetTare << "PSTTARE";
        QTest::newRow("digital tare")
            << record({&ScaleData::digTare}) << Flag::DigitalTare << "DIGTARE";
        QTest::newRow("net") << record({&ScaleData::net}) << Flag::Net << "NET";
        QTest::newRow("net off") << record({&ScaleData::stable}) << Flag::Net << "";
    }
    void flagText() {
        QFETCH(ScaleData, data);
        QFETCH(Flag, flag);
        QFETCH(QString, text);
        // The namespace is spelled out because the slot has the same name as the function under
        // test and would hide it inside the class. The other slots named like their function do
        // the same.
        QCOMPARE(demojol::flagText(flag, data), text);
    }

    // Code 1 stands for length 28 and code 2 for 48; the row with code 7 shows the fallback for a
    // code that is neither.
    void dataLengthStatus_data() {
        QTest::addColumn<QString>("status");
        QTest::addColumn<int>("code");
        QTest::addColumn<QString>("result");
        QTest::newRow("short") << "PORT:/dev/pts/3" << 1 << "PORT:/dev/pts/3 Data Length:28";
        QTest::newRow("long") << "PORT:/dev/pts/3" << 2 << "PORT:/dev/pts/3 Data Length:48";
        QTest::newRow("unknown") << "PORT:COM1" << 7 << "PORT:COM1 Data Length:Unknow";
        // The status is fed back in with its earlier suffix. The old length has to be cut off
        // first, or the line would grow with each change.
        QTest::newRow("replaces the old length")
            << "PORT:COM1 Data Length:48" << 1 << "PORT:COM1 Data Length:28";
        // The separating blank belongs to the suffix, so it stays even when there is no status in
        // front of it.
        QTest::newRow("empty line") << "" << 1 << " Data Length:28";
        // The cut applies to the status before the suffix is added: of 130 characters 127 remain,
        // and the 15 of " Data Length:48" follow, 142 in all.
        QTest::newRow("only 127 characters are read")
            << QString(130, u'x') << 2 << QString(127, u'x') + " Data Length:48";
    }
    void dataLengthStatus() {
        QFETCH(QString, status);
        QFETCH(int, code);
        QFETCH(QString, result);
        QCOMPARE(demojol::dataLengthStatus(status, code), result);
    }

    void adVersionText_data() {
        QTest::addColumn<QByteArray>("reply");
        QTest::addColumn<QString>("text");
        // The first byte is the result, with the character '0' for success, and the three after it
        // are printed without leading zeros, so 0x0a becomes 0xa. The 0xff byte shows that values
        // are treated as unsigned.
        QTest::newRow("bytes in hexadecimal")
            << QByteArray("0\x01\x0a\xff", 4) << "AD version:(HEX):0x1 0xa 0xff ";
        QTest::newRow("board Zantor")
            << QByteArray("0\x21\x04\x10", 4) << "AD version:(HEX):0x21 0x4 0x10 ";
        // On failure the code is printed as the decimal value of the character: '3' is 51. The
        // three bytes behind it do not appear in the text.
        QTest::newRow("failed") << QByteArray("3\x01\x02\x03", 4) << "Read AD ver failed.code=[51]";
    }
    void adVersionText() {
        QFETCH(QByteArray, reply);
        QFETCH(QString, text);
        // Just a pointer is passed, without a length, so a row must supply the full four bytes of
        // a reply.
        QCOMPARE(demojol::adVersionText(reinterpret_cast<const std::uint8_t *>(reply.data())),
                 text);
    }

    void carNoText_data() {
        QTest::addColumn<QByteArray>("reply");
        QTest::addColumn<QString>("text");
        QTest::newRow("values") << QByteArray("0\x01\x02\x03\x04\x05\x06\x07\xc8", 9)
                                << "CAR_NO VALUE (DEC):\n1-2-3-4-5-6-7-200-";
        // The eight values are printed as numbers even when they are digit characters: '1' appears
        // as 49 and '8' as 56. Each value is followed by a dash, the last one too.
        QTest::newRow("digits") << QByteArray("012345678", 9)
                                << "CAR_NO VALUE (DEC):\n49-50-51-52-53-54-55-56-";
        // The explicit length 9 is needed: without it QByteArray would stop at the first zero byte
        // and hold the '2' alone.
        QTest::newRow("failed") << QByteArray("2\0\0\0\0\0\0\0\0", 9)
                                << "Read CAR_NO Fail! Code=[50]";
    }
    void carNoText() {
        QFETCH(QByteArray, reply);
        QFETCH(QString, text);
        QCOMPARE(demojol::carNoText(reinterpret_cast<const std::uint8_t *>(reply.data())), text);
    }

    // The first argument is the number in brackets, the second the acknowledgement character,
    // shown in decimal, so '5' reads 53. An optional command name goes before the meaning,
    // separated by a colon.
    void writeAckLines() {
        QCOMPARE(writeAckLine(0, '0'), QStringLiteral("[0] W Command SUCCESSFUL..."));
        QCOMPARE(writeAckLine(7, '5'),
                 QStringLiteral("[7] W Command Fail! ERROR Code=[53] span switch off"));
        QCOMPARE(
            writeAckLine(2, '3', QStringLiteral("one-touch tare")),
            QStringLiteral("[2] W Command Fail! ERROR Code=[51] one-touch tare: tare refused"));
        // The manual's meanings, one per code.
        const QStringList meanings = {"the frame arrived damaged",
                                      "not a command of this family",
                                      "tare refused",
                                      "zero refused",
                                      "span switch off",
                                      "refused"};
        // Codes are characters starting at '1', so index 0 belongs to '1' and index 4 to '5', the
        // "span switch off" of the failure line above.
        for (int code = 0; code < meanings.size(); ++code)
            QCOMPARE(refusalMeaning(std::uint8_t('1' + code)), meanings[code]);
    }

    void weightUnitOf_data() {
        QTest::addColumn<QByteArray>("block");
        QTest::addColumn<int>("unit");
        QTest::newRow("board's factory block: kilograms") << QByteArray("01030A") << 1;
        QTest::newRow("grams") << QByteArray("00030A") << 0;
        QTest::newRow("2") << QByteArray("02") << 2;
        QTest::newRow("3") << QByteArray("03") << 3;
        // 0A is none of the codes 1 to 3 and falls back to 0, the same result as for grams.
        QTest::newRow("other") << QByteArray("0A") << 0;
    }
    void weightUnitOf() {
        QFETCH(QByteArray, block);
        QFETCH(int, unit);
        ScaleSpec spec{};
        // The rows give just the start of a block. The rest is filled with the character '0', not
        // with zero bytes, so the whole block looks like hexadecimal text. The memcpy then lays
        // the row over it without a terminator.
        std::memset(spec.bytes, '0', sizeof spec.bytes);
        std::memcpy(spec.bytes, block.data(), size_t(block.size()));
        QCOMPARE(demojol::weightUnitOf(spec), unit);
    }

    void spanWeightText_data() {
        QTest::addColumn<QString>("weightText");
        QTest::addColumn<int>("value");
        QTest::addColumn<int>("unit");  // -1 not known
        QTest::addColumn<QString>("text");
        // The span value is an integer without a decimal point, and the displayed weight decides
        // where the point goes. "  1.250" has three decimals, so 10000 becomes 10.000; in the next
        // row 5 is padded to 0.005.
        QTest::newRow("kilograms, three decimals") << "  1.250" << 10000 << 1 << "10.000 kg";
        QTest::newRow("below one") << " -0.010" << 5 << 1 << "0.005 kg";
        QTest::newRow("grams, none") << "  1250" << 10000 << 0 << "10000 g";
        QTest::newRow("unit not known") << "  1.25" << 10000 << -1 << "100.00";
        // With no weight text there is no decimal place to follow, so the bare number appears and
        // the unit is left out although unit 1 was given.
        QTest::newRow("no weight shown yet: no unit") << "" << 10000 << 1 << "10000";
        // A span value of 0 means no weight is known and gives an empty text, not "0.000 kg".
        QTest::newRow("weight not known") << "  1.250" << 0 << 1 << "";
    }
    void spanWeightText() {
        QFETCH(QString, weightText);
        QFETCH(int, value);
        QFETCH(int, unit);
        QFETCH(QString, text);
        // The table keeps the unit as a plain int with -1 for unknown, and it becomes an empty
        // optional here.
        QCOMPARE(demojol::spanWeightText(value, decimalsOf(weightText),
                                         unit < 0 ? std::nullopt : std::optional<int>(unit)),
                 text);
    }

    // The conversion skips leading white space, takes one optional sign and reads digits up to the
    // first other character: "12a3" gives 12. Without a digit in that place the result is 0, so "-
    // 5" is 0 and not -5. Values beyond 32 bits are clamped to the nearest limit instead of
    // wrapping.
    void tareEntryValue_data() {
        QTest::addColumn<QString>("entry");
        QTest::addColumn<int>("value");
        QTest::newRow("leading zeros") << "0050" << 50;
        QTest::newRow("negative") << "-5" << -5;
        QTest::newRow("zero") << "0" << 0;
        QTest::newRow("letters") << "abc" << 0;
        QTest::newRow("empty") << "" << 0;
        QTest::newRow("stops at a letter") << "12a3" << 12;
        QTest::newRow("white space first") << " \t25" << 25;
        QTest::newRow("plus sign") << "+7" << 7;
        QTest::newRow("sign alone") << "-" << 0;
        QTest::newRow("blank after the sign") << "- 5" << 0;
        QTest::newRow("largest") << "2147483647" << 2147483647;
        QTest::newRow("beyond the range") << "99999999999999" << 2147483647;
        // The lowest int is written as a subtraction because 2147483648 does not fit an int, so
        // its negated literal would have a wider type.
        QTest::newRow("below the range") << "-99999999999999" << int(-2147483647 - 1);
    }
    void tareEntryValue() {
        QFETCH(QString, entry);
        QFETCH(int, value);
        QCOMPARE(int(demojol::tareEntryValue(entry)), value);
    }

    // The limit is inclusive: 13 characters pass and give no message, 14 give one. The value_or
    // turns a missing message into an empty string, so the comparison fails cleanly instead of
    // reading an empty optional.
    void maxChars() {
        QVERIFY(!checkMaxChars(QString(13, u'1'), 13));
        QCOMPARE(checkMaxChars(QString(14, u'1'), 13).value_or(QString()),
                 QStringLiteral("Enter no more than 13 characters."));
    }

    // PREV and NEXT in both modes: the skipped items and the wrap-arounds, with the label
    // of the position reached.
    void specNavigation_data() {
        QTest::addColumn<SpecMode>("mode");
        QTest::addColumn<int>("from");
        QTest::addColumn<bool>("forward");
        QTest::addColumn<int>("to");
        QTest::addColumn<QString>("label");
        const auto row = [](const char *name, SpecMode mode, int from, bool forward, int to,
                            const char *label) {
            QTest::newRow(name) << mode << from << forward << to << QString::fromLatin1(label);
        };
        // A digit label is the position halved, plus which half it is: 5 gives SPEC02 and, being
        // odd, -2; 20 gives SPEC10-1.
        row("digit next", SpecMode::Digit, 4, true, 5, "SPEC02-2");
        row("digit next skips 12..19", SpecMode::Digit, 11, true, 20, "SPEC10-1");
        row("digit next wraps", SpecMode::Digit, 39, true, 0, "SPEC00-1");
        row("digit prev", SpecMode::Digit, 21, false, 20, "SPEC10-1");
        // PREV is not the mirror of NEXT here: NEXT goes from 11 to 20, but PREV from 20 goes to
        // 9, passing over 10 and 11 as well as the skipped range.
        row("digit prev from 20 lands on 9", SpecMode::Digit, 20, false, 9, "SPEC04-2");
        row("digit prev wraps", SpecMode::Digit, 0, false, 39, "SPEC19-2");
        // In byte mode one item covers two positions, so steps are of two and the label is half
        // the position: 12 is BYTE 6. The last item starts at 38, from where NEXT wraps to 0.
        row("byte next", SpecMode::Byte, 10, true, 12, "BYTE 6:");
        row("byte next wraps", SpecMode::Byte, 38, true, 0, "BYTE 0:");
        row("byte prev", SpecMode::Byte, 12, false, 10, "BYTE 5:");
        row("byte prev wraps", SpecMode::Byte, 0, false, 38, "BYTE 19:");
    }
    void specNavigation() {
        QFETCH(SpecMode, mode);
        QFETCH(int, from);
        QFETCH(bool, forward);
        QFETCH(int, to);
        QFETCH(QString, label);
        const int reached =
            forward ? nextSpecPosition(mode, from) : previousSpecPosition(mode, from);
        QCOMPARE(reached, to);
        QCOMPARE(specPositionLabel(mode, reached), label);
    }

    void specWalksVisitEveryPositionButTheSkipped() {
        QList<int> forward{0};
        // The list starts with 0, so the test for being back at 0 has to let the first round
        // through. The cap of 50 entries ends a walk that never returns to 0, which then fails on
        // the size instead of hanging.
        while (forward.size() < 50 && (forward.size() == 1 || forward.last() != 0))
            forward.append(nextSpecPosition(SpecMode::Digit, forward.last()));
        QCOMPARE(forward.size(), 33);  // 0..11, 20..39, and 0 again
        for (int position = 12; position <= 19; ++position) QVERIFY(!forward.contains(position));
        QCOMPARE(specModeOf(AD_TYPE_ZANTOR), SpecMode::Digit);
        QCOMPARE(specModeOf(AD_TYPE_QUAVIN), SpecMode::Digit);
        QCOMPARE(specModeOf(AD_TYPE_TELVO), SpecMode::Byte);
        QCOMPARE(specModeOf(AD_TYPE_ORVEL), SpecMode::Byte);
    }

    // A field is a row of bits with the highest first, and just '1' sets one: 1010 is 8 + 2 = 10,
    // so A. Digit mode needs at least four characters and ignores a fifth; byte mode needs eight
    // and gives two hexadecimal digits, keeping the leading zero as in 05.
    void specFieldValue_data() {
        QTest::addColumn<SpecMode>("mode");
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("value");  // empty: the field is refused
        QTest::newRow("1010") << SpecMode::Digit << "1010"
                              << "A";
        QTest::newRow("first four count") << SpecMode::Digit << "10100"
                                          << "A";
        QTest::newRow("too short") << SpecMode::Digit << "101"
                                   << "";
        QTest::newRow("letters are clear bits") << SpecMode::Digit << "abcd"
                                                << "0";
        QTest::newRow("1111") << SpecMode::Digit << "1111"
                              << "F";
        QTest::newRow("byte F0") << SpecMode::Byte << "11110000"
                                 << "F0";
        QTest::newRow("byte 05") << SpecMode::Byte << "00000101"
                                 << "05";
        QTest::newRow("byte too short") << SpecMode::Byte << "1111000"
                                        << "";
    }
    void specFieldValue() {
        QFETCH(SpecMode, mode);
        QFETCH(QString, field);
        QFETCH(QString, value);
        QCOMPARE(demojol::specFieldValue(mode, field), value);
    }

    // The opposite direction of specFieldValue: block characters become bits. Byte mode accepts
    // both letter cases and reads digits up to the first character that is not one, so 5G is the
    // value 5 and G5 is 0.
    void specBitsText_data() {
        QTest::addColumn<SpecMode>("mode");
        QTest::addColumn<QByteArray>("block");  // from position 0
        QTest::addColumn<QString>("bits");
        QTest::newRow("F") << SpecMode::Digit << QByteArray("F") << "1111";
        QTest::newRow("7") << SpecMode::Digit << QByteArray("7") << "0111";
        QTest::newRow("zero byte") << SpecMode::Digit << QByteArray() << "0000";
        QTest::newRow("byte A5") << SpecMode::Byte << QByteArray("A5") << "10100101";
        QTest::newRow("byte a5") << SpecMode::Byte << QByteArray("a5") << "10100101";
        QTest::newRow("byte one digit") << SpecMode::Byte << QByteArray("5G") << "00000101";
        QTest::newRow("byte no digit") << SpecMode::Byte << QByteArray("G5") << "00000000";
    }
    void specBitsText() {
        QFETCH(SpecMode, mode);
        QFETCH(QByteArray, block);
        QFETCH(QString, bits);
        // The block is zeroed here, not filled with '0' characters, because the "zero byte" row
        // copies nothing and relies on finding a zero byte at position 0.
        ScaleSpec spec{};
        std::memcpy(spec.bytes, block.constData(), size_t(block.size()));
        QCOMPARE(demojol::specBitsText(mode, spec, 0), bits);
    }

    void specDumpOfFortyZeros() {
        ScaleSpec spec;
        std::memset(spec.bytes, '0', sizeof spec.bytes);
        // Forty bytes are dumped as four lines of ten, with a line break between lines and none
        // after the last.
        const QString line = QStringLiteral("[0x30]-").repeated(10);
        QCOMPARE(specDumpText(spec), "SPEC VALUE SUCCESSFULL (HEX):\n\n" + line + "\n" + line +
                                         "\n" + line + "\n" + line);
        // A char holding 0xFF can be negative. The dump must still print 0xff and not a
        // sign-extended value.
        spec.bytes[39] = char(0xFF);
        QVERIFY(specDumpText(spec).endsWith("[0x30]-[0xff]-"));
        QCOMPARE(specReadFailText('2'), QStringLiteral("Read SPEC Fail! Code=[50]"));
    }

    // Both bounds are accepted, 0 as well as 10000, and surrounding blanks and a plus sign are
    // allowed. There are two refusals: one for text that is no integer, one for an integer outside
    // the range.
    void intFields_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("value");  // -1: refused
        QTest::addColumn<QString>("refusal");
        const QString range = QStringLiteral("Please enter an integer between 0 and 10000.");
        QTest::newRow("plain") << "25" << 25 << "";
        QTest::newRow("blanks and sign") << " +10000 " << 10000 << "";
        QTest::newRow("zero") << "0" << 0 << "";
        QTest::newRow("above") << "10001" << -1 << range;
        QTest::newRow("negative") << "-1" << -1 << range;
        QTest::newRow("empty") << "" << -1 << "Please enter an integer.";
        QTest::newRow("trailing letter") << "12a" << -1 << "Please enter an integer.";
        QTest::newRow("decimal") << "1.5" << -1 << "Please enter an integer.";
    }
    void intFields() {
        QFETCH(QString, text);
        QFETCH(int, value);
        QFETCH(QString, refusal);
        const IntField read = readIntField(text, 0, 10000);
        // The -1 stands for a missing value, so this line alone could not tell it from an accepted
        // -1. The comparison of the refusal text below settles that case.
        QCOMPARE(read.value.value_or(-1), value);
        QCOMPARE(read.refusal, refusal);
    }

    // The limits are the largest numbers that fit a field's digits: 99 for two, 9999 for four,
    // 999999 for six and 99999999 for eight. The calibrate weight has no limit for the last two
    // types.
    void spanFramesHoldTheirDigits() {
        using Field = CalibrationPageCore::Field;
        for (int adType : {AD_TYPE_ZANTOR, AD_TYPE_SIVRA, AD_TYPE_QUAVIN}) {
            QCOMPARE(spanFieldFrameLimit(Field::E1, adType), std::optional<int>(99));
            QCOMPARE(spanFieldFrameLimit(Field::SecondWeight, adType),
                     std::optional<int>(99999999));
        }
        for (int adType : {AD_TYPE_TELVO, AD_TYPE_ORVEL}) {
            QCOMPARE(spanFieldFrameLimit(Field::E2, adType), std::optional<int>(9999));
            QCOMPARE(spanFieldFrameLimit(Field::FullWeight, adType), std::optional<int>(999999));
            QCOMPARE(spanFieldFrameLimit(Field::SecondWeight, adType), std::optional<int>(999999));
            QCOMPARE(spanFieldFrameLimit(Field::CalibrateWeight, adType), std::nullopt);
        }
        const SpanData fields{30000, 7, 10000, 10, 5};
        // The kept values differ from the entered ones in the fields compared, so a result shows
        // its source. For the first type below, the entered second weight 10000 goes out as
        // calibrateWeight and secondWeight stays at the kept 3; for the other, 7 and 10000 go out
        // as entered.
        const SpanData kept{1, 2, 3, 4, 5};
        const SpanData telvo = spanDataToSend(fields, kept, AD_TYPE_TELVO);
        QCOMPARE(telvo.calibrateWeight, 10000);
        QCOMPARE(telvo.secondWeight, 3);
        const SpanData zantor = spanDataToSend(fields, kept, AD_TYPE_ZANTOR);
        QCOMPARE(zantor.calibrateWeight, 7);
        QCOMPARE(zantor.secondWeight, 10000);
    }

    // The size belongs to the message number, since post receives an address without a length. The
    // version and car number sizes, 4 and 9, match the replies used in the tables above, and the
    // specification is one byte longer than its 40 characters. Requests from the application carry
    // no payload.
    void payloadSizes() {
        QCOMPARE(payloadSize(WM_SCALE_WEIGHT), size_t(68));
        QCOMPARE(payloadSize(WM_SCALE_SPEC), size_t(41));
        QCOMPARE(payloadSize(WM_SCALE_ADVERSION), size_t(4));
        QCOMPARE(payloadSize(WM_SCALE_CARNO), size_t(9));
        QCOMPARE(payloadSize(WM_SCALE_WRITEACK), size_t(1));
        QCOMPARE(payloadSize(WM_SCALE_SPAN), size_t(20));
        QCOMPARE(payloadSize(WM_SCALE_DATALEN), size_t(4));
        QCOMPARE(payloadSize(WM_APP_STARTSTOP), size_t(0));
        QCOMPARE(payloadSize(WM_APP_READSPEC), size_t(0));
    }

    // The driver overwrites its record with the next frame: what the handler reads later
    // must be what was posted, and only as many bytes as the notification has.
    void postCopiesThePayload() {
        WindowBridge bridge;
        QObject context;
        QList<DriverMessage> delivered;
        bridge.attach(&context, [&](const DriverMessage &message) { delivered.append(message); });

        ScaleData reading{};
        std::strcpy(reading.weight, "1.250");
        reading.stable = 1;
        PondusWindow *window = bridge.window();
        window->post(window->context, WM_SCALE_WEIGHT, reinterpret_cast<std::uintptr_t>(&reading),
                     0);
        // The same record is changed before the event loop has run. A bridge that kept the address
        // instead of the bytes would deliver 9.999 with stable at 0.
        std::strcpy(reading.weight, "9.999");
        reading.stable = 0;
        char ack[2] = {'0', 'X'};  // one byte belongs to the acknowledgement
        window->post(window->context, WM_SCALE_WRITEACK, reinterpret_cast<std::uintptr_t>(ack), 0);
        ack[0] = '5';
        window->post(window->context, WM_APP_STARTSTOP, 0, 0);
        QVERIFY(delivered.isEmpty());  // queued, not handled inside post

        QTRY_COMPARE_WITH_TIMEOUT(delivered.size(), 3, 10000);
        QCOMPARE(delivered[0].message, unsigned(WM_SCALE_WEIGHT));
        QCOMPARE(QByteArray(delivered[0].as<ScaleData>().weight), QByteArray("1.250"));
        QCOMPARE(delivered[0].as<ScaleData>().stable, 1);
        QCOMPARE(delivered[1].message, unsigned(WM_SCALE_WRITEACK));
        QCOMPARE(delivered[1].size, size_t(1));
        QCOMPARE(char(delivered[1].payload[0]), '0');
        // The neighbouring 'X' must not have been copied; the byte after the one-byte payload
        // reads as zero.
        QCOMPARE(delivered[1].payload[1], std::uint8_t(0));
        QCOMPARE(delivered[2].message, unsigned(WM_APP_STARTSTOP));
        QCOMPARE(delivered[2].size, size_t(0));
    }

    // A fast line brings more readings than a screen shows: the window gets the latest one,
    // at most once per refresh, and never a reading older than one it already has.
    void readingsAreHandedOverAtMostOncePerRefresh() {
        WindowBridge bridge;
        QObject context;
        QList<int> shown;
        QElapsedTimer clock;
        QList<qint64> at;
        bridge.attach(&context, [&](const DriverMessage &message) {
            shown.append(std::atoi(message.as<ScaleData>().weight));
            at.append(clock.elapsed());
        });
        // The handler reads this clock, so it has to run before the first post.
        clock.start();
        PondusWindow *window = bridge.window();
        ScaleData reading{};
        // The weight is a running number, so the values received show by themselves whether one
        // was overtaken or repeated. The short waits let the event loop deliver in between;
        // without them the whole burst would be over before the first hand-over.
        for (int i = 1; i <= 300; ++i) {
            std::snprintf(reading.weight, sizeof reading.weight, "%d", i);
            window->post(window->context, WM_SCALE_WEIGHT,
                         reinterpret_cast<std::uintptr_t>(&reading), 0);
            if (i % 30 == 0) QTest::qWait(5);  // the line goes on while the window works
        }
        // Readings in between may be dropped, but the last one must arrive, or the display would
        // stay on an old weight. The check for an empty list comes first because last() needs an
        // element.
        QTRY_VERIFY_WITH_TIMEOUT(!shown.isEmpty() && shown.last() == 300, 10000);
        QVERIFY2(shown.size() < 60, qPrintable(QString::number(shown.size())));
        for (int i = 1; i < shown.size(); ++i) {
            QVERIFY(shown[i] > shown[i - 1]);
            // The times are whole milliseconds, so one millisecond of tolerance is allowed between
            // two hand-overs.
            QVERIFY2(at[i] - at[i - 1] >= WindowBridge::kRefreshMs - 1,
                     qPrintable(QStringLiteral("%1 ms apart").arg(at[i] - at[i - 1])));
        }
    }

    // Notifications from the driver's thread arrive on the receiver's thread, in order.
    void postFromAnotherThreadArrivesOnTheReceiversThread() {
        WindowBridge bridge;
        QObject context;
        QList<std::int32_t> codes;
        bool onReceiverThread = true;
        bridge.attach(&context, [&](const DriverMessage &message) {
            // The &= keeps a single delivery on the wrong thread visible even if later ones are
            // right.
            onReceiverThread &= QThread::currentThread() == context.thread();
            codes.append(message.as<std::int32_t>());
        });
        std::thread driverThread([&bridge] {
            PondusWindow *window = bridge.window();
            // The payload is the loop variable on the driver thread's stack. It changes with each
            // round and is gone when the messages are handled, so the codes arrive correctly just
            // because post copies them.
            for (std::int32_t code = 0; code < 50; ++code) {
                window->post(window->context, WM_SCALE_DATALEN,
                             reinterpret_cast<std::uintptr_t>(&code), 0);
            }
        });
        // The receiver's event loop does not run during the join, so post must return without
        // waiting for the handler, or both threads would block. All 50 codes are then expected:
        // unlike weight readings, these are not merged.
        driverThread.join();
        QTRY_COMPARE_WITH_TIMEOUT(codes.size(), 50, 10000);
        QVERIFY(onReceiverThread);
        for (int i = 0; i < 50; ++i) QCOMPARE(codes[i], i);
    }

    // The first message is still queued when its receiver is detached and destroyed, and the
    // second is posted with no receiver attached. Neither may run the old handler or reach the
    // next receiver. The window pointer is fetched once and stays usable throughout.
    void detachedOrDestroyedReceiverGetsNothing() {
        WindowBridge bridge;
        int handled = 0;
        PondusWindow *window = bridge.window();
        {
            QObject context;
            bridge.attach(&context, [&](const DriverMessage &) { ++handled; });
            window->post(window->context, WM_APP_STARTSTOP, 0,
                         0);  // queued for a receiver that goes
            bridge.detach(&context);
            window->post(window->context, WM_APP_STARTSTOP, 0, 0);
        }
        QObject later;
        // The two handlers add different amounts, so the sum tells who was called: 101 would mean
        // the old handler ran once, 200 that a leftover message reached the new receiver.
        bridge.attach(&later, [&](const DriverMessage &) { handled += 100; });
        window->post(window->context, WM_APP_STARTSTOP, 0, 0);
        QTRY_COMPARE_WITH_TIMEOUT(handled, 100, 10000);
        // One more pass through the event loop gives a stray message the chance to arrive before
        // the final count.
        QCoreApplication::processEvents();
        QCOMPARE(handled, 100);
    }

    // A fresh state has no main window, so the request returns false and is not stored for later:
    // after the window is set, the list holds exactly the one request made then.
    void requestsWithoutMainWindowAreLost() {
        AppState state;
        QVERIFY(!postRequest(state, WM_APP_READSPEC));
        WindowBridge bridge;
        QObject context;
        QList<unsigned> requests;
        bridge.attach(&context,
                      [&](const DriverMessage &message) { requests.append(message.message); });
        state.mainWindow = bridge.window();
        QVERIFY(postRequest(state, WM_APP_READSPEC));
        QTRY_COMPARE_WITH_TIMEOUT(requests, QList<unsigned>{WM_APP_READSPEC}, 10000);
    }
};

// Builds a main with a QCoreApplication, which supplies the event loop the queued messages need
// without a display. The moc output is included below because the Q_OBJECT class is defined in
// this source file and not in a header.
QTEST_GUILESS_MAIN(CoreTextsTest)
#include "core_texts_test.moc"
