// The commands that watch the weight stream: monitor, stable and stats.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <optional>

#include "command_runs.h"
#include "console.h"
#include "exit_codes.h"
#include "live_line.h"
#include "output_format.h"
#include "platform/output_watcher.h"
#include "platform/signal_watcher.h"
#include "pondus.h"
#include "scale_session.h"
#include "traffic_format.h"
#include "unit_note.h"
#include "wrong_family.h"

namespace pondus::cli {
namespace {

void showCarNo(const Notification &notification, bool json) {
    // A CAR_NO the board sends on its own: a status character, then eight characters.
    if (notification.payload.at(0) != '0') return;
    const std::string carNo(notification.payload.begin() + 1, notification.payload.end());
    printResult(json ? jsonLine(carNoJson(carNo)) : "CAR_NO " + printable(carNo));
}

// Whether a weight notification carries a reading from the board, not the driver's all-zero
// record from before the first frame: an Orvel link posts one after any bytes it receives.
bool isReading(const std::vector<uint8_t> &payload) {
    return std::any_of(payload.begin(), payload.end(), [](uint8_t byte) { return byte != 0; });
}

// What the notifications of a run told of the line.
struct LineHistory {
    bool readingArrived = false;  // a reading came from the board
    bool lineLost = false;        // the port was lost and has not come back
};

// What the notifications since the session began listening tell of the line: whether a
// reading came from the board, and whether the port was lost and has not come back. Takes
// the queued notifications.
LineHistory lineHistory(NotificationWaiter &waiter) {
    LineHistory history;
    while (const std::optional<Notification> notification = waiter.next(Clock::now())) {
        const std::vector<uint8_t> &payload = notification->payload;
        if (notification->message == WM_SCALE_LINK && payload.size() == sizeof(int32_t)) {
            int32_t online = 0;
            std::memcpy(&online, payload.data(), sizeof online);
            history.lineLost = online == 0;
        } else if (notification->message == WM_SCALE_WEIGHT) {
            history.readingArrived = history.readingArrived || isReading(payload);
        }
    }
    return history;
}

// A stream runs ten frames a second; after this long without one reading, the frames that
// came are not the family's.
constexpr auto kFamilyCheckDelay = std::chrono::seconds(3);

struct WeighingUnit {
    std::string name;    // "g", "kg", "lb"; empty when not known
    std::string source;  // where it came from
};

// The unit of the weights: as pondus-cli's last unit command left the board, else from the
// SPEC block of a board that has a SPEC read (the Orvel link passes no read reply on).
WeighingUnit weighingUnit(int family, ScaleSession &session) {
    if (const std::optional<std::string> noted = rememberedUnit(openPortName())) {
        return {*noted, "the last kg or lb command"};
    }
    if (family != AD_TYPE_ZANTOR && family != AD_TYPE_SIVRA && family != AD_TYPE_QUAVIN) {
        return {};
    }
    const Clock::time_point deadline = session.answerDeadline();
    if (readScaleConfiguration() != 0) return {};
    const std::optional<Notification> reply = session.waiter().nextOf(WM_SCALE_SPEC, deadline);
    if (!reply || reply->payload.at(0) != '0') return {};
    return {unitOfSpecBlock(reply->payload.data() + 1), "the board's SPEC block"};
}

const char *familySourceText(FamilySource source) {
    switch (source) {
        case FamilySource::Option:
            return "family from --family";
        case FamilySource::Environment:
            return "family from PONDUS_FAMILY";
        case FamilySource::Detected:
            return "family found by --family auto";
        default:
            return "the default family; --family names another";
    }
}

WeightCheckState currentWeightCheck() {
    PondusLineStatistics statistics{};
    getLineStatistics(&statistics);
    return weightCheckState(statistics);
}

}  // namespace

nlohmann::json readingResultJson(const CommandContext &context, const ScaleData &reading) {
    ReadingContext readingContext{familyName(context.invocation.family),
                                  rememberedUnit(openPortName())};
    return readingJsonWithCheck(reading, readingContext, currentWeightCheck());
}

int runMonitor(const CommandContext &context) {
    const CommandArguments &options = context.invocation.arguments;

    ScaleSession session(context.invocation, context.command.name);
    // Before open and listen: the driver's thread must start with the signals blocked.
    SignalWatcher signals([&session] { session.waiter().interrupt(); });
    // A reader that has its lines and closes the pipe ends the run as Ctrl-C does.
    OutputWatcher output([&session] { session.waiter().interrupt(); });
    if (!session.open()) return kExitCannotOpen;
    if (!session.listen()) return kExitFailed;
    // The traffic shares the session's receiver, and leaves it before the session ends.
    struct TrafficReceiver {
        explicit TrafficReceiver(PondusWindowHandle window) { setTrafficWindow(window); }
        ~TrafficReceiver() { setTrafficWindow(nullptr); }
    };
    std::optional<TrafficReceiver> traffic;
    std::optional<uint64_t> trafficStartUs;
    const WeighingUnit unit = weighingUnit(context.invocation.family, session);
    // From here: the SPEC read for the unit waits for its reply alone and would drop the frames
    // of its own exchange, so the traffic begins whole with the stream.
    if (options.traffic) traffic.emplace(session.waiter().window());
    if (session.waiter().interrupted()) return kExitSuccess;
    if (!session.resumeStream()) return kExitFailed;

    const char *family = familyName(context.invocation.family);
    // The text shows the check byte's state first and again when it changes; each JSON
    // object carries it, so that every line stands on its own. The state changes only with
    // what the line brings, so it is looked at as each notification arrives.
    WeightCheckState check = currentWeightCheck();
    if (!options.json) {
        printResult(monitorHeading(family, familySourceText(context.invocation.familySource),
                                   openPortName(), unit.name, unit.source));
        printResult(weightCheckLine(check));
    }
    // A history (JSON, --changes) keeps its lines; the plain view on a terminal is one line.
    LiveLine live = options.json || options.changes || options.traffic
                        ? LiveLine(stdout, false, 0)
                        : LiveLine::forStandardOutput();
    std::optional<ScaleData> lastShown;
    // What the record alone cannot tell of a reading, for its JSON object. A reading shown has
    // just arrived on this run's stream, so it is fresh, unless the driver says it stopped
    // being current (a dropped frame, or none in time): the last weight again, not stable.
    ReadingContext readingContext{family,
                                  unit.name.empty() ? std::nullopt : std::optional(unit.name)};
    // A board of another family sends frames that never become readings; once the stream has
    // had time to bring some, that is said once.
    // Readings whose flags contradict each other are another family's status characters.
    std::optional<Clock::time_point> familyCheck = Clock::now() + kFamilyCheckDelay;
    bool familyHinted = false;
    const auto hintFamily = [&](const char *what) {
        if (familyHinted) return;
        familyHinted = true;
        live.release();
        printError(std::string("monitor: ") + what + "; " + anotherFamilyHint(family));
    };
    for (;;) {
        const std::optional<Notification> notification = session.waiter().next(familyCheck);
        if (familyCheck && Clock::now() >= *familyCheck) {
            familyCheck.reset();
            PondusLineStatistics statistics{};
            getLineStatistics(&statistics);
            if (linePointsToAnotherFamily(statistics, false)) {
                // Which family the board speaks is asked with the port closed: the monitor
                // then ends naming it, or, when no other family answers, goes on with the hint.
                const std::string port = openPortName();
                traffic.reset();
                session.close();
                if (const int status = reportAnotherFamily(context.invocation, port); status != 0) {
                    return status;
                }
                if (!session.open() || !session.listen() || !session.resumeStream()) {
                    return kExitFailed;
                }
                if (options.traffic) traffic.emplace(session.waiter().window());
                hintFamily("frames arrive, but none became a reading in 3 s");
            }
        }
        // Where nothing watches the output, a line that could not be written is the sign.
        if (session.waiter().interrupted() || std::ferror(stdout)) break;
        if (!notification) continue;
        if (const WeightCheckState now = currentWeightCheck(); now != check) {
            check = now;
            if (!options.json) {
                live.release();
                printResult(weightCheckLine(check));
            }
        }
        switch (notification->message) {
            case WM_SCALE_WEIGHT: {
                if (!isReading(notification->payload)) break;
                ScaleData data;
                std::memcpy(&data, notification->payload.data(), sizeof data);
                if (readingPointsToAnotherFamily(data)) {
                    hintFamily("the readings' flags contradict each other");
                }
                if (options.changes && lastShown && !reportedStateDiffers(*lastShown, data)) {
                    break;
                }
                lastShown = data;
                readingContext.ageMs = std::chrono::duration_cast<std::chrono::milliseconds>(
                                           Clock::now() - notification->arrived)
                                           .count();
                const bool current = notification->lParam != PONDUS_READING_STALE;
                readingContext.fresh = current;
                live.show(options.json ? jsonLine(readingJsonWithCheck(data, readingContext, check))
                                       : readingLine(data, unit.name) +
                                             (current ? "" : "  (not current)"));
                break;
            }
            case WM_SCALE_LINK: {
                int32_t online = 0;
                std::memcpy(&online, notification->payload.data(), sizeof online);
                readingContext.linkOnline = online != 0;
                live.release();
                printError(online ? "monitor: the port is back"
                                  : "monitor: the port is gone; waiting for it to come back");
                break;
            }
            case WM_SCALE_CARNO:
                live.release();
                showCarNo(*notification, options.json);
                break;
            case WM_SCALE_TRAFFIC: {
                PondusTraffic frame;
                std::memcpy(&frame, notification->payload.data(), sizeof frame);
                if (!trafficStartUs) trafficStartUs = frame.timeUs;
                live.release();
                printResult(options.json ? jsonLine(trafficJson(frame, *trafficStartUs))
                                         : trafficLine(frame, *trafficStartUs));
                break;
            }
            default:
                break;
        }
    }
    return kExitSuccess;  // stopped by SIGINT or SIGTERM, or the reader closed the output
}

int runStable(const CommandContext &context) {
    ScaleSession session(context.invocation, context.command.name);
    if (!session.open()) return kExitCannotOpen;
    if (!session.listen()) return kExitFailed;
    if (!session.resumeStream()) return kExitFailed;
    ScaleData reading{};
    switch (readStableWeight(&reading, session.timeoutMs())) {
        case PONDUS_STABLE_OK:
            printResult(context.invocation.arguments.json
                            ? jsonLine(readingResultJson(context, reading))
                            : "stable: " + readingLine(reading));
            return kExitSuccess;
        case PONDUS_STABLE_TIMEOUT: {
            const LineHistory history = lineHistory(session.waiter());
            ScaleData last{};
            getScaleData(&last);
            std::string why = noStableReadingText(history.readingArrived ? &last : nullptr,
                                                  history.lineLost, session.timeoutMs());
            PondusLineStatistics statistics{};
            getLineStatistics(&statistics);
            if (!history.readingArrived && linePointsToAnotherFamily(statistics, false)) {
                const std::string port = openPortName();
                session.close();
                if (const int status = reportAnotherFamily(context.invocation, port); status != 0) {
                    return status;
                }
            }
            if (history.readingArrived ? readingPointsToAnotherFamily(last)
                                       : linePointsToAnotherFamily(statistics, false)) {
                why += "; " + anotherFamilyHint(familyName(context.invocation.family));
            }
            printError("stable: " + why);
            return kExitNoAnswer;
        }
        default:
            printError("stable: the weight stream stopped");
            return kExitFailed;
    }
}

int runStats(const CommandContext &context) {
    const bool json = context.invocation.arguments.json;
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
        printResult(jsonLine(lineStatisticsJson(statistics, shownMs)));
    } else {
        printText(lineStatisticsText(statistics, shownMs));
    }
    return kExitSuccess;
}

}  // namespace pondus::cli
