// The traffic receiver: a second window that sees every frame on the line, for monitors.
// Without a receiver the paths pay one relaxed load per frame.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace pondus {

// Whether a traffic receiver is set.
bool trafficWanted();

// Posts one frame to the traffic receiver, if one is set, stamped with the monotonic clock.
// direction and verdict as in PondusTraffic; the secret bytes of a checksum frame are masked
// here.
void postTraffic(int direction, int verdict, const uint8_t *bytes, size_t length);

// What one transmission wrote, posted when this ends: declared before the transmission's
// unit, it ends after the unit has released the transmission lock, so a receiver never runs
// while the line is held.
class SentTraffic {
  public:
    SentTraffic() = default;
    SentTraffic(const SentTraffic &) = delete;
    SentTraffic &operator=(const SentTraffic &) = delete;
    ~SentTraffic();

    // Notes bytes just written (nothing when no receiver is set).
    void note(const uint8_t *bytes, size_t size);

  private:
    struct Piece {
        uint64_t timeUs;
        std::vector<uint8_t> bytes;
    };
    std::vector<Piece> pieces_;
};

}  // namespace pondus
