// The Orvel link's frame assembly and parser. Input: byte 0 is the largest piece and byte 1 the
// seed of the split, the rest is the line. The line is fed to one assembler whole and to another
// in the pieces the split chooses: the frames must come out the same, because the port hands the
// link whatever has arrived and a frame may straddle any number of reads. Every assembled frame is
// parsed, and so is the raw line.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "fuzz_support.h"
#include "protocol/orvel_frame.h"
#include "protocol/weight_frame_check.h"

using namespace pondus;

namespace {

using Frames = std::vector<std::vector<uint8_t>>;

void checkFrame(const uint8_t *frame, size_t length) {
    // Start byte through end byte, and zeros after it to the end of the buffer: the parser and
    // the classifier may look past the end byte and must find nothing there.
    if (length < 2 || length >= OrvelAssembler::kBufferSize) __builtin_trap();
    if (frame[0] != 0x02 || frame[length - 1] != 0x03) __builtin_trap();
    for (size_t i = length; i < OrvelAssembler::kBufferSize; ++i) {
        if (frame[i] != 0) __builtin_trap();
    }
    // The frame in its padded buffer, as the link parses it, and the same bytes in a buffer of
    // exactly their length: positions past the length read as zero, so both give one reading.
    auto padded = std::make_unique<ScaleData>();
    parseOrvelReply(frame, length, padded.get());
    fuzz::checkReading(*padded);
    const std::unique_ptr<uint8_t[]> exact = fuzz::exactCopy(frame, length);
    auto tight = std::make_unique<ScaleData>();
    parseOrvelReply(exact.get(), length, tight.get());
    if (!fuzz::sameReading(*padded, *tight)) __builtin_trap();
    (void)classifyOrvelFrame(exact.get(), length);
    // The link checks and reads a weight frame in one pass: a frame it takes must read exactly
    // as the parser reads it.
    auto read = std::make_unique<ScaleData>();
    if (readOrvelWeightFrame(exact.get(), length, read.get()) &&
        !fuzz::sameReading(*read, *tight)) {
        __builtin_trap();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    if (size < 2) return 0;
    fuzz::Splitter splitter(data[0], data[1]);
    const size_t n = size - 2;
    const std::unique_ptr<uint8_t[]> line = fuzz::exactCopy(data + 2, n);

    Frames whole;
    OrvelAssembler wholeAssembler;
    wholeAssembler.feed(line.get(), n, [&](const uint8_t *frame, size_t length) {
        checkFrame(frame, length);
        whole.emplace_back(frame, frame + length);
    });

    Frames split;
    OrvelAssembler splitAssembler;
    size_t at = 0;
    for (size_t piece : splitter.pieces(n)) {
        // Each piece in its own exact buffer: the assembler must not read beyond a piece.
        const std::unique_ptr<uint8_t[]> bytes = fuzz::exactCopy(line.get() + at, piece);
        splitAssembler.feed(bytes.get(), piece, [&](const uint8_t *frame, size_t length) {
            split.emplace_back(frame, frame + length);
        });
        at += piece;
    }
    if (whole != split) __builtin_trap();

    // The raw line as if it were one frame: no start byte, no end byte, any length.
    auto record = std::make_unique<ScaleData>();
    parseOrvelReply(line.get(), n, record.get());
    fuzz::checkReading(*record);
    return 0;
}
