// Which acknowledgement belongs to which command. The board answers a write command with one
// acknowledgement, in the order the commands were sent: the k-th acknowledgement after the
// service started is the answer to the k-th command that expects one. A command that gave up
// waiting (its caller got 504) still owes its answer: when it comes late, it is dropped, never
// passed to the command after it. A board that never answers a command would shift every later
// answer onto the command before it; so a command that gave up is owed its answer only for a
// grace time, after which an acknowledgement goes to the commands still waiting.
// Pure: the caller gives the time and keeps the lock.
#pragma once

#include <chrono>
#include <cstdint>
#include <deque>
#include <map>
#include <optional>

namespace pondus::serve {

class AckLedger {
  public:
    using Clock = std::chrono::steady_clock;

    explicit AckLedger(Clock::duration grace) : grace_(grace) {}

    // A command that expects an acknowledgement is about to be sent: its ticket.
    uint64_t expect();
    // The command was not sent after all (the write failed): it expects nothing.
    void withdraw(uint64_t ticket);
    // The command's caller stopped waiting at `now`; its answer, when it comes, is dropped.
    void abandon(uint64_t ticket, Clock::time_point now);

    // An acknowledgement arrived at `now`. Returns the ticket it answers, or nothing when it is
    // dropped (a late answer, or one that no command expects).
    std::optional<uint64_t> acknowledge(uint8_t status, Clock::time_point now);
    // The status that answered this ticket, if it has come. Taken once.
    std::optional<uint8_t> take(uint64_t ticket);

  private:
    struct Owed {
        uint64_t ticket;
        std::optional<Clock::time_point> abandonedAt;
    };
    Clock::duration grace_;
    uint64_t lastTicket_ = 0;
    std::deque<Owed> owed_;  // in the order sent
    std::map<uint64_t, uint8_t> answered_;
};

}  // namespace pondus::serve
