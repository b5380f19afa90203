// The commands that watch the weight stream: monitor, stable and stats.
#include <algorithm>
#include <chrono>
#include <cstring>
#include <optional>

#include "command_runs.h"
#include "console.h"
#include "exit_codes.h"
#include "output_format.h"
#include "pondus.h"
#include "scale_session.h"
#include "signal_watcher.h"

namespace pondus::cli {
namespace {

struct MonitorOptions {
    bool json = false;
    bool changesOnly = false;
};

void showCarNo(const Notification &notification, bool json) {
    // A CAR_NO the board sends on its own: a status character, then eight characters.
    if (notification.payload.at(0) != '0') return;
    const std::string carNo(notification.payload.begin() + 1, notification.payload.end());
    printResult(json ? "{\"carNo\":" + jsonString(carNo) + "}" : "CAR_NO " + printable(carNo));
}

// What the notifications of a run told of the line.
struct LineHistory {
    bool readingArrived = false;  // a reading came from the board
    bool lineLost = false;        // the port was lost and has not come back
};

// What the notifications since the session began listening tell of the line: whether a
// reading came from the board (a weight notification that is not the driver's all-zero
// record from before the first frame: an Orvel link posts one after any bytes it receives),
// and whether the port was lost and has not come back. Takes the queued notifications.
LineHistory lineHistory(NotificationWaiter &waiter) {
    LineHistory history;
    while (const std::optional<Notification> notification = waiter.next(Clock::now())) {
        const std::vector<uint8_t> &payload = notification->payload;
        if (notification->message == WM_SCALE_LINK && payload.size() == sizeof(int32_t)) {
            int32_t online = 0;
            std::memcpy(&online, payload.data(), sizeof online);
            history.lineLost = online == 0;
        } else if (notification->message == WM_SCALE_WEIGHT) {
            history.readingArrived =
                history.readingArrived || std::any_of(payload.begin(), payload.end(),
                                                      [](uint8_t byte) { return byte != 0; });
        }
    }
    return history;
}

WeightCheckState currentWeightCheck() {
    PondusLineStatistics statistics{};
    getLineStatistics(&statistics);
    return weightCheckState(statistics);
}

}  // namespace

int runMonitor(const CommandContext &context) {
    MonitorOptions options;
    for (const std::string &arg : context.invocation.arguments) {
        if (arg == "--json") {
            options.json = true;
        } else if (arg == "--changes") {
            options.changesOnly = true;
        } else {
            return usageError(context, "unexpected argument '" + arg + "'");
        }
    }

    ScaleSession session(context.invocation, context.command.name);
    // Before open and listen: the driver's thread must start with the signals blocked.
    SignalWatcher signals([&session] { session.waiter().interrupt(); });
    if (!session.open()) return kExitCannotOpen;
    if (!session.listen()) return kExitFailed;
    if (!session.resumeStream()) return kExitFailed;

    // The text shows the check byte's state first and again when it changes; each JSON
    // object carries it, so that every line stands on its own. The state changes only with
    // what the line brings, so it is looked at as each notification arrives.
    WeightCheckState check = currentWeightCheck();
    if (!options.json) printResult(weightCheckLine(check));
    std::optional<ScaleData> lastShown;
    while (const std::optional<Notification> notification = session.waiter().next(std::nullopt)) {
        if (const WeightCheckState now = currentWeightCheck(); now != check) {
            check = now;
            if (!options.json) printResult(weightCheckLine(check));
        }
        switch (notification->message) {
            case WM_SCALE_WEIGHT: {
                ScaleData reading;
                std::memcpy(&reading, notification->payload.data(), sizeof reading);
                if (options.changesOnly && lastShown &&
                    !reportedStateDiffers(*lastShown, reading)) {
                    break;
                }
                lastShown = reading;
                printResult(options.json ? readingJson(reading, check) : readingLine(reading));
                break;
            }
            case WM_SCALE_LINK: {
                int32_t online = 0;
                std::memcpy(&online, notification->payload.data(), sizeof online);
                printError(online ? "monitor: the port is back"
                                  : "monitor: the port is gone; waiting for it to come back");
                break;
            }
            case WM_SCALE_CARNO:
                showCarNo(*notification, options.json);
                break;
            default:
                break;
        }
    }
    return kExitSuccess;  // stopped by SIGINT or SIGTERM, as intended
}

int runStable(const CommandContext &context) {
    int status = kExitSuccess;
    if (!noArguments(context, &status)) return status;
    ScaleSession session(context.invocation, context.command.name);
    if (!session.open()) return kExitCannotOpen;
    if (!session.listen()) return kExitFailed;
    if (!session.resumeStream()) return kExitFailed;
    ScaleData reading{};
    switch (readStableWeight(&reading, session.timeoutMs())) {
        case PONDUS_STABLE_OK:
            printResult("stable: " + readingLine(reading));
            return kExitSuccess;
        case PONDUS_STABLE_TIMEOUT: {
            const LineHistory history = lineHistory(session.waiter());
            ScaleData last{};
            getScaleData(&last);
            printError("stable: " + noStableReadingText(history.readingArrived ? &last : nullptr,
                                                        history.lineLost, session.timeoutMs()));
            return kExitNoAnswer;
        }
        default:
            printError("stable: the weight stream stopped");
            return kExitFailed;
    }
}

int runStats(const CommandContext &context) {
    bool json = false;
    for (const std::string &arg : context.invocation.arguments) {
        if (arg != "--json") return usageError(context, "unexpected argument '" + arg + "'");
        json = true;
    }
    // A second shows a streaming board's frames; --timeout sets another span.
    const int ms = context.invocation.timeoutGiven ? context.invocation.timeoutMs : 1000;
    ScaleSession session(context.invocation, context.command.name);
    SignalWatcher signals([&session] { session.waiter().interrupt(); });
    if (!session.open()) return kExitCannotOpen;
    if (!session.listen()) return kExitFailed;
    if (!session.resumeStream()) return kExitFailed;
    const Clock::time_point start = Clock::now();
    const Clock::time_point end = start + std::chrono::milliseconds(ms);
    while (Clock::now() < end && !session.waiter().interrupted()) session.waiter().next(end);
    // Taken while the stream still runs: stopping it changes what the driver checks.
    PondusLineStatistics statistics{};
    getLineStatistics(&statistics);
    const auto listened =
        std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
    const int shownMs = static_cast<int>(std::min<long long>(listened, ms));
    if (json) {
        printResult(lineStatisticsJson(statistics, shownMs));
    } else {
        printText(lineStatisticsText(statistics, shownMs));
    }
    return kExitSuccess;
}

}  // namespace pondus::cli
