/*
 * Holds a single record, guarded by its mutex, of what was learned for one port and one family.
 * The receive loop looks it up before it starts a cutter afresh and overwrites it when a batch
 * changed the result.
 */
#include "receive/learned_check.h"

#include <mutex>

#include "driver_state.h"

namespace pondus {
namespace {

struct LearnedCheck {
    std::mutex mutex;
    // Weak, so that remembering a port does not keep it alive.
    std::weak_ptr<Port> port;
    int adType = -1;
    CheckLearned learned = CheckLearned::Learning;
};

// Never destroyed: a receive thread may still run while the process exits.
LearnedCheck &learnedCheck() {
    static LearnedCheck &instance = *new LearnedCheck;
    return instance;
}

}  // namespace

CheckLearned learnedCheckOn(const std::shared_ptr<Port> &current, int family) {
    LearnedCheck &check = learnedCheck();
    std::lock_guard<std::mutex> lock(check.mutex);
    // Neither owner ordering before the other means the same port. A null `current` also matches
    // the initial empty weak_ptr this way, and expired() rejects that.
    const bool samePort = !check.port.owner_before(current) && !current.owner_before(check.port) &&
                          !check.port.expired();
    return samePort && check.adType == family ? check.learned : CheckLearned::Learning;
}

void keepLearnedCheck(const std::shared_ptr<Port> &current, int family, CheckLearned now) {
    LearnedCheck &check = learnedCheck();
    std::lock_guard<std::mutex> lock(check.mutex);
    check.port = current;
    check.adType = family;
    check.learned = now;
}

WeightCheck weightCheckPolicy() {
    switch (driver().weightCheck.load()) {
        case PONDUS_WEIGHT_CHECK_ON:
            return WeightCheck::On;
        case PONDUS_WEIGHT_CHECK_OFF:
            return WeightCheck::Off;
        default:
            return WeightCheck::Auto;
    }
}

}  // namespace pondus
