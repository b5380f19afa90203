// The weight parsers of the Zantor, Sivra and Quavin boards and of the Telvo board, and the
// well-formedness check the receive thread puts before them, on arbitrary bytes. The frame lies in
// a heap buffer of exactly its length, so code that looks one byte past the length it was given is
// caught at once.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>

#include "fuzz_support.h"
#include "protocol/weight_frame_check.h"
#include "protocol/weight_parser.h"

using namespace pondus;

namespace {

// A result the contract does not list, a reading an application could trip over, or a parse
// whose outcome depends on what the record held before (the parsers only overwrite fields the
// frame carries, so parsing the same frame again must change nothing).
template <class Parse>
void check(Parse parse, const uint8_t *frame, size_t size, int lowest, int highest) {
    auto record = std::make_unique<ScaleData>();
    const int result = parse(frame, size, record.get());
    if (result < lowest || result > highest || result == -1) __builtin_trap();
    fuzz::checkReading(*record);
    const ScaleData first = *record;
    if (parse(frame, size, record.get()) != result) __builtin_trap();
    if (!fuzz::sameReading(first, *record)) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    const std::unique_ptr<uint8_t[]> frame = fuzz::exactCopy(data, size);
    check(parseWeightReply, frame.get(), size, -6, 1);
    check(parseTelvoWeightReply, frame.get(), size, -6, 0);

    // The receive thread lets a weight frame through only when weightFrameIsWellFormed says so
    // (its end byte at k, the last byte here). Such a frame must parse without a format error:
    // the check and the parser must agree on where every field lies. The thread then reads it
    // from the layout the check found, which must give exactly what the parser gives, on a
    // record that holds an earlier reading (a short frame leaves some fields as they were).
    if (size == 0) return 0;
    const size_t k = size - 1;
    ScaleData earlier{};
    std::memcpy(earlier.weight, "-12.50", 6);
    std::memcpy(earlier.tare, "1.5", 3);
    earlier.stable = earlier.zero = earlier.net = earlier.digTare = earlier.presetTare = 1;
    earlier.span = earlier.overflow = earlier.underflow = 1;
    earlier.innerCount = 77;
    earlier.adCount = -88;
    for (int adType : {AD_TYPE_ZANTOR, AD_TYPE_TELVO, AD_TYPE_SIVRA, AD_TYPE_QUAVIN}) {
        WeightFrameLayout layout;
        if (!weightFrameIsWellFormed(adType, frame.get(), k, &layout)) continue;
        ScaleData parsed = earlier;
        const int result = adType == AD_TYPE_TELVO
                               ? parseTelvoWeightReply(frame.get(), size, &parsed)
                               : parseWeightReply(frame.get(), size, &parsed);
        if (result < 0) __builtin_trap();
        ScaleData read = earlier;
        if (readCheckedWeightFrame(frame.get(), layout, &read) != result) __builtin_trap();
        if (!fuzz::sameReading(parsed, read)) __builtin_trap();
    }
    return 0;
}
