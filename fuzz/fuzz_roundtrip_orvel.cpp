// Round trip of the Orvel board's weight stream: the virtual board's frames, through the line's
// events, into the host's Orvel assembler, frame check and parser (see roundtrip_line.h). The
// link always verifies the block check. Input: the decimals, how reads are split, then the
// states and events.
#include <fuzzer/FuzzedDataProvider.h>

#include "protocol/orvel_frame.h"
#include "protocol/weight_frame_check.h"
#include "roundtrip_line.h"

using namespace pondus;
using namespace pondus::fuzz;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    FuzzedDataProvider in(data, size);
    const int decimals = in.ConsumeIntegralInRange(0, 3);
    Splitter splitter(in.ConsumeIntegral<uint8_t>(), in.ConsumeIntegral<uint8_t>());
    const Transmission t = transmit(in, Family::Orvel, decimals, [](int) { return true; });

    OrvelAssembler assembler;
    std::vector<ScaleData> readings;
    auto onFrame = [&](const uint8_t *frame, size_t length) {
        // As the link does: a weight frame that is well formed becomes a fresh reading.
        if (classifyOrvelFrame(frame, length) != OrvelFrameKind::Weight) return;
        if (!orvelWeightFrameIsWellFormed(frame, length)) return;
        ScaleData reading{};
        parseOrvelReply(frame, length, &reading);
        readings.push_back(reading);
    };
    for (size_t l = 0; l < t.lines.size(); ++l) {
        if (l > 0) assembler.reset();  // a new port
        const std::vector<uint8_t> &line = t.lines[l];
        size_t at = 0;
        for (size_t piece : splitter.pieces(line.size())) {
            const auto bytes = exactCopy(line.data() + at, piece);
            assembler.feed(bytes.get(), piece, onFrame);
            at += piece;
        }
    }
    checkReadings(Family::Orvel, t, readings);
    return 0;
}
