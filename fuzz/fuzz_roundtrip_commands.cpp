// Round trip of the host's commands: a frame built by the driver's pure frame code for one of
// its exports, with arguments the fuzzer chooses, is taken apart by the virtual board (which
// shares no code with the driver) into the same kind, command and payload with a good block
// check, and carried out by the board's model with the meaning the export gives it: the tare
// and span values, the scale, the configuration block, the checksum number through the session
// mixing. Input: the family, the board's seed, then one command and its arguments.
#include <fuzzer/FuzzedDataProvider.h>

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "model/board_model.h"
#include "model/host_reader.h"
#include "protocol/auth_mixing.h"
#include "protocol/frames.h"
#include "protocol/span_layout.h"

using namespace pondus;
using board::Family;

namespace {

[[noreturn]] void fail(const char *what) {
    std::fprintf(stderr, "command round trip: %s\n", what);
    __builtin_trap();
}

std::vector<uint8_t> writeFrame(int adType, uint8_t command, const std::string &payload) {
    uint8_t frame[kWriteFrameCapacity];
    const size_t size =
        buildWriteFrame(adType, command, reinterpret_cast<const uint8_t *>(payload.data()),
                        static_cast<int>(payload.size()), frame);
    if (size == 0) fail("a payload of a real command was refused");
    return std::vector<uint8_t>(frame, frame + size);
}

std::vector<uint8_t> readFrame(int adType, uint8_t command) {
    const auto frame = buildReadRequest(adType, command);
    return std::vector<uint8_t>(frame.begin(), frame.end());
}

// The board's receiver must see exactly this frame, whole and with a good block check.
void expectFrame(Family family, const std::vector<uint8_t> &bytes, uint8_t kind, uint8_t command,
                 const std::string &payload) {
    board::HostReader reader(family);
    std::optional<board::HostEvent> event;
    for (size_t i = 0; i < bytes.size(); ++i) {
        std::optional<board::HostEvent> e = reader.feed(bytes[i], 0);
        if (e && (event || i + 1 != bytes.size())) fail("the board saw more than one event");
        if (e) event = e;
    }
    if (!event || event->type != board::HostEvent::Type::Frame) fail("the board saw no frame");
    const board::HostFrame &f = event->frame;
    if (!f.blockCheckOk) fail("the board's block check differs");
    if (f.kind != kind || f.command != command) fail("another command arrived");
    if (f.payload != payload) fail("another payload arrived");
}

// The board's answer to a frame: its status character (acknowledgement or read reply) and the
// reply's data.
struct Answer {
    char status = 0;
    std::string data;
};

Answer send(board::BoardModel &board, const std::vector<uint8_t> &bytes) {
    const std::vector<uint8_t> out = board.receive(bytes, 0);
    // 02 kind status data 03 check
    if (out.size() < 5 || out[0] != 0x02 || out[out.size() - 2] != 0x03) fail("no answer");
    Answer answer;
    answer.status = static_cast<char>(out[2]);
    answer.data.assign(out.begin() + 3, out.end() - 2);
    return answer;
}

std::string upper(std::string text) {
    for (char &c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return text;
}

std::string hexText(FuzzedDataProvider &in, size_t length) {
    static constexpr char kDigits[] = "0123456789abcdefABCDEF";
    std::string text;
    for (size_t i = 0; i < length; ++i) text += kDigits[in.ConsumeIntegralInRange<size_t>(0, 21)];
    return text;
}

int64_t power10(int width) {
    int64_t value = 1;
    while (width-- > 0) value *= 10;
    return value;
}

// A digit field as the exports write it: the value's last `width` digits.
std::string digitField(int64_t value, int width) {
    std::string digits(static_cast<size_t>(width), '0');
    formatDecimal(digits.data(), static_cast<unsigned long long>(value), width);
    return digits;
}

void tare(FuzzedDataProvider &in, Family family, board::BoardModel &board, bool preset) {
    const int adType = static_cast<int>(family);
    const int value = in.ConsumeIntegralInRange(0, 2147483647);
    // Digital tare: 8 digits, the Telvo board takes the last 6; preset tare: 8 for every board.
    const int width = !preset && family == Family::Telvo ? 6 : 8;
    const std::string payload = digitField(value, 8).substr(static_cast<size_t>(8 - width));
    const uint8_t command = preset ? 'u' : 'U';
    const auto frame = writeFrame(adType, command, payload);
    expectFrame(family, frame, 'W', command, payload);
    if (send(board, frame).status != '0') return;  // beyond the board's capacity
    if (board.platter().tare() != value % power10(width)) fail("another tare was set");
}

void span(FuzzedDataProvider &in, Family family, board::BoardModel &board) {
    const int adType = static_cast<int>(family);
    SpanData s;
    s.fullWeight = in.ConsumeIntegralInRange(-1, 100000000);
    s.calibrateWeight = in.ConsumeIntegralInRange(-1, 100000000);
    s.secondWeight = in.ConsumeIntegralInRange(-1, 100000000);
    s.e2 = in.ConsumeIntegralInRange(-1, 10000);
    s.e1 = in.ConsumeIntegralInRange(-1, 10000);
    const bool wide = family != Family::Telvo && family != Family::Orvel;
    auto fits = [](int32_t value, int width) { return value >= 0 && value < power10(width); };
    const bool expected = wide ? fits(s.fullWeight, 8) && fits(s.calibrateWeight, 8) &&
                                     fits(s.secondWeight, 8) && fits(s.e2, 2) && fits(s.e1, 2)
                               : fits(s.fullWeight, 6) && fits(s.calibrateWeight, 6) &&
                                     fits(s.e2, 4) && fits(s.e1, 4);
    char payload[kLongestSpanPayload + 1];
    const int length = buildSpanPayload(adType, &s, payload, sizeof payload);
    if ((length >= 0) != expected)
        fail("a span value that fits was refused, or one that does not was sent");
    if (length < 0) return;
    const std::string text(payload, static_cast<size_t>(length));
    const auto frame = writeFrame(adType, 'D', text);
    expectFrame(family, frame, 'W', 'D', text);
    const board::SpanData before = board.platter().span();
    if (send(board, frame).status != '0') return;  // a zero capacity or divisions over 99
    const board::SpanData &after = board.platter().span();
    const int32_t second = wide ? s.secondWeight : before.secondWeight;
    if (after.fullWeight != s.fullWeight || after.calibrateWeight != s.calibrateWeight ||
        after.secondWeight != second || after.e2 != s.e2 || after.e1 != s.e1) {
        fail("the board took other span values");
    }
}

// The session number the board hands out on "s", read from its reply.
std::string session(Family family, board::BoardModel &board) {
    const auto request = readFrame(static_cast<int>(family), 's');
    expectFrame(family, request, 'R', 's', "");
    const Answer answer = send(board, request);
    if (answer.status != '0' || answer.data.size() != 8) fail("no session number");
    return answer.data;
}

void checksum(FuzzedDataProvider &in, Family family, board::BoardModel &board) {
    const int adType = static_cast<int>(family);
    if (family == Family::Quavin) {
        const std::string number = hexText(in, 8);
        const auto frame = writeFrame(adType, '*', number);
        expectFrame(family, frame, 'W', '*', number);
        if (send(board, frame).status != '0') fail("the checksum number was refused");
        if (board.checksum() != upper(number)) fail("the board stored another number");
        const std::string tried = in.ConsumeBool() ? number : hexText(in, 8);
        const auto verify = writeFrame(adType, 'd', tried);
        const bool same = upper(tried) == upper(number);
        if ((send(board, verify).status == '0') != same) fail("the verification went wrong");
        return;
    }
    if (family != Family::Telvo && family != Family::Orvel) return;
    // Written: padded to 16 digits with "0", mixed with a fresh session number.
    const std::string number = hexText(in, in.ConsumeIntegralInRange<size_t>(8, 16));
    std::string block = number + std::string(16 - number.size(), '0');
    std::string mixed = block;
    mixWithSession(mixed.data(), 16, session(family, board).c_str());
    const auto frame = writeFrame(adType, '*', mixed);
    expectFrame(family, frame, 'W', '*', mixed);
    if (send(board, frame).status != '0') fail("the checksum number was refused");
    if (board.checksum() != upper(block)) fail("the board stored another number");
    // Verified: its first 8 digits, mixed with another fresh session number.
    std::string tried = in.ConsumeBool() ? block.substr(0, 8) : hexText(in, 8);
    const bool same = upper(tried) == upper(block.substr(0, 8));
    mixWithSession(tried.data(), 8, session(family, board).c_str());
    const auto verify = writeFrame(adType, 'd', tried);
    expectFrame(family, verify, 'W', 'd', tried);
    if ((send(board, verify).status == '0') != same) fail("the verification went wrong");
}

void configuration(FuzzedDataProvider &in, Family family, board::BoardModel &board) {
    const std::string block = upper(hexText(in, 40));
    const auto frame = writeFrame(static_cast<int>(family), 'C', block);
    expectFrame(family, frame, 'W', 'C', block);
    if (send(board, frame).status != '0') fail("the configuration block was refused");
    if (board.configuration() != block) fail("the board keeps another configuration block");
}

void scale(FuzzedDataProvider &in, Family family, board::BoardModel &board) {
    // The scale selector: 0 selects scale 0, anything else scale 1; the Orvel board switches
    // with "L".
    const int selected = in.ConsumeIntegral<int>();
    const std::string payload = selected == 0 ? "0" : "1";
    const uint8_t command = family == Family::Orvel ? 'L' : 'S';
    const auto frame = writeFrame(static_cast<int>(family), command, payload);
    expectFrame(family, frame, 'W', command, payload);
    if (send(board, frame).status != '0') fail("the scale switch was refused");
    if (board.platter().scale() != (selected == 0 ? 0 : 1)) fail("another scale was selected");
}

// Every other frame: the command letter, its payload (the Orvel modes' "0" and "F"), nothing
// else, and a block check the board accepts.
void plain(FuzzedDataProvider &in, Family family) {
    static constexpr char kWrites[] = "TZzqQPpXINGLMKfAB";
    static constexpr char kReads[] = "CFDsS";
    const int adType = static_cast<int>(family);
    if (in.ConsumeBool()) {
        const uint8_t command = static_cast<uint8_t>(kReads[in.ConsumeIntegralInRange(0, 4)]);
        expectFrame(family, readFrame(adType, command), 'R', command, "");
        return;
    }
    const uint8_t command = static_cast<uint8_t>(kWrites[in.ConsumeIntegralInRange(0, 16)]);
    const std::string payload = command == 'M' ? (in.ConsumeBool() ? "0" : "F") : "";
    expectFrame(family, writeFrame(adType, command, payload), 'W', command, payload);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    FuzzedDataProvider in(data, size);
    static constexpr Family kFamilies[] = {Family::Zantor, Family::Telvo, Family::Orvel,
                                           Family::Sivra, Family::Quavin};
    board::BoardOptions options;
    options.family = in.PickValueInArray(kFamilies);
    options.seed = in.ConsumeIntegral<uint32_t>();
    options.spanSwitchOn = true;
    board::BoardModel board(options);
    const int commands = in.ConsumeIntegralInRange(1, 8);
    for (int i = 0; i < commands && in.remaining_bytes() > 0; ++i) {
        switch (in.ConsumeIntegralInRange(0, 6)) {
            case 0:
                tare(in, options.family, board, false);
                break;
            case 1:
                tare(in, options.family, board, true);
                break;
            case 2:
                span(in, options.family, board);
                break;
            case 3:
                checksum(in, options.family, board);
                break;
            case 4:
                configuration(in, options.family, board);
                break;
            case 5:
                scale(in, options.family, board);
                break;
            default:
                plain(in, options.family);
                break;
        }
    }
    return 0;
}
