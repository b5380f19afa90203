// The core of the main dialog without widgets, with a scripted operator, a recording display
// and a virtual board, for the tests of its sequences.
#pragma once

#include <QElapsedTimer>
#include <QtTest>
#include <cstring>

#include "core/app_state.h"
#include "core/main_dialog_core.h"
#include "core/main_page_commands.h"
#include "pondus.h"
#include "support/board_session.h"
#include "support/scripted_operator.h"

namespace demojol::test {

inline constexpr int kWait = 20000;  // generous: the power-on phase alone takes two seconds

struct CoreRig {
    explicit CoreRig(pondus::board::Family family = pondus::board::Family::Zantor)
        : session(family) {
        core.initialise();
        // The board family in the program and in the driver.
        if (family != pondus::board::Family::Zantor) core.chooseAdType(int(family));
    }

    // A request as a page posts it, handled at once.
    void request(unsigned number) { core.handleMessage(copyMessage(number, 0)); }
    // Handles the requests the pages have posted.
    static void deliver() { QCoreApplication::processEvents(); }
    const OperatorScript &script() const { return operatorScript.script; }
    OperatorScript &script() { return operatorScript.script; }

    // Presses Start and waits for the end of the power-on phase and, unless told otherwise,
    // of the run that reads the configuration block after it.
    bool startAndRun(bool withSpecRead = true) {
        core.pressStart();
        QElapsedTimer clock;
        clock.start();
        while (core.phase() != MainDialogCore::ScalePhase::Running ||
               (withSpecRead && !core.workerIdle())) {
            if (clock.elapsed() > kWait) return false;
            QTest::qWait(20);
        }
        return true;
    }
    // Waits until the command worker has carried out every run requested.
    bool waitForWorker(int timeout = kWait) {
        QElapsedTimer clock;
        clock.start();
        while (!core.workerIdle()) {
            if (clock.elapsed() > timeout) return false;
            QTest::qWait(20);
        }
        // What the worker handed over last is on the user-interface thread's queue.
        QCoreApplication::processEvents();
        return true;
    }

    BoardSession session;
    AppState state;
    ScriptedOperator operatorScript;
    RecordingDisplay display;
    MainDialogCore core{state, operatorScript, display};
    MainPageCommands commands{state, operatorScript};
};

// A message as the driver would post it.
inline DriverMessage message(unsigned number, const void *payload) {
    return copyMessage(number, reinterpret_cast<std::uintptr_t>(payload));
}

// A configuration block reply: block, then "0" up to its 40 bytes.
inline DriverMessage specReply(char status, const char *block) {
    char payload[41];
    payload[0] = status;
    std::memset(payload + 1, '0', 40);
    std::memcpy(payload + 1, block, std::strlen(block));
    return message(WM_SCALE_SPEC, payload);
}

// Waits until the board has taken an XOFF byte sent now: every byte the driver wrote before
// it is on the board's side then.
inline bool fence(BoardSession &session) {
    const qsizetype before = session.received().size();
    if (ScaleXonOff(0x13) != 0) return false;
    QElapsedTimer clock;
    clock.start();
    while (session.received().size() <= before || session.received().back() != '\x13') {
        if (clock.elapsed() > kWait) return false;
        QTest::qWait(10);
    }
    return true;
}

}  // namespace demojol::test
