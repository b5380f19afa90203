// What the check byte policy Auto learned of the board on the open port: kept while that port
// stays open, across stops and starts of the stream, and learned afresh on another port (a
// reopened one included) or for another family.
#pragma once

#include <memory>

#include "platform/serial_port.h"
#include "protocol/frame_cutter.h"

namespace pondus {

// What was learned on `port` for `family` (Learning when nothing was, or of another port).
CheckLearned learnedCheckOn(const std::shared_ptr<Port> &port, int family);
void keepLearnedCheck(const std::shared_ptr<Port> &port, int family, CheckLearned learned);

// The setting WeightCheck read by the last openScale, as the cutter's policy.
WeightCheck weightCheckPolicy();

}  // namespace pondus
