// The main dialog without its widgets: it routes the driver's notifications and the
// application's requests, starts and stops the scale with its power-on zero phase, hands
// the board commands that wait for an answer to the command worker, and turns the
// notifications into the texts of the display and of the SPEC and Calibration pages.
//
// It lives on the user-interface thread; every handler runs there. It talks to the
// operator and to the display through their interfaces only.
#pragma once

#include <QElapsedTimer>
#include <QObject>
#include <QString>
#include <QTimer>
#include <array>
#include <atomic>
#include <deque>
#include <functional>
#include <optional>
#include <string>

#include "app_state.h"
#include "calibration_page_core.h"
#include "command_worker.h"
#include "display_interface.h"
#include "driver_message.h"
#include "link_monitor.h"
#include "operator_interface.h"
#include "power_on_zero.h"
#include "reading_watch.h"
#include "spec_page_core.h"
#include "traffic_monitor.h"
#include "window_bridge.h"

namespace demojol {

class MainDialogCore : public QObject {
  public:
    // The start, stop and power-on states of the scale as the application sees them.
    enum class ScalePhase { Stopped, PowerOn, Running };

    MainDialogCore(AppState &state, OperatorInterface &operatorInterface, DisplayInterface &display,
                   WindowBridge &bridge = WindowBridge::instance(), QObject *parent = nullptr);
    ~MainDialogCore() override;

    // The dialog's initialisation: Zantor chosen in the driver and the driver's version read.
    void initialise();
    // "Zantor DLL v3.3" as showVersion gives it; empty when it failed.
    QString driverVersionText() const { return driverVersionText_; }
    static QString programVersionText() { return QStringLiteral("Zantor-Jol Demo v1.7"); }

    // An AD-Type button: the family changes in the driver at once, also while the scale runs.
    // False, and nothing changed, for a code that is no family.
    bool chooseAdType(int adType);
    // The family the driver has: Zantor from the initialisation, then the last one chosen.
    int adType() const { return state_.adType; }
    // The Start button: posts WM_APP_STARTSTOP to the dialog itself.
    void pressStart();
    // "Boot Anyway" in the power-on zero box: asks for confirmation; any answer but No ends
    // the zero search, for the rest of the run.
    void confirmBootAnyway();
    // Non-zero: the displays show the inner count and the A/D count instead of weight and
    // tare (the board's output mode, switched by the calibration commands), under the
    // captions "INNER COUNT" and "AD COUNT".
    void setInnerCountMode(int mode);

    // Names the command a refusal answers in the log (the traffic monitor's last write).
    void setTrafficMonitor(const TrafficMonitor *monitor) { trafficMonitor_ = monitor; }

    // Handles one message that arrived through the window (user-interface thread).
    void handleMessage(const DriverMessage &message);

    SpecPageCore &specPage() { return specPage_; }
    LinkMonitor &linkMonitor() { return linkMonitor_; }
    CalibrationPageCore &calibrationPage() { return calibrationPage_; }

    PondusWindow *window() const { return bridge_.window(); }
    ScalePhase phase() const;
    bool portOpened() const { return portOpened_; }
    // The port and line settings in pondus.ini changed: the next start opens the port anew.
    void lineSettingsChanged() { portOpened_ = false; }
    bool bootAnyway() const { return bootAnyway_; }
    // The message area's line at a start that skips the zero search after "Boot Anyway".
    static QString bootAnywayText() {
        return QStringLiteral(
            "Boot Anyway is in force for this run: no zero search at this "
            "start");
    }
    int lastReplyStatus() const { return lastReplyStatus_; }
    int innerCountMode() const { return innerCountMode_; }
    int weightUnit() const { return weightUnit_; }
    // Whether the captions may name weightUnit: it came from the block of the chosen
    // family's board (Telvo and Orvel blocks carry none the program reads).
    bool weightUnitKnown() const { return unitFamily_ == state_.adType; }
    QString weightText() const { return weightText_; }
    QString tareText() const { return tareText_; }
    // The message area's log, oldest first: at most kLogLines, so that a run of repeated
    // failures does not push everything else out at once.
    static constexpr std::size_t kLogLines = 200;
    const std::deque<QString> &logLines() const { return logLines_; }
    // True while the command worker has no run under way or queued.
    bool workerIdle() const { return worker_.idle(); }
    // A Main page command's driver call, carried out by the worker behind what is queued
    // there; done gets its result on the user-interface thread.
    void runDriverCall(std::function<int()> call, std::function<void(int)> done = {});
    // The letters of the run requested last ("IqQ", "XP", "C", ...).
    std::string lastRunLetters() const { return worker_.lastLetters(); }

  private:
    void startStop();
    bool startScaleStream();
    void showPortOnStatusLine();
    // A weight record; value is the message's lParam (PONDUS_READING_STALE or 0).
    void onWeight(const ScaleData &record, std::intptr_t value);
    // Twice or more a second while the stream runs: is the reading on the display current?
    void watchReading();
    void readingNotCurrent(const QString &why, bool worthTelling);
    void lampsOff();
    void appendLog(const QString &line);
    void handleRequest(unsigned request);
    void startRun(CommandWorker::Run run);
    // A run of adjustments whose prompts name the weights to load.
    CommandWorker::Run adjustmentRun(std::string letters) const;
    void tellNoThread();
    void saveSpec();
    void onSpecReply(const DriverMessage &message);
    void onWriteAck(std::uint8_t status);
    void onCarNo(const std::uint8_t *reply);
    // The captions of what the displays show: counts, or weights in the known unit.
    void showCaptions();
    // Runs call on the user-interface thread, after what is queued there already.
    void toUiThread(std::function<void()> call);

    AppState &state_;
    OperatorInterface &operator_;
    DisplayInterface &display_;
    WindowBridge &bridge_;

    // 0 no reply yet, 1 the last SPEC reply or write acknowledgement succeeded, otherwise
    // minus the board's status code. Polled by the power-on thread.
    std::atomic<int> lastReplyStatus_{0};
    // Non-zero while the displays show inner count and A/D count.
    std::atomic<int> innerCountMode_{0};
    int weightUnit_ = 0;             // 0 grams; 1, 2, 3 kilograms
    int unitFamily_ = kNoSpecBlock;  // the family whose board's block gave weightUnit_
    bool portOpened_ = false;
    std::atomic<bool> bootAnyway_{false};
    std::deque<QString> logLines_;
    QString weightText_;
    QString tareText_;
    std::optional<int> weightDecimals_;  // of the last weight shown
    QString driverVersionText_;
    const TrafficMonitor *trafficMonitor_ = nullptr;
    ReadingWatch readingWatch_;
    QString staleToldLast_;  // the last reason told since the reading was last current
    QTimer watchTimer_;
    QElapsedTimer clock_;
    SpecPageCore specPage_;
    CalibrationPageCore calibrationPage_;
    LinkMonitor linkMonitor_;
    PowerOnZero powerOnZero_;
    // Last, so that it ends first: its run may be handing calls to this object.
    CommandWorker worker_;
};

}  // namespace demojol
