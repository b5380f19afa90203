// The bytes a receive loop gets from the line, one batch at a time, with the outages in
// between. The link state follows whichever port is the driver's: a lost port is announced
// (WM_SCALE_LINK 0) and reopened about once a second until it is back or the stream is
// stopped; a port that comes back, by the reopening or by an openScale of the application, is
// announced (WM_SCALE_LINK 1), and a new port is reported so that frame assembly starts afresh
// and no frame is ever made of two lines' bytes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

#include "platform/serial_port.h"
#include "receive/reading.h"
#include "receive/run.h"

namespace pondus {

class LineFeed {
  public:
    // idleTimeoutMs: how long a wait for bytes lasts at most (-1: no limit); the reading's
    // freshness bound shortens it.
    LineFeed(Run &run, int idleTimeoutMs, ReadingReporter &reading)
        : run_(run), idleTimeoutMs_(idleTimeoutMs), reading_(reading) {}

    struct Batch {
        size_t count = 0;      // bytes in bytes(); 0 when the run is over
        bool newPort = false;  // the bytes come from another port than the last batch
        bool damaged = false;  // some byte arrived damaged: damaged() flags which
    };

    // Waits for the next bytes. count 0 means the run was stopped.
    Batch next();

    const uint8_t *bytes() const { return bytes_; }
    const uint8_t *damaged() const { return damaged_; }
    // The port the last batch came from.
    const std::shared_ptr<Port> &port() const { return port_; }

    static constexpr size_t kReadChunk = 4096;

  private:
    int waitLimitMs() const;
    void lose(const std::shared_ptr<Port> &failed);
    void announceLinkDown();
    void postLink(int32_t online);
    void reopen();

    Run &run_;
    const int idleTimeoutMs_;
    ReadingReporter &reading_;
    std::shared_ptr<Port> port_;
    bool linkDownAnnounced_ = false;
    uint8_t bytes_[kReadChunk + 1];
    uint8_t damaged_[kReadChunk + 1];
};

}  // namespace pondus
