// The board: everything it does, without any I/O.
//
// Bytes from the host go in through receive(); what the board answers comes back out. Time is
// passed in by the caller: tick() hands out the weight frames due while the board streams (the
// XON state) and replies held back by a delay. The operator's controls (load, switches, the
// faults the board can be told to show) are plain calls; the operator console turns text
// commands into them.
#pragma once

#include <cstdint>
#include <deque>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "model/board_frames.h"
#include "model/host_reader.h"
#include "model/platter.h"
#include "model/random.h"
#include "pondus_board/board_options.h"

namespace pondus::board {

// The configuration block a board leaves the factory with: item 0 "01" (unit kg, the host
// reads byte 1 as the unit), item 1 "03" (three decimals), item 2 "0A" (ten frames a second),
// every other item "00".
inline constexpr char kFactoryConfiguration[] = "01030A0000000000000000000000000000000000";

// Faults the board can be told to show.
struct Faults {
    bool silent = false;         // ignore every host frame (flow control still works)
    int delayMs = 0;             // answer late
    char forcedStatus = 0;       // when set, every write is answered with it
    bool badBlockCheck = false;  // every frame the board sends carries a wrong block check
    bool noise = false;          // random bytes between weight frames
};

class BoardModel {
  public:
    explicit BoardModel(const BoardOptions &options);

    Family family() const { return family_; }

    // Bytes from the host; returns what the board sends at once.
    std::vector<uint8_t> receive(std::span<const uint8_t> bytes, int64_t nowMs);
    // Weight frames due while streaming and replies whose delay has passed.
    std::vector<uint8_t> tick(int64_t nowMs);
    // When tick() next has something to send; nothing when nothing is scheduled.
    std::optional<int64_t> nextDueMs() const;
    int framesSent() const { return framesSent_; }

    // The weight frame the board would send now.
    std::vector<uint8_t> weightFrame(int64_t nowMs);

    Platter &platter() { return platter_; }
    const Platter &platter() const { return platter_; }
    Faults &faults() { return faults_; }

    void setStreaming(bool on, int64_t nowMs);
    bool streaming() const { return streaming_; }
    void setRate(int framesPerSecond, int64_t nowMs);
    int rate() const { return framesPerSecond_; }
    void setLongForm(bool on) { longForm_ = on; }
    bool longForm() const { return longForm_; }
    void setSpanSwitch(bool on) { spanSwitch_ = on; }
    bool spanSwitch() const { return spanSwitch_; }
    bool countMode() const { return countMode_; }
    int decimals() const { return decimals_; }
    const std::string &configuration() const { return configuration_; }
    const std::string &checksum() const { return checksum_; }
    const std::string &session() const { return session_; }
    const std::string &carNo() const { return carNo_; }
    void setCarNo(std::string value) { carNo_ = std::move(value); }

    // Weight texts as the board sends them.
    std::string weightText(int64_t units) const { return formatWeight(units, decimals_); }
    // The same without padding, as people write it: "1.250", "-0.005".
    std::string plainWeight(int64_t units) const;
    // Parses "1.250", "-0.5", "12": a weight in units of 10^-decimals.
    std::optional<int64_t> parseWeight(std::string_view text) const;

    // Bytes the operator puts on the line.
    std::vector<uint8_t> noiseBytes(int count);
    std::vector<uint8_t> carNoReply();

    // Power cycle: volatile state back to power-on; the configuration block, span data, calibration
    // and the checksum number are kept.
    void reboot(int64_t nowMs);
    // The pseudo-terminal was replaced: forget half-received frames and pending replies.
    void lineReplaced(int64_t nowMs);

    // One line describing the board's state.
    std::string describe(int64_t nowMs);

    void setTracing(bool on) { tracing_ = on; }
    bool tracing() const { return tracing_; }
    std::vector<std::string> takeTrace();

  private:
    void handleFrame(const HostFrame &frame, int64_t nowMs, std::vector<uint8_t> &out);
    char handleWrite(const HostFrame &frame, int64_t nowMs);
    char carryOut(uint8_t command, const std::string &payload, int64_t nowMs);
    std::vector<uint8_t> handleRead(const HostFrame &frame, int64_t nowMs);
    std::vector<uint8_t> failedRead(uint8_t command, char status) const;
    char writeSpan(const std::string &payload);
    char writeChecksum(const std::string &payload);
    char verifyChecksum(const std::string &payload);
    void send(std::vector<uint8_t> frame, int64_t nowMs, std::vector<uint8_t> &out);
    void trace(std::string line);

    Family family_;
    std::string orvelCode_;
    bool streamingAtStart_;
    HostReader reader_;
    Platter platter_;
    Random random_;
    Faults faults_;

    int decimals_;
    bool streaming_;
    int framesPerSecond_;
    int64_t streamEpochMs_ = 0;
    int64_t framesSinceEpoch_ = 0;
    bool longForm_;
    bool spanSwitch_;
    bool countMode_ = false;
    bool prepackMode_ = false;
    std::string configuration_ = kFactoryConfiguration;
    std::string checksum_;
    std::string session_;  // the last session number handed out; empty before the first
    std::string carNo_;
    int framesSent_ = 0;

    std::deque<std::pair<int64_t, std::vector<uint8_t>>> pending_;  // delayed, by due time

    bool tracing_ = false;
    std::vector<std::string> traceLines_;
};

}  // namespace pondus::board
