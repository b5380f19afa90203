/*
 * Plays the host's side of the protocol for tests: it builds requests with their block check, cuts
 * a received byte stream into frames and decodes weight frames. The family selects the check rule
 * and the frame layout throughout. splitFrames() keeps frames with a wrong check and marks them,
 * and decodeWeight() does not look at that mark, so a test must check both.
 */
#include "frame_decoder.h"

#include <cstdlib>

namespace boardtest {
namespace {

constexpr uint8_t STX = 0x02, ETX = 0x03, CR = 0x0D, LF = 0x0A;

int hexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

// Reads a field up to CR from position i; returns the position after the CR, or npos.
size_t field(const Bytes &b, size_t i, std::string &out) {
    out.clear();
    for (; i < b.size(); ++i) {
        if (b[i] == CR) return i + 1;
        if (b[i] == ETX) return std::string::npos;
        out += static_cast<char>(b[i]);
    }
    return std::string::npos;
}

}  // namespace

// Expects the frame up to and including ETX, without the check byte. For the bytes 02 52 41 03,
// Orvel covers all four and gives 12 hex; Zantor and Telvo leave out STX and give 10. The
// remaining case leaves out both STX and ETX and gives 13, which is moved to 33.
uint8_t hostBcc(Family family, const Bytes &frame) {
    uint8_t x = 0;
    const size_t n = frame.size();
    if (family == Family::Orvel) {
        for (uint8_t b : frame) x ^= b;
    } else if (family == Family::Zantor || family == Family::Telvo) {
        for (size_t i = 1; i < n; ++i) x ^= frame[i];
    } else {
        for (size_t i = 1; i + 1 < n; ++i) x ^= frame[i];
        // Keeps the check byte from looking like NUL, STX, ETX, XON or XOFF on the line.
        if (x == 0 || x == 2 || x == 3 || x == 0x11 || x == 0x13) x += 0x20;
    }
    return x;
}

Bytes readRequest(Family family, char command) {
    Bytes f{STX, 'R', static_cast<uint8_t>(command), ETX};
    f.push_back(hostBcc(family, f));
    return f;
}

Bytes writeCommand(Family family, char command, const std::string &payload) {
    Bytes f;
    // Room for the payload plus STX, the letter W, the command, ETX and the check byte.
    f.reserve(payload.size() + 5);
    f.push_back(STX);
    f.push_back('W');
    f.push_back(static_cast<uint8_t>(command));
    for (char c : payload) f.push_back(static_cast<uint8_t>(c));
    f.push_back(ETX);
    f.push_back(hostBcc(family, f));
    return f;
}

// Combines each hex digit with a session digit by exclusive or, reusing the first eight session
// digits in turn: A with 3 gives 9, and 9 with 3 gives A again, so the same call undoes it for
// upper-case digits. Both strings must hold hex digits only, and the session needs eight of them
// unless digits is shorter.
std::string hostMix(const std::string &digits, const std::string &session) {
    static const char kDigits[] = "0123456789ABCDEF";
    std::string out;
    for (size_t i = 0; i < digits.size(); ++i) {
        out += kDigits[hexValue(digits[i]) ^ hexValue(session[i % 8])];
    }
    return out;
}

std::string BoardFrame::data() const {
    if (bytes.size() < 5) return "";
    // Leaves out the three leading bytes and, at the end, ETX and the check byte.
    return std::string(bytes.begin() + 3, bytes.end() - 2);
}

std::vector<BoardFrame> splitFrames(Family family, const Bytes &stream, size_t *junk) {
    std::vector<BoardFrame> frames;
    size_t outside = 0;
    for (size_t i = 0; i < stream.size(); ++i) {
        if (stream[i] != STX) {
            ++outside;
            continue;
        }
        size_t end = i + 1;
        while (end < stream.size() && stream[end] != ETX && stream[end] != STX) ++end;
        // A frame needs ETX and one more byte for the check. If a new STX or the end of the stream
        // comes first, only this STX is counted as junk here, and the scan goes on with the next
        // byte. The bytes 02 41 02 42 03 and a check byte give two junk bytes and one frame.
        if (end + 1 >= stream.size() || stream[end] != ETX) {
            ++outside;
            continue;
        }
        BoardFrame f;
        f.bytes.assign(stream.begin() + i, stream.begin() + end + 2);
        const Bytes body(stream.begin() + i, stream.begin() + end + 1);
        f.bccOk = hostBcc(family, body) == stream[end + 1];
        frames.push_back(f);
        // Steps over the check byte, which may itself have the value of STX.
        i = end + 1;
    }
    if (junk) *junk = outside;
    return frames;
}

// Walks the frame from field to field and returns early on the first mismatch. ok is set only at
// the very end, so fields filled before a failure must not be relied on.
Weight decodeWeight(Family family, const BoardFrame &frame) {
    Weight w;
    const Bytes &b = frame.bytes;
    if (b.size() < 4 || b[0] != STX) return w;
    size_t i = 2;
    std::string text;
    if (family == Family::Orvel) {
        i = field(b, 2, w.weight);
        if (i == std::string::npos || b[i] != '4') return w;
        i = field(b, i + 1, w.tare);
        if (i == std::string::npos) return w;
        w.hasWeight = true;
        // The counts are optional here: a marker a before the inner count and i before the A/D
        // count.
        if (b[i] == 'a') {
            i = field(b, i + 1, text);
            if (i == std::string::npos || b[i] != 'i') return w;
            w.innerCount = std::atol(text.c_str());
            i = field(b, i + 1, text);
            if (i == std::string::npos) return w;
            w.adCount = std::atol(text.c_str());
            w.hasCounts = true;
        }
        if (b[i] != LF) return w;
        ++i;
    } else {
        // Telvo frames are read as weight frames regardless of their second byte. For the others 0
        // announces a weight, with or without counts, and a announces counts alone.
        const bool weightBlock = family == Family::Telvo || b[1] == '0';
        if (weightBlock) {
            i = field(b, 2, w.weight);
            if (i == std::string::npos) return w;
            i = field(b, i + 1, w.tare);  // a marker precedes the tare
            if (i == std::string::npos) return w;
            w.hasWeight = true;
        } else if (b[1] != 'a') {
            return w;
        }
        const bool counts = weightBlock ? b[i] == 'a' : true;
        if (counts) {
            // In a weight frame the inner count follows its marker; in a counts-only frame it
            // starts right after the type byte.
            i = field(b, weightBlock ? i + 1 : 2, text);
            if (i == std::string::npos) return w;
            w.innerCount = std::atol(text.c_str());
            i = field(b, i + 1, text);
            if (i == std::string::npos) return w;
            w.adCount = std::atol(text.c_str());
            w.hasCounts = true;
        }
        ++i;  // the marker before the status characters
    }
    std::string status;
    for (; i < b.size() && b[i] != ETX; ++i) status += static_cast<char>(b[i]);
    if (i != b.size() - 2) return w;  // the end byte must be followed by the block check only
    if (family == Family::Telvo || family == Family::Orvel) {
        if (status.size() != 4) return w;
        // Four hex digits make two flag bytes: 0502 gives 5, stable and zero, and then 2,
        // overflow. net and presetTare are not set in this branch.
        const int h1 = hexValue(status[0]) * 16 + hexValue(status[1]);
        const int h2 = hexValue(status[2]) * 16 + hexValue(status[3]);
        w.stable = h1 & 1;
        w.digitalTare = h1 & 2;
        w.zero = h1 & 4;
        w.span = h1 & 8;
        w.underflow = h2 & 1;
        w.overflow = h2 & 2;
    } else {
        if (status.size() != 3) return w;
        // The flags sit in the low four bits of each character. The digit 0 is 30 hex with those
        // bits clear, so no conversion is needed: a second character of 9 means net and zero.
        w.stable = status[0] & 1;
        w.underflow = status[0] & 4;
        w.overflow = status[0] & 8;
        w.net = status[1] & 1;
        w.digitalTare = status[1] & 2;
        w.presetTare = status[1] & 4;
        w.zero = status[1] & 8;
        w.span = status[2] & 1;
    }
    w.ok = true;
    return w;
}

}  // namespace boardtest
