#include "main_dialog_core.h"

#include <QMetaObject>
#include <QThread>
#include <cstring>

#include "display_texts.h"
#include "spec_block.h"

namespace demojol {

namespace {

using Caption = DisplayInterface::Caption;
using Flag = DisplayInterface::Flag;
using Icon = OperatorInterface::Icon;

constexpr Flag kFlags[] = {Flag::Stable,     Flag::Zero,        Flag::Range, Flag::Span,
                           Flag::PresetTare, Flag::DigitalTare, Flag::Net};

QString driverFailure(const char *prefix, int result) {
    QString text = QString::fromLatin1(prefix) +
                   QString::fromLatin1(getScaleErrorMessage(static_cast<unsigned>(result)));
    // The driver's code says little ("Other"); its reason names the device and the cause.
    const QString reason = QString::fromUtf8(getLastOpenError());
    if (!reason.isEmpty()) text += QLatin1Char('\n') + reason;
    return text;
}

using Run = CommandWorker::Run;

// Only the letters and the span are filled in; saveSpec adds the delay and the block to write
// itself.
Run runOf(std::string letters, const SpanData &span = {}) {
    Run run;
    run.letters = std::move(letters);
    run.span = span;
    return run;
}

// A saved block is read back this long after it was written, when the board has stored it.
constexpr std::chrono::milliseconds kSpecSettleTime{2000};

}  // namespace

MainDialogCore::MainDialogCore(AppState &state, OperatorInterface &operatorInterface,
                               DisplayInterface &display, WindowBridge &bridge, QObject *parent)
    : QObject(parent),
      state_(state),
      operator_(operatorInterface),
      display_(display),
      bridge_(bridge),
      specPage_(state, operatorInterface, display),
      calibrationPage_(state, operatorInterface, display),
      powerOnZero_(
          state, lastReplyStatus_, bootAnyway_,
          [this](std::function<void()> call) { toUiThread(std::move(call)); },
          [this](bool visible, bool noAnswer) {
              if (visible) {
                  operator_.setZeroInitBoxText(noAnswer ? PowerOnZero::noAnswerText()
                                                        : PowerOnZero::removeItemText());
              }
              operator_.setZeroInitBoxVisible(visible);
          },
          [this] {
              // Queued at once, so that a page's request cannot come before it.
              if (!worker_.request(runOf("C"))) {
                  toUiThread([this] { tellNoThread(); });
              }
          },
          [this] {
              toUiThread([this] {
                  // A stop may have come first.
                  if (state_.scaleRunning) display_.showScaleRunning(true);
              });
          }),
      worker_(
          lastReplyStatus_, operatorInterface, [this](int mode) { setInnerCountMode(mode); },
          [this](std::function<void()> call) { toUiThread(std::move(call)); }) {
    worker_.watchLine(&state_.lineLost);
    bridge_.attach(this, [this](const DriverMessage &message) { handleMessage(message); });
    clock_.start();
    watchTimer_.setInterval(ReadingWatch::kPollMs);
    connect(&watchTimer_, &QTimer::timeout, this, [this] { watchReading(); });
}

MainDialogCore::~MainDialogCore() {
    // The body of a destructor runs before the members are destroyed, so the bridge lets go of
    // this object while they still exist.
    bridge_.detach(this);
}

void MainDialogCore::toUiThread(std::function<void()> call) {
    // Queued even when the caller is already on this object's thread: the call runs later from the
    // event loop, and the caller does not wait for it. Calls still pending when this object is
    // destroyed are dropped.
    QMetaObject::invokeMethod(this, std::move(call), Qt::QueuedConnection);
}

void MainDialogCore::initialise() {
    innerCountMode_ = 0;
    state_.specCursor = 0;
    weightUnit_ = 0;
    unitFamily_ = kNoSpecBlock;
    setADtype(AD_TYPE_ZANTOR);
    state_.adType = AD_TYPE_ZANTOR;
    state_.specBlockFamily = kNoSpecBlock;
    char version[128] = {};
    if (showVersion(version) == 0) {
        driverVersionText_ = QString::fromLatin1(version, qsizetype(strnlen(version, 127)));
    }
    portOpened_ = false;
}

bool MainDialogCore::chooseAdType(int adType) {
    // The driver keeps its family for a code it does not serve.
    if (adType < AD_TYPE_ZANTOR || adType > AD_TYPE_QUAVIN) return false;
    setADtype(adType);
    state_.adType = adType;
    state_.specBlockFamily = kNoSpecBlock;
    return true;
}

void MainDialogCore::pressStart() {
    // The press is posted, not handled here: startStop runs once the message comes back through
    // handleMessage.
    PondusWindow *own = bridge_.window();
    own->post(own->context, WM_APP_STARTSTOP, 0, 0);
}

void MainDialogCore::confirmBootAnyway() {
    // Any answer other than No counts as consent. The flag was handed to powerOnZero_ at
    // construction.
    if (operator_.ask(QStringLiteral("Can not find ZERO point,\ncontinue?"), Icon::None) !=
        OperatorInterface::Answer::No) {
        bootAnyway_ = true;
    }
}

MainDialogCore::ScalePhase MainDialogCore::phase() const {
    // Running is tested first, so it wins if the power-on phase is still active as well.
    if (state_.scaleRunning) return ScalePhase::Running;
    if (powerOnZero_.active()) return ScalePhase::PowerOn;
    return ScalePhase::Stopped;
}

void MainDialogCore::handleMessage(const DriverMessage &message) {
    // A notification that came without its payload carries nothing to show.
    if (payloadSize(message.message) != message.size) return;
    const std::uint8_t *payload = message.payload.data();
    switch (message.message) {
        case WM_APP_STARTSTOP:
            startStop();
            break;
        case WM_APP_READSPEC:
        case WM_APP_SAVESPEC:
        case WM_APP_DEFAULTSPEC:
        case WM_APP_SETSPAN:
        case WM_APP_CALIBRATE:
        case WM_APP_INNERCOUNT:
        case WM_APP_WEIGHTMODE:
        case WM_APP_FULLADJUST:
        case WM_APP_ZEROADJUST:
            handleRequest(message.message);
            break;
        case WM_SCALE_WEIGHT:
            onWeight(message.as<ScaleData>(), message.value);
            break;
        case WM_SCALE_LINK:
            linkMonitor_.onLink(message.as<std::int32_t>());
            state_.lineLost = linkMonitor_.link() == LinkMonitor::Link::Offline;
            if (state_.lineLost) lampsOff();
            break;
        case WM_SCALE_SPEC:
            onSpecReply(message);
            break;
        case WM_SCALE_ADVERSION:
            display_.showAdVersion(adVersionText(payload));
            break;
        case WM_SCALE_CARNO:
            onCarNo(payload);
            break;
        case WM_SCALE_WRITEACK:
            onWriteAck(payload[0]);
            break;
        case WM_SCALE_SPAN:
            calibrationPage_.onSpanReply(message.as<SpanData>());
            break;
        case WM_SCALE_DATALEN:
            display_.setStatusLine(
                dataLengthStatus(display_.statusLine(), message.as<std::int32_t>()));
            break;
        default:
            break;
    }
}

void MainDialogCore::handleRequest(unsigned request) {
    const int adType = state_.adType;
    switch (request) {
        case WM_APP_READSPEC:
            startRun(runOf("C"));
            break;
        case WM_APP_SAVESPEC:
            saveSpec();
            break;
        case WM_APP_DEFAULTSPEC:
            if (operator_.ask(QStringLiteral("You sure to restore default SPEC setting?"),
                              Icon::None) == OperatorInterface::Answer::Yes) {
                startRun(runOf("f"));
            }
            break;
        case WM_APP_SETSPAN:
            startRun(runOf("D", state_.spanValues));
            break;
        case WM_APP_CALIBRATE:
            startRun(adjustmentRun(usesLongLayout(adType) ? "IqQ" : "XP"));
            break;
        case WM_APP_INNERCOUNT:
        case WM_APP_WEIGHTMODE: {
            const bool counts = request == WM_APP_INNERCOUNT;
            // Telvo and Orvel boards are not switched: the program only shows the other pair.
            // The others' captions change when the board has acknowledged the mode.
            if (usesLongLayout(adType)) {
                startRun(runOf(counts ? "I" : "N"));
            } else {
                setInnerCountMode(counts ? 1 : 0);
            }
            break;
        }
        case WM_APP_FULLADJUST:
            startRun(adjustmentRun("P"));
            break;
        case WM_APP_ZEROADJUST:
            // A Telvo board reports its zero adjustment in counts.
            if (adType == AD_TYPE_TELVO) setInnerCountMode(1);
            startRun(runOf("X"));
            break;
        default:
            break;
    }
}

CommandWorker::Run MainDialogCore::adjustmentRun(std::string letters) const {
    Run run = runOf(std::move(letters));
    // The weights the board holds as far as the page knows them: the ones SetSpan sends.
    const SpanData span =
        spanDataToSend(calibrationPage_.fields(), state_.spanValues, state_.adType);
    const std::optional<int> unit =
        weightUnitKnown() ? std::optional<int>(weightUnit_) : std::nullopt;
    run.firstWeight = spanWeightText(span.calibrateWeight, weightDecimals_, unit);
    run.secondWeight = spanWeightText(span.secondWeight, weightDecimals_, unit);
    return run;
}

void MainDialogCore::runDriverCall(std::function<int()> call, std::function<void(int)> done) {
    Run run;
    run.call = std::move(call);
    run.done = std::move(done);
    startRun(std::move(run));
}

void MainDialogCore::startRun(CommandWorker::Run run) {
    // A false result means that the run was not taken on, and the operator is told so.
    if (!worker_.request(std::move(run))) tellNoThread();
}

void MainDialogCore::tellNoThread() {
    operator_.tell(QStringLiteral("Create Thread fail.."), Icon::None);
}

// What runs depends on the family and on whether the block was edited. Long layout: an edited
// block is written and read back, an unchanged one is only read again. Other families: an edited
// block is written with no command letters after it, and an unchanged one starts nothing.
void MainDialogCore::saveSpec() {
    // Only these families answer a read of the block.
    const bool readBack = usesLongLayout(state_.adType);
    Run run = runOf(readBack ? "C" : "");
    if (readBack) run.delay = kSpecSettleTime;
    // The blocks are compared byte for byte; they are equal after each good read, until specEdited
    // is changed.
    if (std::memcmp(state_.specEdited.bytes, state_.specFromBoard.bytes, sizeof(ScaleSpec)) == 0) {
        operator_.tell(QStringLiteral("SPEC not change"), Icon::None);
    } else {
        if (operator_.ask(QStringLiteral("Save SPEC?"), Icon::None) ==
            OperatorInterface::Answer::No) {
            // A No also skips the read-back, so the edited block stays as it is.
            return;
        }
        // Written by the worker, behind any run under way, so that its answer cannot be taken
        // for another command's, and without holding up the window for its pauses.
        run.specToSave = state_.specEdited;
    }
    if (run.specToSave || readBack) startRun(std::move(run));
}

void MainDialogCore::startStop() {
    if (state_.scaleRunning) {
        stopScale();
        state_.scaleRunning = false;
        watchTimer_.stop();
        linkMonitor_.stopped();
        state_.lineLost = false;
        lampsOff();
        display_.showScaleRunning(false);
    } else {
        // The power-on phase is still under way: a second start would start the driver's
        // stream again without a stop in between, so the press is ignored.
        if (powerOnZero_.active()) return;
        if (!startScaleStream()) return;
        linkMonitor_.started();
        // The confirmation holds for the run; a start without a zero point must not pass
        // for one that found it.
        if (bootAnyway_) appendLog(bootAnywayText());
        PondusLineStatistics statistics{};
        getLineStatistics(&statistics);
        readingWatch_.start(clock_.elapsed(), statistics);
        watchTimer_.start();
        if (!powerOnZero_.start()) {
            operator_.tell(QStringLiteral("Create ScaleZeroPowerOn Thread fail.."), Icon::None);
        }
    }
    showPortOnStatusLine();
    state_.mainWindow = bridge_.window();
}

bool MainDialogCore::startScaleStream() {
    // The port is opened once per run; later starts reuse it.
    if (!portOpened_) {
        // On failure portOpened_ stays false, so the next press tries to open the port again.
        const int result = openScale();
        if (result != 0) {
            operator_.tell(driverFailure("Error Open Scale: ", result), Icon::Warning);
            return false;
        }
        portOpened_ = true;
    }
    // This wait holds up the calling thread on each start, also when the port was already open.
    QThread::msleep(20);
    const int result = startScaleWnd(bridge_.window());
    // A failure here leaves the port marked open, so the next press goes straight to starting the
    // stream.
    if (result != 0) {
        operator_.tell(driverFailure("Error Start Scale: ", result), Icon::Warning);
        return false;
    }
    return true;
}

void MainDialogCore::showPortOnStatusLine() {
    char name[128] = "PORT:";
    // The prefix takes 5 of the 128 bytes, which leaves 123 for the port's name and its
    // terminator. The rest of the array starts as zeros, so the text is just "PORT:" if no name is
    // written.
    const int prefix = int(std::strlen(name));
    getPortName(name + prefix, int(sizeof name) - prefix);
    // Replaces the data length shown after the port, if any.
    display_.setStatusLine(QString::fromLocal8Bit(name));
}

void MainDialogCore::onWeight(const ScaleData &record, std::intptr_t value) {
    const bool counts = innerCountMode_ != 0;
    if (!counts) {
        weightText_ = QString::fromLatin1(record.weight, qsizetype(strnlen(record.weight, 8)));
        if (const std::optional<int> decimals = decimalsOf(weightText_)) weightDecimals_ = decimals;
        tareText_ = QString::fromLatin1(record.tare, qsizetype(strnlen(record.tare, 8)));
    } else {
        weightText_ = QString::number(record.innerCount);
        tareText_ = QString::number(record.adCount);
    }
    showCaptions();
    if (value == PONDUS_READING_STALE) {
        readingNotCurrent(QStringLiteral("no valid weight frames from the board"), false);
    } else if (linkMonitor_.readingStale() && linkMonitor_.link() == LinkMonitor::Link::Online &&
               (readingWatch_.dropping() || isReadingCurrent() == 0)) {
        // Frames are being dropped, or the driver does not vouch for this one: a reading that
        // slips through between them is no sign that the line is right again.
    } else {
        linkMonitor_.onReading(record, counts);
        staleToldLast_.clear();
    }
    if (linkMonitor_.readingStale()) {
        lampsOff();
    } else {
        for (Flag flag : kFlags) {
            display_.setFlag(flag, flagText(flag, record));
        }
    }
    display_.showWeightAndTare(weightText_, tareText_);
}

void MainDialogCore::watchReading() {
    // A lost line says so on the status line, and the driver reports it on its own.
    if (linkMonitor_.link() != LinkMonitor::Link::Online) return;
    PondusLineStatistics statistics{};
    getLineStatistics(&statistics);
    if (const auto notCurrent =
            readingWatch_.look(clock_.elapsed(), isReadingCurrent() != 0, statistics,
                               QString::fromLatin1(familyName(state_.adType)))) {
        readingNotCurrent(notCurrent->why, notCurrent->worthTelling);
    }
}

void MainDialogCore::readingNotCurrent(const QString &why, bool worthTelling) {
    lampsOff();
    // A lost line or a stop has said why already, and says it better.
    if (linkMonitor_.readingStale() && linkMonitor_.link() != LinkMonitor::Link::Online) return;
    linkMonitor_.readingNotCurrent(why);
    // A fault is told once until the reading is current again, not at every look.
    if (worthTelling && why != staleToldLast_) {
        appendLog(why);
        staleToldLast_ = why;
    }
}

void MainDialogCore::lampsOff() {
    for (Flag flag : kFlags) {
        display_.setFlag(flag, QString());
    }
}

void MainDialogCore::setInnerCountMode(int mode) {
    innerCountMode_ = mode;
    showCaptions();
}

void MainDialogCore::showCaptions() {
    const bool counts = innerCountMode_ != 0;
    const std::optional<int> unit =
        weightUnitKnown() ? std::optional<int>(weightUnit_) : std::nullopt;
    for (Caption which : {Caption::Tare, Caption::Weight}) {
        const QString wanted = counts ? countCaption(which) : unitCaption(which, unit);
        // Rewritten only when it changes, not with every record.
        if (display_.caption(which) != wanted) display_.setCaption(which, wanted);
    }
}

void MainDialogCore::onSpecReply(const DriverMessage &message) {
    const std::uint8_t status = message.payload[0];
    QString text;
    if (status == '0') {
        lastReplyStatus_ = 1;
        std::memcpy(state_.specFromBoard.bytes, message.payload.data() + 1, sizeof(ScaleSpec));
        std::memcpy(state_.specEdited.bytes, message.payload.data() + 1, sizeof(ScaleSpec));
        state_.specBlockFamily = int(state_.adType);
        text = specDumpText(state_.specFromBoard);
    } else {
        lastReplyStatus_ = -int(status);
        // What the page holds then is no block of this board: it is never written back.
        state_.specBlockFamily = kNoSpecBlock;
        text = specReadFailText(status);
    }
    // Telvo and Orvel blocks carry no unit the program reads.
    if (status == '0' && usesLongLayout(state_.adType)) {
        weightUnit_ = weightUnitOf(state_.specFromBoard);
        unitFamily_ = state_.adType;
        showCaptions();
    }
    // The SPEC page starts again at the first item of the block.
    specPage_.showBlock(text);
}

void MainDialogCore::onWriteAck(std::uint8_t status) {
    const char command = trafficMonitor_ ? trafficMonitor_->lastWriteCommand() : 0;
    const QString line =
        writeAckLine(state_.writeAckCount, status, command ? writeCommandName(command) : QString());
    ++state_.writeAckCount;
    lastReplyStatus_ = status == '0' ? 1 : -int(status);
    appendLog(line);
    display_.showWeightAndTare(weightText_, tareText_);
}

void MainDialogCore::appendLog(const QString &line) {
    logLines_.push_back(line);
    if (logLines_.size() > kLogLines) logLines_.pop_front();
    QString text;
    for (const QString &logged : logLines_) text += logged + QLatin1Char('\n');
    display_.setMessageArea(text);
}

void MainDialogCore::onCarNo(const std::uint8_t *reply) {
    display_.setMessageArea(carNoText(reply));
    // Shows the texts of the last weight record again; a CAR_NO reply carries no reading of its
    // own and leaves lastReplyStatus_ alone.
    display_.showWeightAndTare(weightText_, tareText_);
}

}  // namespace demojol
