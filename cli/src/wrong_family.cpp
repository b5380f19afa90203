#include "wrong_family.h"

#include <cctype>
#include <chrono>

#include "command_table.h"
#include "console.h"
#include "exit_codes.h"
#include "family_detection.h"
#include "output_format.h"
#include "pondus.h"

namespace pondus::cli {
namespace {

// A streaming board sends ten frames a second: a second brings a verdict, and two frames that
// fail leave no doubt that a glitch is not the cause.
constexpr auto kStreamWatch = std::chrono::seconds(1);
constexpr uint64_t kUnreadFrames = 2;
// The driver posts nothing for a frame it drops, so the statistics are looked at this often.
constexpr auto kStatisticsPeriod = std::chrono::milliseconds(20);

uint64_t unreadFrames(const PondusLineStatistics &s) {
    return s.otherFrames + s.droppedCheckByte + s.droppedMalformed + s.droppedOverlong;
}

std::string lowerCase(std::string text) {
    for (char &c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

}  // namespace

bool framesAreAnotherFamilys(ScaleSession &session) {
    PondusLineStatistics before{};
    getLineStatistics(&before);
    if (!session.resumeStream()) return false;
    const Clock::time_point end = Clock::now() + kStreamWatch;
    for (;;) {
        PondusLineStatistics now{};
        getLineStatistics(&now);
        if (now.weightFrames > before.weightFrames) return false;
        if (unreadFrames(now) >= unreadFrames(before) + kUnreadFrames) return true;
        const Clock::time_point wake = Clock::now() + kStatisticsPeriod;
        if (wake > end) return false;
        session.waiter().next(wake);  // a reading that arrives ends the wait early
    }
}

int reportAnotherFamily(const Invocation &invocation, const std::string &port) {
    Invocation asked = invocation;
    asked.timeoutGiven = false;  // detect's own time-out for each framing
    const FamilyDetection detection = detectFamily(asked, "detect");
    const unsigned chosen = familyBit(invocation.family);
    if (detection.exitCode != kExitSuccess || detection.families == 0 ||
        (detection.families & chosen)) {
        return kExitSuccess;
    }
    std::string names;
    int first = -1;
    for (int family = AD_TYPE_ZANTOR; family <= AD_TYPE_QUAVIN; ++family) {
        if (!(detection.families & familyBit(family))) continue;
        if (first < 0) first = family;
        names += (names.empty() ? "" : " or ") + std::string(familyName(family));
    }
    printError(std::string("no ") + familyName(invocation.family) + " frame on " + port +
               ": the board speaks " + names + " (try --family " + lowerCase(familyName(first)) +
               ")");
    return kExitWrongFamily;
}

}  // namespace pondus::cli
