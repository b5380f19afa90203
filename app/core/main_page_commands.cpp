/*
 * Turns each press on the Main page into one driver call. A command first passes its guards, which
 * tell the operator why it is refused, and then wraps the call in a lambda for send. That method
 * passes it to the runner if one is set and otherwise makes the call on the spot. Only the two
 * tares give a failure prefix, so only their failures are reported; the other results are dropped.
 */
#include "main_page_commands.h"

#include <limits>

#include "data_exchange.h"
#include "pondus.h"

namespace demojol {

namespace {

// The ASCII flow-control characters DC1 and DC3. PowerOnZero::run sends the first as well, to
// resume the weight stream.
constexpr int kXon = 0x11;
constexpr int kXoff = 0x13;

QString driverFailure(const char *prefix, int result) {
    return QString::fromLatin1(prefix) +
           QString::fromLatin1(getScaleErrorMessage(static_cast<unsigned>(result)));
}

}  // namespace

std::int32_t tareEntryValue(const QString &entry) {
    constexpr std::int64_t kMax = std::numeric_limits<std::int32_t>::max();
    constexpr std::int64_t kMin = std::numeric_limits<std::int32_t>::min();
    qsizetype i = 0;
    // The white space strtol skips in the C locale.
    while (i < entry.size() && QStringView(u" \t\n\v\f\r").contains(entry[i])) ++i;
    bool negative = false;
    if (i < entry.size() && (entry[i] == u'+' || entry[i] == u'-')) {
        negative = entry[i] == u'-';
        ++i;
    }
    // Held in 64 bits: the last step that can still add a digit gives at most 2147483648 * 10 + 9
    // = 21474836489. Later digits are passed over without being added.
    std::int64_t magnitude = 0;
    for (; i < entry.size() && entry[i] >= u'0' && entry[i] <= u'9'; ++i) {
        // Past the range the value sticks at its limit, so the sum never overflows.
        if (magnitude <= kMax + 1) magnitude = magnitude * 10 + (entry[i].unicode() - u'0');
    }
    // The sign is applied before the range check, so "-2147483648" comes out exactly, while
    // "2147483648" becomes 2147483647.
    const std::int64_t value = negative ? -magnitude : magnitude;
    if (value > kMax) return static_cast<std::int32_t>(kMax);
    if (value < kMin) return static_cast<std::int32_t>(kMin);
    return static_cast<std::int32_t>(value);
}

std::int32_t digitalTareLimit(int adType) {
    return adType == AD_TYPE_TELVO ? 999999 : 99999999;
}

MainPageCommands::MainPageCommands(AppState &state, OperatorInterface &operatorInterface)
    : state_(state), operator_(operatorInterface) {}

bool scaleStarted(const AppState &state, OperatorInterface &operatorInterface) {
    // PowerOnZero::run sets this flag after its zero search has ended, not when the search begins.
    if (state.scaleRunning) return true;
    operatorInterface.tell(QStringLiteral("Must start scale first"),
                           OperatorInterface::Icon::Warning);
    return false;
}

QString MainPageCommands::lineLostText() {
    return QStringLiteral(
        "The line to the board is lost (offline: reconnecting...): nothing "
        "was sent.");
}

bool MainPageCommands::lineUp() {
    if (!state_.lineLost) return true;
    operator_.tell(lineLostText(), OperatorInterface::Icon::Warning);
    return false;
}

bool familyAnswersReads(const AppState &state, OperatorInterface &operatorInterface) {
    if (answersReads(state.adType)) return true;
    operatorInterface.tell(QString::fromLatin1(kNoReadsText), OperatorInterface::Icon::Warning);
    return false;
}

// The runner may carry out the call after this method has returned. The lambdas therefore capture
// their values by copy, and failurePrefix, kept as a bare pointer, must be a string that lives on,
// such as a literal. Without a prefix done stays empty, which a runner has to accept.
void MainPageCommands::send(std::function<int()> call, const char *failurePrefix) {
    std::function<void(int)> done;
    if (failurePrefix) {
        done = [this, failurePrefix](int result) {
            if (result != 0) {
                operator_.tell(driverFailure(failurePrefix, result),
                               OperatorInterface::Icon::Warning);
            }
        };
    }
    if (runner_) {
        runner_(std::move(call), std::move(done));
        return;
    }
    const int result = call();
    if (done) done(result);
}

void MainPageCommands::xon() {
    send([] { return ScaleXonOff(kXon); });
}

void MainPageCommands::xoff() {
    send([] { return ScaleXonOff(kXoff); });
}

void MainPageCommands::reZero() {
    if (scaleStarted() && lineUp()) send([] { return zeroReset(); });
}

void MainPageCommands::oneTouchTare() {
    if (lineUp()) send([] { return setOneTouchTare(); }, "Error Set setOneTouchTare: ");
}

void MainPageCommands::digitTare(const QString &tareEntry) {
    if (const auto refusal = checkMaxChars(tareEntry, kTareEntryLimit)) {
        operator_.tell(*refusal, OperatorInterface::Icon::Warning);
        return;
    }
    if (!lineUp()) return;
    const std::int32_t value = tareEntryValue(tareEntry);
    // Nothing to tare: an empty entry, a letter first, zero or a negative value.
    if (value <= 0) return;
    // The driver keeps the field's last digits: 1000250 would tare 0.250 kg while the entry
    // still shows 1000.250.
    const std::int32_t limit = digitalTareLimit(state_.adType);
    // For Telvo 1000250 exceeds 999999 and is refused; the other families take it. An entry too
    // long for 32 bits arrives here as 2147483647, above both limits, so it is refused as well.
    if (value > limit) {
        operator_.tell(outOfRangeText(0, limit), OperatorInterface::Icon::Warning);
        return;
    }
    send([value] { return setDigitalTare(value); }, "Error Set DigitalTare: ");
}

void MainPageCommands::switchScale(int selector) {
    // The leading :: selects the driver's function; the bare name would find this method instead.
    if (scaleStarted() && lineUp()) send([selector] { return ::switchScale(selector); });
}

void MainPageCommands::getAdVersion() {
    // The family is checked first, so that nobody is told to start the scale for a read the board
    // would not answer anyway.
    if (familyAnswersReads(state_, operator_) && scaleStarted() && lineUp()) {
        send([] { return readAdVersion(); });
    }
}

void MainPageCommands::orvelStart() {
    if (scaleStarted()) send([] { return startOrvel(); });
}

void MainPageCommands::orvelSwitch() {
    if (!scaleStarted()) return;
    const int selector = state_.orvelSwitchToggle != 0 ? 1 : 0;
    // Flipped at the press, before the call is carried out, so two quick presses still send 0 and
    // then 1 when the calls are queued. A press refused by the guard leaves the toggle as it was.
    state_.orvelSwitchToggle = selector == 0 ? 1 : 0;
    send([selector] { return switchScaleOrvel(selector); });
}

void MainPageCommands::orvelRegMode() {
    if (scaleStarted()) send([] { return regModeOrvel(); });
}

void MainPageCommands::orvelStop() {
    if (scaleStarted()) send([] { return stopOrvel(); });
}

void MainPageCommands::orvelPackMode() {
    if (scaleStarted()) send([] { return packModeOrvel(); });
}

void MainPageCommands::orvelReadStatus() {
    if (scaleStarted()) send([] { return readStatusOrvel(); });
}

}  // namespace demojol
