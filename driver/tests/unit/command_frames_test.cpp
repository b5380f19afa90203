// What every command puts on the line, with its pauses, through the fake port.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

#include "driver_state.h"
#include "pondus.h"
#include "protocol/bcc.h"
#include "support/driver_reset.h"
#include "support/fake_port.h"

namespace pondus {
namespace {

using test::FakePort;
using test::LineEvent;
using std::chrono::milliseconds;

// Picks the second frame byte, 'R' or 'W', and the shortest pause allowed before the frame: 50 ms
// for a read, 100 ms for a write.
enum class Kind { Read, Write };
// PauseXon means that the frame is followed by a pause of at least one second and then the XON
// byte 0x11. With None no byte follows the check byte.
enum class Ending { None, PauseXon };

// One export call and what it must send. The payload holds only the bytes between the command
// letter and the end byte; the test adds the framing and the check byte itself. The name also
// becomes part of the test name, so it has to be unique and made of letters and digits.
struct CommandRow {
    const char *name;
    int adType;
    std::function<int()> call;
    Kind kind;
    char command;
    std::string payload;
    Ending ending;
};

// The values differ from each other so that a swapped field shows. Zantor sends 3000 before 2000
// in eight digits each, while Telvo sends 2000 first in six digits each.
const SpanData kSpan{3000, 2000, 0, 5, 2};
// Filled by a lambda so that it can stay const. It must stay above kRows, which copies its 40
// bytes while the statics of this file are set up in order of declaration.
const ScaleSpec kSpec = [] {
    ScaleSpec spec;
    for (int i = 0; i < 40; ++i) spec.bytes[i] = "0123456789ABCDEF"[i % 16];
    return spec;
}();

// Numbers are padded with zeros to the width of the family and lose leading digits beyond it: 2500
// gives 00002500 for Zantor and 002500 for Telvo, where 123456789 gives 456789. A scale number
// such as 5 or 7 goes out as 1. Exports that share a command letter, such as sendPCmd and
// setAutoSpan, have a row each.
const CommandRow kRows[] = {
    {"setDigitalTare", AD_TYPE_ZANTOR, [] { return setDigitalTare(2500); }, Kind::Write, 'U', "00002500", Ending::PauseXon},
    {"setDigitalTareTelvo", AD_TYPE_TELVO, [] { return setDigitalTare(2500); }, Kind::Write, 'U', "002500", Ending::PauseXon},
    {"setDigitalTareNineDigits", AD_TYPE_TELVO, [] { return setDigitalTare(123456789); }, Kind::Write, 'U', "456789", Ending::PauseXon},
    {"setOneTouchTare", AD_TYPE_SIVRA, setOneTouchTare, Kind::Write, 'T', "", Ending::PauseXon},
    {"setPresetTareTelvo", AD_TYPE_TELVO, [] { return setPresetTare(2500); }, Kind::Write, 'u', "00002500", Ending::None},
    {"switchScale5", AD_TYPE_ZANTOR, [] { return switchScale(5); }, Kind::Write, 'S', "1", Ending::PauseXon},
    {"switchScale0", AD_TYPE_QUAVIN, [] { return switchScale(0); }, Kind::Write, 'S', "0", Ending::PauseXon},
    {"zeroReset", AD_TYPE_ZANTOR, zeroReset, Kind::Write, 'Z', "", Ending::PauseXon},
    {"zeroResetPowerOn", AD_TYPE_ZANTOR, zeroResetPowerOn, Kind::Write, 'z', "", Ending::None},
    {"setScaleConfiguration", AD_TYPE_SIVRA, [] { return setScaleConfiguration(&kSpec); }, Kind::Write, 'C', std::string(kSpec.bytes, 40), Ending::PauseXon},
    {"readScaleConfiguration", AD_TYPE_ZANTOR, readScaleConfiguration, Kind::Read, 'C', "", Ending::PauseXon},
    {"readAdVersion", AD_TYPE_TELVO, readAdVersion, Kind::Read, 'F', "", Ending::PauseXon},
    {"readSpanData", AD_TYPE_ZANTOR, readSpanData, Kind::Read, 'D', "", Ending::PauseXon},
    {"sendDCmdZantor", AD_TYPE_ZANTOR, [] { return sendDCmd(&kSpan); }, Kind::Write, 'D', "0000300000002000000000000502", Ending::None},
    {"sendDCmdTelvo", AD_TYPE_TELVO, [] { return sendDCmd(&kSpan); }, Kind::Write, 'D', "00200000300000050002", Ending::None},
    {"sendqCmd", AD_TYPE_ZANTOR, sendqCmd, Kind::Write, 'q', "", Ending::None},
    {"sendQCmd", AD_TYPE_ZANTOR, sendQCmd, Kind::Write, 'Q', "", Ending::None},
    {"sendPCmd", AD_TYPE_ZANTOR, sendPCmd, Kind::Write, 'P', "", Ending::None},
    {"setAutoSpan", AD_TYPE_ZANTOR, setAutoSpan, Kind::Write, 'P', "", Ending::None},
    {"setAutoSpanWithCheck", AD_TYPE_ZANTOR, setAutoSpanWithCheck, Kind::Write, 'p', "", Ending::None},
    {"sendXCmd", AD_TYPE_ZANTOR, sendXCmd, Kind::Write, 'X', "", Ending::None},
    {"setZeroAdjust", AD_TYPE_ZANTOR, setZeroAdjust, Kind::Write, 'X', "", Ending::None},
    {"sendICmd", AD_TYPE_ZANTOR, sendICmd, Kind::Write, 'I', "", Ending::None},
    {"setIrCountMode", AD_TYPE_ZANTOR, setIrCountMode, Kind::Write, 'I', "", Ending::None},
    {"sendNCmd", AD_TYPE_ZANTOR, sendNCmd, Kind::Write, 'N', "", Ending::None},
    {"setWeightMode", AD_TYPE_ZANTOR, setWeightMode, Kind::Write, 'N', "", Ending::None},
    {"setKgMode", AD_TYPE_ZANTOR, setKgMode, Kind::Write, 'G', "", Ending::None},
    {"setLbMode", AD_TYPE_ZANTOR, setLbMode, Kind::Write, 'L', "", Ending::None},
    {"setRegMode", AD_TYPE_ZANTOR, setRegMode, Kind::Write, 'M', "", Ending::None},
    {"setPrepackMode", AD_TYPE_ZANTOR, setPrepackMode, Kind::Write, 'K', "", Ending::None},
    {"setDefaultSetting", AD_TYPE_QUAVIN, setDefaultSetting, Kind::Write, 'f', "", Ending::PauseXon},
    {"startOrvel", AD_TYPE_ORVEL, startOrvel, Kind::Write, 'A', "", Ending::None},
    {"stopOrvel", AD_TYPE_ORVEL, stopOrvel, Kind::Write, 'B', "", Ending::None},
    {"regModeOrvel", AD_TYPE_ORVEL, regModeOrvel, Kind::Write, 'M', "0", Ending::None},
    {"packModeOrvel", AD_TYPE_ORVEL, packModeOrvel, Kind::Write, 'M', "F", Ending::None},
    {"switchScaleOrvel", AD_TYPE_ORVEL, [] { return switchScaleOrvel(7); }, Kind::Write, 'L', "1", Ending::None},
    {"readStatusOrvel", AD_TYPE_ORVEL, readStatusOrvel, Kind::Read, 'S', "", Ending::None},
    {"zeroResetOrvel", AD_TYPE_ORVEL, zeroReset, Kind::Write, 'Z', "", Ending::PauseXon},
};

// gtest builds a new fixture for each row, so each row gets its own FakePort and event 0 belongs
// to the call under test. The port is installed directly, without openScale or a settings file.
class CommandFrames : public ::testing::TestWithParam<CommandRow> {
protected:
    void SetUp() override { installPort(port); }
    void TearDown() override { test::resetDriver(); }
    std::shared_ptr<FakePort> port = std::make_shared<FakePort>();
};

// Builds the expected bytes from the row, compares them with all that was written, and then checks
// the pauses from the times of the recorded events.
TEST_P(CommandFrames, PutsItsFrameOnTheLine) {
    const CommandRow &row = GetParam();
    setADtype(row.adType);
    ASSERT_EQ(row.call(), 0);

    // For setDigitalTareTelvo this grows to 0x02 'W' 'U' 002500 0x03 and the check byte, 11 bytes
    // in all.
    std::vector<uint8_t> frame{0x02, static_cast<uint8_t>(row.kind == Kind::Read ? 'R' : 'W'),
                               static_cast<uint8_t>(row.command)};
    frame.insert(frame.end(), row.payload.begin(), row.payload.end());
    frame.push_back(0x03);
    // The check byte covers everything from the start byte through the end byte, so it has to come
    // last. It comes from the driver's own computeBcc, so this test proves its place in the frame
    // and not the rule behind it.
    frame.push_back(computeBcc(row.adType, frame.data(), frame.size()));

    // Orvel writes are framed by raising and lowering RTS and send no XOFF. Orvel reads start with
    // XOFF like the other families.
    const bool keyed = row.adType == AD_TYPE_ORVEL && row.kind == Kind::Write;
    std::vector<uint8_t> expected;
    if (!keyed) expected.push_back(0x13);
    expected.insert(expected.end(), frame.begin(), frame.end());
    if (row.ending == Ending::PauseXon) expected.push_back(0x11);
    EXPECT_EQ(port->written(), expected);

    // The pauses: before the frame (after XOFF or RTS), and to the XON.
    const auto events = port->events();
    // Event 0 is either the XOFF byte or the rise of RTS, so the first frame byte is event 1 in
    // both cases.
    const size_t frameStart = 1;
    const long long before = std::chrono::duration_cast<milliseconds>(
        events[frameStart].at - events[0].at).count();
    EXPECT_GE(before, row.kind == Kind::Read ? 50 : 100);
    EXPECT_LT(before, 1000);
    // Each byte is an event of its own. A five-byte frame such as startOrvel takes events 1 to 5,
    // the drain is event 6 and the fall of RTS event 7. The drain has to come first, or RTS could
    // fall while the last bytes are still going out.
    if (keyed) {
        EXPECT_EQ(events[0].kind, LineEvent::RtsUp);
        EXPECT_EQ(events[frame.size() + 1].kind, LineEvent::Drained);
        EXPECT_EQ(events[frame.size() + 2].kind, LineEvent::RtsDown);
    }
    // The XON is the last event, also for zeroResetOrvel, where the drain and the fall of RTS lie
    // between the frame and the XON. The pause is therefore measured from the last frame byte to
    // the end of the list.
    if (row.ending == Ending::PauseXon) {
        const long long toXon = std::chrono::duration_cast<milliseconds>(
            events.back().at - events[frameStart + frame.size() - 1].at).count();
        EXPECT_GE(toXon, 1000);
        EXPECT_LT(toXon, 3000);
    }
}

INSTANTIATE_TEST_SUITE_P(EveryExport, CommandFrames, ::testing::ValuesIn(kRows),
                         [](const auto &info) { return std::string(info.param.name); });

// Starts with the port installed and no family chosen, so the first checks run under the family
// that a reset driver has.
class CommandRefusals : public ::testing::Test {
protected:
    void SetUp() override { installPort(port); }
    void TearDown() override { test::resetDriver(); }
    std::shared_ptr<FakePort> port = std::make_shared<FakePort>();
};

// The port is checked once at the end, so it covers all the calls above it: a refused value must
// not even send the XOFF that comes before a frame.
TEST_F(CommandRefusals, ValuesThatDoNotFitSendNothing) {
    // A null specification gives 0 although nothing is sent, unlike sendDCmd with null. A result
    // of 0 from this export does not prove that a frame went out.
    EXPECT_EQ(setScaleConfiguration(nullptr), 0);
    EXPECT_EQ(sendDCmd(nullptr), -1);
    SpanData span = kSpan;
    span.e2 = 100;  // two digits for Zantor
    EXPECT_EQ(sendDCmd(&span), -1);
    // Has to come before the next values, since the permitted widths depend on the family.
    setADtype(AD_TYPE_TELVO);
    span = kSpan;
    // Seven digits; 999999 is the largest value that six digits hold. Unlike the tare, which loses
    // its leading digits, a span that does not fit is refused.
    span.fullWeight = 1000000;  // six digits for Telvo
    EXPECT_EQ(sendDCmd(&span), -1);
    span.fullWeight = -1;
    EXPECT_EQ(sendDCmd(&span), -1);
    EXPECT_EQ(setPresetTare(-5), -1);
    EXPECT_TRUE(port->written().empty());
}

TEST_F(CommandRefusals, WithoutPortTheFrameResultIsMinusOne) {
    // Takes away the port that SetUp installed, so that one write and one read meet a driver
    // without a port.
    installPort(nullptr);
    EXPECT_EQ(sendqCmd(), -1);
    EXPECT_EQ(readStatusOrvel(), -1);
}

}  // namespace
}  // namespace pondus
