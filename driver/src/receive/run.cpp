#include "receive/run.h"

#include "traffic.h"

namespace pondus {
namespace {

thread_local Run *runOfThread = nullptr;

}  // namespace

Payloads payloads{};

Run *runOfThisThread() {
    return runOfThread;
}

void setRunOfThisThread(Run *run) {
    runOfThread = run;
}

void postReceived(int verdict, const uint8_t *frame, size_t length) {
    if (trafficWanted()) recordReceived(verdict, frame, length);
}

}  // namespace pondus
