// The board's side of the round-trip targets: states of the platter chosen by the fuzzer,
// encoded by the virtual board's own frame builder (which shares no code with the driver), and
// the reading each state must give the host, worked out here from the board's texts.
#pragma once

#include <fuzzer/FuzzedDataProvider.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "model/board_frames.h"
#include "pondus.h"

namespace pondus::fuzz {

using board::Family;
using board::WeightFrameData;

// One state of the board as one weight frame shows it.
inline WeightFrameData chooseState(FuzzedDataProvider &in, int decimals) {
    WeightFrameData d;
    // Far beyond any capacity the board shows its largest text; the flag says why.
    d.weight =
        board::formatWeight(in.ConsumeIntegralInRange<int64_t>(-99'999'999, 99'999'999), decimals);
    d.tare =
        board::formatWeight(in.ConsumeIntegralInRange<int64_t>(-9'999'999, 99'999'999), decimals);
    d.innerCount = in.ConsumeIntegral<int32_t>();
    d.adCount = in.ConsumeIntegral<int32_t>();
    const uint8_t flags = in.ConsumeIntegral<uint8_t>();
    d.flags.stable = flags & 1;
    d.flags.zero = flags & 2;
    d.flags.overflow = flags & 4;
    d.flags.underflow = flags & 8;
    d.flags.net = flags & 16;
    d.flags.digitalTare = flags & 32;
    d.flags.presetTare = flags & 64;
    d.flags.span = flags & 128;
    const uint8_t form = in.ConsumeIntegral<uint8_t>();
    d.longForm = form & 1;
    d.countMode = (form & 6) == 6;  // inner-count output now and then
    d.unitMarker = (form & 8) ? 'l' : 'k';
    return d;
}

// How the host shows a weight (signHandling) or tare text: leading zeros cut, one kept before a
// decimal separator, a weight of zeros only shown as "0" without its sign.
inline std::string shown(const std::string &text, bool signHandling) {
    const bool negative = signHandling && !text.empty() && text[0] == '-';
    std::string body = negative ? text.substr(1) : text;
    size_t zeros = 0;
    while (zeros < body.size() && body[zeros] == '0') ++zeros;
    if (zeros == body.size()) return "0";
    body = body.substr(zeros);
    if (zeros > 0 && (body[0] == '.' || body[0] == ',')) body = "0" + body;
    return negative ? "-" + body : body;
}

inline void setText(char (&field)[9], const std::string &text) {
    std::memset(field, 0, sizeof field);
    std::memcpy(field, text.data(), text.size() < 8 ? text.size() : 8);
}

// The reading frame `d` must give a host of this family whose working record was `before`.
inline ScaleData expectedReading(Family family, const WeightFrameData &d, const ScaleData &before) {
    const bool counts = d.longForm || d.countMode;
    ScaleData r{};
    if (family == Family::Orvel) {
        // Each frame is read into a fresh record, texts as the board sends them.
        setText(r.weight, d.weight);
        setText(r.tare, d.tare);
    } else {
        r = before;
        // Zantor, Sivra and Quavin send no weight block in inner-count output.
        const bool weightBlock = !d.countMode || family == Family::Telvo;
        if (weightBlock) {
            setText(r.weight, shown(d.weight, true));
            setText(r.tare, shown(d.tare, false));
        }
    }
    if (counts) {
        r.innerCount = d.innerCount;
        r.adCount = d.adCount;
    }
    const board::WeightFlags &f = d.flags;
    r.stable = f.stable;
    r.zero = f.zero;
    r.overflow = f.overflow;
    r.underflow = f.underflow;
    r.digTare = f.digitalTare;
    r.span = f.span;
    if (family != Family::Orvel && family != Family::Telvo) {
        r.net = f.net;
        r.presetTare = f.presetTare;
    }
    return r;
}

}  // namespace pondus::fuzz
