// The receive thread's pure half: cutting frames from the stream and what each frame produces.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "protocol/bcc.h"
#include "protocol/frame_cutter.h"
#include "protocol/receive_dispatch.h"

namespace pondus {
namespace {

// The control bytes stay literals of their own because a hexadecimal escape swallows every
// hexadecimal digit after it: "\x020" would be one character, not a start byte and a '0'.
#define STX "\x02"
#define ETX "\x03"
#define CR "\r"

// clang-format off
const std::string kShort = STX "0" "0012.5" CR "m" "0000.0" CR "m" "100" ETX;
// Has two fields more than kShort, a123 and m4567. The rows expect form 2 for this frame and form
// 1 for kShort.
const std::string kLong = STX "0" "0012.5" CR "m" "0000.0" CR "a123" CR "m4567" CR "m" "100" ETX;
const std::string kAck = STX "W0" ETX;
// Differs from kShort in its last field, which has four digits here and three there.
const std::string kTelvo = STX "0" "0012.5" CR "m" "0000.0" CR "m" "0100" ETX;
// The same bytes mean different things per board: a session number for Telvo, a car number for
// Zantor.
const std::string kSession = STX "R0" "ABCDEF12" ETX;
// clang-format on
const std::string kConfiguration = STX "R0" + std::string(40, 'F') + ETX;
// The largest size_t, so taking the minimum with the stream size selects the whole stream.
constexpr size_t kNoDamage = static_cast<size_t>(-1);

// One stream fed to a fresh cutter and dispatcher, with the events expected in order. The form
// flag is checked as well because it outlives a single frame.
struct ReceiveRow {
    const char *name;
    int adType;
    std::string stream;
    std::vector<std::string> events;
    bool shortAfter = false;  // the form flag once the stream is through
    bool shortBefore = false;
    size_t damagedAt = kNoDamage;  // stream index the port reports as damaged
};

// The length comes from the array type, so every byte is shown and no terminator is needed. The
// status character is part of these payloads: a version reply "R0" "123" is described as "0123".
template <size_t N>
std::string text(const uint8_t (&payload)[N]) {
    return std::string(reinterpret_cast<const char *>(payload), N);
}

// Turns the events of one frame into lines of text. The conditions are independent because a frame
// can produce several events: a weight frame that changes the form gives "datalen" first and then
// "weight". A frame that produces nothing adds no line.
void describe(const ReceiveEvents &e, const ScaleData &record, std::vector<std::string> &out) {
    // Zero means there is no form change to report, so a second short frame in a row adds only its
    // weight.
    if (e.dataLength != 0) {
        out.push_back("datalen " + std::to_string(e.dataLength));
    }
    if (e.weight) {
        out.push_back(std::string("weight ") + record.weight + "/" + record.tare);
    }
    if (e.spec) {
        out.push_back("config " + text(e.specPayload));
    }
    if (e.adVersion) {
        out.push_back("version " + text(e.adVersionPayload));
    }
    if (e.carNo) {
        out.push_back("carno " + text(e.carNoPayload));
    }
    if (e.writeAck) {
        out.push_back(std::string("ack ") + static_cast<char>(e.writeAckStatus));
    }
    if (e.span) {
        const SpanData &s = e.spanPayload;
        // Printed in the order of the reply's fields, e2 before e1: "05" "10" becomes 5,10.
        out.push_back("span " + std::to_string(s.fullWeight) + "," +
                      std::to_string(s.calibrateWeight) + "," + std::to_string(s.secondWeight) +
                      "," + std::to_string(s.e2) + "," + std::to_string(s.e1));
    }
    if (e.session) {
        out.push_back(std::string("session ") + e.sessionNumber);
    }
}

// The two length rows sit on either side of the limit. With 124 filler bytes the end byte is the
// 128th (1 + 2 + 124 + 1) and the frame passes; with 125 it would be the 129th and the frame is
// lost, while the acknowledgement behind it still arrives.
TEST(ProtocolReceive, StreamsIntoEvents) {
    // clang-format off
    const std::vector<ReceiveRow> rows = {
        {"noise and block checks never reach a parser", AD_TYPE_ZANTOR,
         "xW5" ETX + kShort + "0" + kAck + "R",
         {"datalen 1", "weight 12.5/0.0", "ack 0"}, true},
        {"interrupted read reply lost", AD_TYPE_ZANTOR, STX "Rxxxxx" + kAck, {"ack 0"}},
        {"acknowledgement whatever its length", AD_TYPE_TELVO, STX "W4" "5678" ETX, {"ack 4"}},
        {"unknown class ignored", AD_TYPE_ZANTOR, STX "X0" ETX, {}},
        {"version reply", AD_TYPE_ZANTOR, STX "R0" "123" ETX, {"version 0123"}},
        {"span reply", AD_TYPE_QUAVIN, STX "R0" "00001000" "00002000" "00003000" "05" "10" ETX,
         {"span 1000,2000,3000,5,10"}},
        {"configuration reply", AD_TYPE_ZANTOR, kConfiguration,
         {"config 0" + std::string(40, 'F')}},
        {"read reply of another length ignored", AD_TYPE_ZANTOR, STX "R0" "123456789" ETX, {}},
        {"Telvo session number", AD_TYPE_TELVO, kSession, {"session ABCDEF12"}},
        {"Telvo session request refused", AD_TYPE_TELVO, STX "R1" "ABCDEF12" ETX, {}},
        {"Zantor car number", AD_TYPE_ZANTOR, kSession, {"carno 0ABCDEF12"}},
        {"form changes short, short, long, long, short", AD_TYPE_ZANTOR,
         kShort + kShort + kLong + kLong + kShort,
         {"datalen 1", "weight 12.5/0.0", "weight 12.5/0.0", "datalen 2", "weight 12.5/0.0",
          "weight 12.5/0.0", "datalen 1", "weight 12.5/0.0"},
         true},
        {"form flag carried over from before", AD_TYPE_SIVRA, kShort + kLong,
         {"weight 12.5/0.0", "datalen 2", "weight 12.5/0.0"}, false, true},
        {"a frame that is not well formed never becomes a reading", AD_TYPE_QUAVIN,
         STX "0" "0012.5" CR "m" "0000.0" ETX, {}, false},
        {"Telvo reports no form", AD_TYPE_TELVO, STX "0" "1" CR "m" "2" CR "m" "0100" ETX,
         {"weight 1/2"}},
        {"128 bytes through the end byte fit", AD_TYPE_ZANTOR,
         STX "W0" + std::string(124, 'x') + ETX, {"ack 0"}},
        {"128 bytes without an end byte dropped", AD_TYPE_ZANTOR,
         STX "W1" + std::string(125, 'x') + ETX + kAck, {"ack 0"}},
        {"damaged byte drops its frame", AD_TYPE_ZANTOR, STX "W1" ETX + kAck, {"ack 0"}, false,
         false, 2},
    };
    // clang-format on
    for (const ReceiveRow &row : rows) {
        SCOPED_TRACE(row.name);
        // The rows are about dispatching: a weight frame is handed over at its end byte, without
        // waiting for its check byte.
        FrameCutter cutter(row.adType, WeightCheck::Off);
        ReceiveDispatcher dispatcher(row.adType);
        // Decides whether the first weight frame counts as a change. With the flag set beforehand
        // a short frame gives no "datalen", and the long one after it gives "datalen 2" and clears
        // the flag.
        dispatcher.setDataLengthShort(row.shortBefore);
        std::vector<std::string> events;
        auto onFrame = [&](const uint8_t *frame, size_t k, FrameClass cls) {
            // k is the index of the end byte, not a length, so the frame has k + 1 bytes and the
            // zeros must begin at k + 1.
            EXPECT_EQ(frame[k], 0x03);
            EXPECT_EQ(std::count(frame + k + 1, frame + FrameCutter::kBufferSize, 0),
                      static_cast<std::ptrdiff_t>(FrameCutter::kBufferSize - k - 1));
            describe(dispatcher.dispatch(frame, k, cls), dispatcher.workingRecord(), events);
        };
        // The port hands over whatever has arrived; the damaged byte is reported, not fed.
        const std::vector<uint8_t> stream(row.stream.begin(), row.stream.end());
        // Without damage this equals the stream size and the first feed takes everything. In the
        // damaged row it is 2: the start byte and 'W' are fed, the '1' is reported through
        // markError, and feeding resumes at the end byte, which no longer completes a frame.
        const size_t damaged = std::min(row.damagedAt, stream.size());
        cutter.feed(stream.data(), damaged, onFrame);
        if (damaged < stream.size()) {
            cutter.markError();
            cutter.feed(stream.data() + damaged + 1, stream.size() - damaged - 1, onFrame);
        }
        EXPECT_EQ(events, row.events);
        EXPECT_EQ(dispatcher.dataLengthShort(), row.shortAfter);
    }
}

// With the weight check on, a weight frame counts only when its block check follows.
TEST(ProtocolReceive, WeightFramesNeedTheirBlockCheck) {
    // Appends the check byte computed over the frame from start byte through end byte. The board
    // type is passed along because computeBcc takes it into account, so it has to match the row's.
    auto withCheck = [](const std::string &frame, int adType) {
        const auto *bytes = reinterpret_cast<const uint8_t *>(frame.data());
        return frame + static_cast<char>(computeBcc(adType, bytes, frame.size()));
    };
    // kShort with one weight digit changed from 2 to 9. Its row appends the check byte of the
    // unchanged kShort, which therefore does not match.
    const std::string corrupted = STX "0" "0019.5" CR "m" "0000.0" CR "m" "100" ETX;
    struct Row {
        const char *name;
        int adType;
        std::string stream;
        std::vector<std::string> frames;  // second byte and weight digit of each frame handed over
        uint64_t droppedForCheck;
    };
    // clang-format off
    const std::vector<Row> rows = {
        {"intact frames pass", AD_TYPE_SIVRA, withCheck(kShort, 3) + withCheck(kLong, 3), {"0", "0"}, 0},
        {"a changed byte fails the check", AD_TYPE_ZANTOR,
         corrupted + static_cast<char>(computeBcc(0, reinterpret_cast<const uint8_t *>(kShort.data()), kShort.size())) +
         withCheck(kShort, 0), {"0"}, 1},
        {"no check byte before the next frame", AD_TYPE_TELVO, kTelvo + withCheck(kTelvo, 1), {"0"}, 1},
        {"replies are not held", AD_TYPE_ZANTOR, kAck, {"W"}, 0},
        {"count-mode frames are checked too", AD_TYPE_QUAVIN,
         withCheck(STX "a10" CR "m20" CR "m100" ETX, 4) + STX "a10" CR "m20" CR "m100" ETX "!", {"a"}, 1},
    };
    // clang-format on
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        const std::vector<uint8_t> stream(row.stream.begin(), row.stream.end());
        // Byte by byte, so the check byte always arrives in a later read; and in one read, where
        // each frame lies whole with its check byte.
        for (const size_t piece : {size_t{1}, stream.size()}) {
            SCOPED_TRACE(piece == 1 ? "byte by byte" : "in one read");
            // A new cutter for each way of splitting, so that the drop counter starts again and
            // both ways must give the same frames and the same count.
            FrameCutter cutter(row.adType, WeightCheck::On);
            std::vector<std::string> frames;
            for (size_t at = 0; at < stream.size(); at += piece) {
                // The minimum keeps the last piece from reaching past the end of the stream.
                cutter.feed(stream.data() + at, std::min(piece, stream.size() - at),
                            [&](const uint8_t *frame, size_t, FrameClass) {
                                // The byte after the start byte is enough to tell the rows' frames
                                // apart: '0' and 'a' for weight frames, 'W' for the
                                // acknowledgement.
                                frames.push_back(std::string(1, static_cast<char>(frame[1])));
                            });
            }
            EXPECT_EQ(frames, row.frames);
            // In the Telvo row the second frame's start byte stands where the first one's check
            // byte belongs. The first frame is dropped and counted, yet that same byte must still
            // open the second. The acknowledgement has no check byte at all and is neither held
            // nor counted.
            EXPECT_EQ(cutter.counts().droppedCheckByte, row.droppedForCheck);
        }
    }
}

}  // namespace
}  // namespace pondus
