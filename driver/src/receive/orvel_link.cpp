// The receive loop of the Orvel board (the "link"): it assembles block-checked frames and
// dispatches weights, write acknowledgements and the session number. A frame whose block check
// fails, a weight frame not well formed and a damaged byte make the reading not current.
#include <cstring>
#include <mutex>

#include "driver_state.h"
#include "line_statistics.h"
#include "protocol/frame_cutter.h"
#include "protocol/frames.h"
#include "protocol/orvel_frame.h"
#include "receive/counts_report.h"
#include "receive/line_feed.h"
#include "receive/reading.h"
#include "receive/run.h"

namespace pondus {
namespace {

constexpr int kOrvelIdleWaitMs = 3000;

void badBlockCheck(void *context, const uint8_t *frame, size_t length) {
    postReceived(PONDUS_FRAME_BAD_CHECK, frame, length);
    static_cast<ReadingReporter *>(context)->dropped();
}

}  // namespace

void runOrvelLink(Run &run) {
    DriverState &state = driver();
    ReadingReporter reading(run);
    OrvelAssembler assembler;
    assembler.setDropObserver(badBlockCheck, &reading);
    FrameCounts taken;  // what the link took or dropped beyond the assembler's own counts
    CountsReport counts;
    auto reportCounts = [&] {
        FrameCounts all = taken;
        all.droppedCheckByte = assembler.counts().droppedCheckByte;
        all.droppedOverlong = assembler.counts().droppedOverlong;
        counts.report(all);
    };
    LineFeed line(run, kOrvelIdleWaitMs, reading);
    auto onFrame = [&](const uint8_t *frame, size_t length) {
        if (run.stopping()) return;
        switch (classifyOrvelFrame(frame, length)) {
            case OrvelFrameKind::Weight: {
                ScaleData record{};
                if (!readOrvelWeightFrame(frame, length, &record)) {
                    ++taken.droppedMalformed;
                    postReceived(PONDUS_FRAME_MALFORMED, frame, length);
                    reading.dropped();
                    break;
                }
                postReceived(PONDUS_FRAME_TAKEN, frame, length);
                ++taken.weightFrames;
                reportCounts();  // counted before anyone can see the reading
                // The byte the parser skips is the frame's class, as for the other boards:
                // a count-mode frame is no weight to sell by.
                const bool countMode =
                    length > 1 && classifyFrame(frame[1]) == FrameClass::CountMode;
                reading.confirmed(record, !countMode, false);
                break;
            }
            case OrvelFrameKind::WriteAck:
                postReceived(PONDUS_FRAME_TAKEN, frame, length);
                ++taken.writeAcks;
                payloads.writeAck[0] = length > 2 ? frame[2] : 0;
                postNotification(run.target(), WM_SCALE_WRITEACK, payloads.writeAck);
                break;
            case OrvelFrameKind::ReadReply: {
                postReceived(PONDUS_FRAME_TAKEN, frame, length);
                ++taken.readReplies;
                // Of the read replies the link takes the session number only, which the
                // checksum write and verification wait for.
                char number[9];
                if (readOrvelSessionReply(frame, length, number)) {
                    {
                        std::lock_guard<std::mutex> lock(state.sessionMutex);
                        std::memcpy(state.sessionNumber, number, sizeof state.sessionNumber);
                    }
                    state.sessionReady = true;
                }
                break;
            }
        }
    };
    lineStatistics().setWeightCheckActive(true);  // the link always checks its block check
    for (LineFeed::Batch batch = line.next(); batch.count != 0; batch = line.next()) {
        if (batch.newPort) assembler.reset();
        const uint8_t *bytes = line.bytes();
        const uint8_t *damaged = line.damaged();
        size_t begin = 0;
        for (size_t i = 0; batch.damaged && i < batch.count; ++i) {
            if (!damaged[i]) continue;
            assembler.feed(bytes + begin, i - begin, onFrame);
            ++taken.droppedDamaged;
            assembler.reset();  // a damaged byte never becomes part of a reading
            reading.dropped();
            begin = i + 1;
        }
        assembler.feed(bytes + begin, batch.count - begin, onFrame);
        reportCounts();
        // Every batch of received bytes is followed by a weight notification.
        reading.postCurrent();
    }
}

}  // namespace pondus
