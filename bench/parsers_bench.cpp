// Nanoseconds per frame of the driver's pure protocol code: the weight parsers, the Orvel parser,
// and the two assembly paths (FrameCutter with ReceiveDispatcher, and OrvelAssembler) on a stream
// of frames as the receive paths see it; the port's undoing of parity marks; and the receive
// thread's whole work on a read's bytes, marks to dispatch.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>
#include <vector>

#include "platform/posix/parity_marks.h"
#include "protocol/frame_cutter.h"
#include "protocol/orvel_frame.h"
#include "protocol/receive_dispatch.h"
#include "protocol/weight_parser.h"

namespace {

using Bytes = std::vector<uint8_t>;

Bytes bytes(const std::string &text) {
    return Bytes(text.begin(), text.end());
}

// Frames as the boards send them, start byte through end byte.
// clang-format off
const Bytes kZantorShort = bytes("\x02" "0" "0012.50" "\r" " " "0000.00" "\r" " " "100" "\x03");
const Bytes kZantorLong = bytes("\x02" "0" "0012.50" "\r" " " "0000.00" "\r" "a123456" "\r" " "
                                "7654321" "\r" " " "131" "\x03");
const Bytes kTelvo = bytes("\x02" "0" "001.250" "\r" " " "000.000" "\r" " " "0D02" "\x03");
const Bytes kOrvel = bytes("\x02" "x" "12.5" "\r" "4" "0.0" "\r" "\n" "0D02" "\x03");
// clang-format on

uint8_t xorOf(const Bytes &frame, size_t from) {
    uint8_t check = 0;
    for (size_t i = from; i < frame.size(); ++i) check ^= frame[i];
    return check;
}

// `count` frames back to back, each followed by its block check, as they arrive on the line.
Bytes stream(const Bytes &frame, uint8_t check, size_t count) {
    Bytes line;
    for (size_t i = 0; i < count; ++i) {
        line.insert(line.end(), frame.begin(), frame.end());
        line.push_back(check);
    }
    return line;
}

constexpr size_t kStreamFrames = 256;
// The receive paths read up to 4095 bytes at a time (a 4096-byte chunk, one byte kept for a mark
// the port completes).
constexpr size_t kReadSize = 4095;

void perFrame(benchmark::State &state, size_t framesPerIteration) {
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * framesPerIteration));
    state.counters["ns_per_frame"] = benchmark::Counter(
        static_cast<double>(framesPerIteration),
        benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

template <class Parse>
void weightParser(benchmark::State &state, Parse parse, const Bytes &frame) {
    ScaleData record{};
    for (auto _ : state) {
        benchmark::DoNotOptimize(parse(frame.data(), frame.size(), &record));
        benchmark::ClobberMemory();
    }
    perFrame(state, 1);
}

void BM_ParseWeightReply_Short(benchmark::State &state) {
    weightParser(state, pondus::parseWeightReply, kZantorShort);
}
void BM_ParseWeightReply_Long(benchmark::State &state) {
    weightParser(state, pondus::parseWeightReply, kZantorLong);
}
void BM_ParseTelvoWeightReply(benchmark::State &state) {
    weightParser(state, pondus::parseTelvoWeightReply, kTelvo);
}
BENCHMARK(BM_ParseWeightReply_Short);
BENCHMARK(BM_ParseWeightReply_Long);
BENCHMARK(BM_ParseTelvoWeightReply);

void BM_ParseOrvelReply(benchmark::State &state) {
    for (auto _ : state) {
        // The link parses every frame into a freshly cleared record.
        ScaleData record{};
        benchmark::DoNotOptimize(pondus::parseOrvelReply(kOrvel.data(), kOrvel.size(), &record));
        benchmark::DoNotOptimize(record);
    }
    perFrame(state, 1);
}
BENCHMARK(BM_ParseOrvelReply);

// What the receive thread does per read: cut (holding each weight frame for its block check and
// checking its fields), dispatch, keep the working record.
void BM_CutAndDispatch(benchmark::State &state, const Bytes *frame) {
    const Bytes line = stream(*frame, xorOf(*frame, 1), kStreamFrames);
    // Checking the block check, as the receive thread does once the board has shown its rule.
    pondus::FrameCutter cutter(AD_TYPE_ZANTOR, pondus::WeightCheck::On);
    pondus::ReceiveDispatcher dispatcher(AD_TYPE_ZANTOR);
    size_t weights = 0;
    auto onFrame = [&](const uint8_t *bytes, size_t k, pondus::FrameClass cls) {
        weights += dispatcher.dispatchWeight(bytes, k, cls, &cutter.weightLayout()).weight ? 1 : 0;
    };
    for (auto _ : state) {
        for (size_t at = 0; at < line.size(); at += kReadSize) {
            cutter.feed(line.data() + at, std::min(kReadSize, line.size() - at), onFrame);
        }
        benchmark::DoNotOptimize(weights);
    }
    if (weights != static_cast<size_t>(state.iterations()) * kStreamFrames)
        state.SkipWithError("frames lost");
    perFrame(state, kStreamFrames);
}
BENCHMARK_CAPTURE(BM_CutAndDispatch, zantor_short, &kZantorShort);
BENCHMARK_CAPTURE(BM_CutAndDispatch, zantor_long, &kZantorLong);

// Undoing the kernel's parity marks, which the port does for every byte it reads when the line
// has parity (the shipped 8E1): the receive thread's per-byte work before the cutter sees it.
void BM_ParityMarkDecoder(benchmark::State &state) {
    const Bytes line = stream(kZantorShort, xorOf(kZantorShort, 1), kStreamFrames);
    pondus::ParityMarkDecoder decoder;
    uint8_t out[kReadSize + 1];
    uint8_t damaged[kReadSize + 1];
    for (auto _ : state) {
        for (size_t at = 0; at < line.size(); at += kReadSize) {
            benchmark::DoNotOptimize(decoder.decode(
                line.data() + at, std::min(kReadSize, line.size() - at), out, damaged));
        }
        benchmark::ClobberMemory();
    }
    perFrame(state, kStreamFrames);
}
BENCHMARK(BM_ParityMarkDecoder);

// The receive thread's whole work on the bytes of one read, as it does it: undo the parity marks
// (out and damaged arrays), look for damaged bytes, cut, check, dispatch. What is left of the
// thread's time per frame is the system calls and the post.
void BM_ReceiveLoop(benchmark::State &state) {
    const Bytes line = stream(kZantorShort, xorOf(kZantorShort, 1), kStreamFrames);
    pondus::ParityMarkDecoder decoder;
    pondus::FrameCutter cutter(AD_TYPE_ZANTOR, pondus::WeightCheck::On);
    pondus::ReceiveDispatcher dispatcher(AD_TYPE_ZANTOR);
    size_t weights = 0;
    auto onFrame = [&](const uint8_t *bytes, size_t k, pondus::FrameClass cls) {
        weights += dispatcher.dispatchWeight(bytes, k, cls, &cutter.weightLayout()).weight ? 1 : 0;
    };
    uint8_t out[kReadSize + 1];
    uint8_t damaged[kReadSize + 1];
    for (auto _ : state) {
        for (size_t at = 0; at < line.size(); at += kReadSize) {
            const size_t count = decoder.decode(
                line.data() + at, std::min(kReadSize, line.size() - at), out, damaged);
            size_t begin = 0;
            for (size_t i = 0; i < count; ++i) {
                if (!damaged[i]) continue;
                cutter.feed(out + begin, i - begin, onFrame);
                cutter.markError();
                begin = i + 1;
            }
            cutter.feed(out + begin, count - begin, onFrame);
        }
        benchmark::DoNotOptimize(weights);
    }
    if (weights != static_cast<size_t>(state.iterations()) * kStreamFrames)
        state.SkipWithError("frames lost");
    perFrame(state, kStreamFrames);
}
BENCHMARK(BM_ReceiveLoop);

// The Orvel link's assembly alone, and with the parse of each frame it makes.
void BM_OrvelAssembler(benchmark::State &state, bool parse) {
    const Bytes line = stream(kOrvel, xorOf(kOrvel, 0), kStreamFrames);
    pondus::OrvelAssembler assembler;
    size_t frames = 0;
    ScaleData record{};
    auto onFrame = [&](const uint8_t *bytes, size_t length) {
        ++frames;
        if (parse) {
            record = ScaleData{};
            pondus::parseOrvelReply(bytes, length, &record);
        }
    };
    for (auto _ : state) {
        for (size_t at = 0; at < line.size(); at += kReadSize) {
            assembler.feed(line.data() + at, std::min(kReadSize, line.size() - at), onFrame);
        }
        benchmark::DoNotOptimize(frames);
        benchmark::DoNotOptimize(record);
    }
    if (frames != static_cast<size_t>(state.iterations()) * kStreamFrames)
        state.SkipWithError("frames lost");
    perFrame(state, kStreamFrames);
}
BENCHMARK_CAPTURE(BM_OrvelAssembler, assemble, false);
BENCHMARK_CAPTURE(BM_OrvelAssembler, assemble_and_parse, true);

}  // namespace

BENCHMARK_MAIN();
