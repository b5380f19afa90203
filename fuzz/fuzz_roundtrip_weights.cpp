// Round trip of the weight stream of the Zantor, Telvo, Sivra and Quavin boards: the virtual
// board's frames, through the line's events, into the host's frame cutter and dispatcher (see
// roundtrip_line.h). Input: the family, the check byte policy, the decimals, how reads are split,
// then the states and events.
#include <fuzzer/FuzzedDataProvider.h>

#include "protocol/frame_cutter.h"
#include "protocol/receive_dispatch.h"
#include "roundtrip_line.h"

using namespace pondus;
using namespace pondus::fuzz;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    FuzzedDataProvider in(data, size);
    static constexpr Family kFamilies[] = {Family::Zantor, Family::Telvo, Family::Sivra,
                                           Family::Quavin};
    const Family family = in.PickValueInArray(kFamilies);
    const int adType = static_cast<int>(family);
    static constexpr WeightCheck kPolicies[] = {WeightCheck::On, WeightCheck::Auto,
                                                WeightCheck::Off};
    const WeightCheck policy = in.PickValueInArray(kPolicies);
    const int decimals = in.ConsumeIntegralInRange(0, 3);
    Splitter splitter(in.ConsumeIntegral<uint8_t>(), in.ConsumeIntegral<uint8_t>());

    // The host verifies the check byte from the first frame (on), from the ninth frame on a
    // line (auto: eight that followed the rule), or never (off).
    const Transmission t = transmit(in, family, decimals, [policy](int indexOnLine) {
        return policy == WeightCheck::On ||
               (policy == WeightCheck::Auto && indexOnLine >= FrameCutter::kFramesToTrustCheck);
    });

    FrameCutter cutter(adType, policy);
    ReceiveDispatcher dispatcher(adType);
    std::vector<ScaleData> readings;
    auto onFrame = [&](const uint8_t *frame, size_t k, FrameClass cls) {
        if (dispatcher.dispatch(frame, k, cls).weight)
            readings.push_back(dispatcher.workingRecord());
    };
    for (size_t l = 0; l < t.lines.size(); ++l) {
        if (l > 0) cutter.startAfresh(policy);  // a new port
        const std::vector<uint8_t> &line = t.lines[l];
        size_t at = 0;
        for (size_t piece : splitter.pieces(line.size())) {
            const auto bytes = exactCopy(line.data() + at, piece);
            cutter.feed(bytes.get(), piece, onFrame);
            at += piece;
        }
    }
    checkReadings(family, t, readings);
    return 0;
}
