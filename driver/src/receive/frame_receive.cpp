// The receive loop of the Zantor, Telvo, Sivra and Quavin boards: it cuts the line's bytes
// into frames and dispatches them. A weight frame that is dropped (its check byte, a field not
// well formed, a damaged byte) makes the reading not current at once.
#include <cstring>
#include <mutex>

#include "driver_state.h"
#include "line_statistics.h"
#include "protocol/frame_cutter.h"
#include "protocol/receive_dispatch.h"
#include "receive/counts_report.h"
#include "receive/learned_check.h"
#include "receive/line_feed.h"
#include "receive/reading.h"
#include "receive/run.h"

namespace pondus {
namespace {

// The notifications of the other frames: replies and acknowledgements.
void handleReply(const Run &run, const ReceiveEvents &events) {
    // A run stopped from inside a notification reports nothing of the rest of its batch.
    if (run.stopping()) return;
    DriverState &state = driver();
    const NotificationTarget *target = run.target();
    if (events.spec) {
        std::memcpy(payloads.spec, events.specPayload, sizeof payloads.spec);
        postNotification(target, WM_SCALE_SPEC, payloads.spec);
    }
    if (events.adVersion) {
        std::memcpy(payloads.adVersion, events.adVersionPayload, sizeof payloads.adVersion);
        postNotification(target, WM_SCALE_ADVERSION, payloads.adVersion);
    }
    if (events.carNo) {
        std::memcpy(payloads.carNo, events.carNoPayload, sizeof payloads.carNo);
        postNotification(target, WM_SCALE_CARNO, payloads.carNo);
    }
    if (events.writeAck) {
        payloads.writeAck[0] = events.writeAckStatus;
        postNotification(target, WM_SCALE_WRITEACK, payloads.writeAck);
    }
    if (events.span) {
        payloads.span = events.spanPayload;
        postNotification(target, WM_SCALE_SPAN, &payloads.span);
    }
    if (events.session) {
        {
            std::lock_guard<std::mutex> lock(state.sessionMutex);
            std::memcpy(state.sessionNumber, events.sessionNumber, sizeof state.sessionNumber);
        }
        state.sessionReady = true;
    }
}

struct DropContext {
    ReadingReporter *reading;
};

void frameDropped(void *context, const uint8_t *frame, size_t k, FrameDrop why) {
    postReceived(why == FrameDrop::CheckByte ? PONDUS_FRAME_BAD_CHECK : PONDUS_FRAME_MALFORMED,
                 frame, k + 1);
    static_cast<DropContext *>(context)->reading->dropped();
}

}  // namespace

void runFrameReceive(Run &run) {
    DriverState &state = driver();
    ReadingReporter reading(run);
    DropContext dropContext{&reading};
    FrameCutter cutter(state.currentAdType, weightCheckPolicy());
    cutter.setDropObserver(frameDropped, &dropContext);
    ReceiveDispatcher dispatcher(state.currentAdType);
    dispatcher.setDataLengthShort(state.dataLengthShort);
    CountsReport counts;
    LineFeed line(run, -1, reading);
    // What was learned of this port before a restart holds from the first frame on, and the
    // statistics say so before any frame arrives.
    CheckLearned learned = learnedCheckOn(currentPort(), cutter.family());
    cutter.startAfresh(weightCheckPolicy(), learned);
    lineStatistics().setWeightCheckActive(cutter.checking());
    auto onFrame = [&](const uint8_t *frame, size_t k, FrameClass cls) {
        postReceived(PONDUS_FRAME_TAKEN, frame, k + 1);
        if (cls != FrameClass::WeightMode && cls != FrameClass::CountMode) {
            handleReply(run, dispatcher.dispatch(frame, k, cls));
            return;
        }
        // A reading is counted before anyone can see it, so that the statistics read after a
        // weight notification already include its frame.
        counts.report(cutter.counts());
        const WeightEvents events = dispatcher.dispatchWeight(frame, k, cls, &cutter.weightLayout());
        // A run stopped from inside a notification reports nothing of the rest of its batch.
        if (run.stopping()) return;
        if (events.dataLength) {
            state.dataLengthShort = events.dataLength == 1;
            payloads.dataLength = events.dataLength;
            postNotification(run.target(), WM_SCALE_DATALEN, &payloads.dataLength);
        }
        if (events.weight) {
            reading.confirmed(dispatcher.workingRecord(), !events.countsOnly && cutter.sellable());
        }
    };
    for (LineFeed::Batch batch = line.next(); batch.count != 0; batch = line.next()) {
        // The family may change while the stream runs; the next frame follows it.
        const int family = state.currentAdType;
        if (family != dispatcher.adType()) dispatcher.setAdType(family);
        if (batch.newPort || family != cutter.family()) {
            cutter.setFamily(family);
            cutter.startAfresh(weightCheckPolicy(), learnedCheckOn(line.port(), family));
        }
        // Runs of good bytes go to the cutter together; a damaged byte drops its frame.
        const uint8_t *bytes = line.bytes();
        const uint8_t *damaged = line.damaged();
        size_t begin = 0;
        for (size_t i = 0; batch.damaged && i < batch.count; ++i) {
            if (!damaged[i]) continue;
            cutter.feed(bytes + begin, i - begin, onFrame);
            cutter.markError();
            reading.dropped();
            begin = i + 1;
        }
        cutter.feed(bytes + begin, batch.count - begin, onFrame);
        counts.report(cutter.counts());
        if (cutter.learned() != learned) {
            learned = cutter.learned();
            keepLearnedCheck(line.port(), family, learned);
        }
        if (!run.stopping()) lineStatistics().setWeightCheckActive(cutter.checking());
    }
}

}  // namespace pondus
