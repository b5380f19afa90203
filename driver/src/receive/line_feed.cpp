#include "receive/line_feed.h"

#include <mutex>
#include <string>

#include "driver_state.h"
#include "line_statistics.h"
#include "transmission.h"

namespace pondus {
namespace {

constexpr int kReconnectIntervalMs = 1000;

}  // namespace

LineFeed::Batch LineFeed::next() {
    Batch batch;
    while (!run_.stopping()) {
        const std::shared_ptr<Port> port = currentPort();
        if (!port) {
            if (portIsLost()) {
                announceLinkDown();
                reopen();
            } else {
                run_.wakeUp.wait(waitLimitMs());
            }
            reading_.checkBound();
            continue;
        }
        if (port != port_) {
            port_ = port;
            batch.newPort = true;
            // Back after an outage, whoever opened it: the driver's reconnect or the application.
            if (linkDownAnnounced_) {
                linkDownAnnounced_ = false;
                postLink(1);
            }
        }
        if (port->waitForInput(run_.wakeUp, waitLimitMs()) != InputWait::Ready) {
            reading_.checkBound();
            continue;
        }
        if (run_.stopping()) continue;
        size_t count = 0;
        bool damaged = false;
        switch (port->readAvailable(bytes_, damaged_, kReadChunk, &count, &damaged)) {
            case ReadStatus::Data:
                batch.count = count;
                batch.damaged = damaged;
                return batch;
            case ReadStatus::Nothing:
                break;
            case ReadStatus::Closed:
                lose(port);
                break;
        }
    }
    return Batch{};
}

int LineFeed::waitLimitMs() const {
    const int due = reading_.msUntilDue();
    if (due < 0) return idleTimeoutMs_;
    return idleTimeoutMs_ < 0 ? due : std::min(due, idleTimeoutMs_);
}

// The port failed under the stream (device unplugged, other side gone).
void LineFeed::lose(const std::shared_ptr<Port> &failed) {
    DriverState &state = driver();
    {
        std::lock_guard<std::mutex> lock(state.portMutex);
        if (state.port != failed) return;  // already replaced by the application
        state.port.reset();
        state.portLost = true;
    }
    port_.reset();
    announceLinkDown();
}

void LineFeed::announceLinkDown() {
    if (linkDownAnnounced_) return;
    linkDownAnnounced_ = true;
    reading_.lineLost();
    // The port that comes back is learned afresh.
    if (!run_.orvel) {
        lineStatistics().setWeightCheckActive(driver().weightCheck == PONDUS_WEIGHT_CHECK_ON);
    }
    postLink(0);
}

void LineFeed::postLink(int32_t online) {
    if (run_.stopping()) return;
    payloads.link = online;
    postNotification(run_.target(), WM_SCALE_LINK, &payloads.link, online);
}

// One attempt, about a second after the last, to open the lost device again. Once it is back,
// the flow state the application last chose is restored on it before anything else can write
// to it, and only then does it become the driver's port (announced by next()).
void LineFeed::reopen() {
    run_.wakeUp.wait(kReconnectIntervalMs);
    if (run_.stopping()) return;
    DriverState &state = driver();
    std::string device;
    LineSettings line;
    {
        std::lock_guard<std::mutex> lock(state.portMutex);
        if (state.port || !state.portLost) return;  // the application acted meanwhile
        device = state.devicePath;
        line = state.lineSettings;
    }
    OpenResult opened = openSerialPort(device, line);
    if (!opened.port) return;
    std::shared_ptr<Port> reopened = std::move(opened.port);
    bool installed = false;
    restoreFlowStateThen(*reopened, &run_.wakeUp, [&] {
        std::lock_guard<std::mutex> lock(state.portMutex);
        if (state.port || !state.portLost) return;
        state.port = reopened;
        state.portLost = false;
        installed = true;
    });
    if (installed) lineStatistics().countReconnect();
}

}  // namespace pondus
