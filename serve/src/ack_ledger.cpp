/*
 * Pairs acknowledgements, which carry no identifier, with commands by their order in a queue. A
 * command gets a ticket from expect before it is sent, and acknowledge files the status under the
 * front ticket until take collects it.
 */
#include "ack_ledger.h"

#include <algorithm>

namespace pondus::serve {

uint64_t AckLedger::expect() {
    owed_.push_back({++lastTicket_, std::nullopt});
    return lastTicket_;
}

// Leaving an unsent command in the queue would let it swallow the answer meant for the next one.
void AckLedger::withdraw(uint64_t ticket) {
    owed_.erase(std::remove_if(owed_.begin(), owed_.end(),
                               [ticket](const Owed &o) { return o.ticket == ticket; }),
                owed_.end());
    answered_.erase(ticket);
}

void AckLedger::abandon(uint64_t ticket, Clock::time_point now) {
    // The entry is marked, not removed, so that it still absorbs its late answer. If the answer
    // came already, only the uncollected status is left to erase.
    for (Owed &o : owed_) {
        if (o.ticket == ticket) o.abandonedAt = now;
    }
    answered_.erase(ticket);
}

std::optional<uint64_t> AckLedger::acknowledge(uint8_t status, Clock::time_point now) {
    // Abandoned commands past their grace time are no longer owed anything.
    owed_.erase(std::remove_if(owed_.begin(), owed_.end(),
                               [&](const Owed &o) {
                                   return o.abandonedAt && now - *o.abandonedAt > grace_;
                               }),
                owed_.end());
    if (owed_.empty()) return std::nullopt;
    const Owed first = owed_.front();
    owed_.pop_front();
    // With ticket 1 abandoned and 2 waiting, an answer within the grace time uses up ticket 1 and
    // returns nothing; after it, ticket 1 is already purged and the answer goes to 2.
    if (first.abandonedAt) return std::nullopt;
    answered_[first.ticket] = status;
    return first.ticket;
}

std::optional<uint8_t> AckLedger::take(uint64_t ticket) {
    const auto found = answered_.find(ticket);
    if (found == answered_.end()) return std::nullopt;
    const uint8_t status = found->second;
    answered_.erase(found);
    return status;
}

}  // namespace pondus::serve
