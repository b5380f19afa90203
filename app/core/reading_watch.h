// Whether the reading on the display is still the board's weight now, and if not, why.
//
// A board whose frames the driver cannot read (the wrong AD-Type, a damaged line) sends no
// reading at all, so the display would keep the last one, STABLE lit, as if it were live.
// The watch looks at the driver twice or more a second: its own verdict (isReadingCurrent)
// and the line statistics, which tell a board that sends frames nobody can read from one
// that sends nothing. No state but counters, no widgets, no clock of its own.
#pragma once

#include <QString>
#include <cstdint>
#include <optional>

#include "pondus.h"

namespace demojol {

class ReadingWatch {
  public:
    // A reading without a valid weight frame for this long is not current.
    static constexpr std::int64_t kSilenceMs = 1000;
    // A silence this long is worth telling: a command pauses the stream for about a second.
    static constexpr std::int64_t kLongSilenceMs = 3000;
    // How often the main dialog asks.
    static constexpr int kPollMs = 250;

    // The stream started at nowMs, with the statistics as they are then.
    void start(std::int64_t nowMs, const PondusLineStatistics &statistics);

    struct NotCurrent {
        QString why;
        bool worthTelling;  // a fault, not the pause of a command
    };
    // One look: nothing while the reading is current, otherwise why it is not. family names
    // the board family chosen ("Telvo").
    std::optional<NotCurrent> look(std::int64_t nowMs, bool driverSaysCurrent,
                                   const PondusLineStatistics &statistics, const QString &family);

    // True after a look that saw frames dropped: the readings that still come are not
    // trusted before a look without drops.
    bool dropping() const { return dropping_; }

  private:
    std::uint64_t weightFrames_ = 0;
    std::uint64_t dropped_ = 0;
    // Frames that gave no reading (dropped, or of no known kind) since the last valid
    // weight frame.
    std::uint64_t unreadSinceReading_ = 0;
    std::uint64_t unread_ = 0;
    std::int64_t lastReadingMs_ = 0;
    bool dropping_ = false;
};

}  // namespace demojol
