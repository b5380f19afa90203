// The application's shared state and the numbers of its own requests.
//
// One AppState lives for the whole run and is shared by the main dialog, its pages and the
// application's threads. Fields that another thread reads while one writes them are atomic;
// the rest belong to the user-interface thread.
#pragma once

#include <atomic>

#include "pondus.h"

namespace demojol {

// Requests the application posts to its main dialog through its PondusWindow, with both
// parameters 0, beside the driver's notifications (WM_SCALE_*).
inline constexpr unsigned WM_APP_STARTSTOP = 1124;
inline constexpr unsigned WM_APP_READSPEC = 1525;
inline constexpr unsigned WM_APP_SAVESPEC = 1526;
inline constexpr unsigned WM_APP_DEFAULTSPEC = 1527;
inline constexpr unsigned WM_APP_SETSPAN = 1529;
inline constexpr unsigned WM_APP_CALIBRATE = 1530;
inline constexpr unsigned WM_APP_INNERCOUNT = 1531;
inline constexpr unsigned WM_APP_WEIGHTMODE = 1532;
inline constexpr unsigned WM_APP_FULLADJUST = 1533;
inline constexpr unsigned WM_APP_ZEROADJUST = 1534;

inline constexpr int kNoSpecBlock = -1;

struct AppState {
    // The board family chosen with the AD-Type buttons (AD_TYPE_ZANTOR .. AD_TYPE_QUAVIN).
    std::atomic<int> adType{AD_TYPE_ZANTOR};
    // The family whose configuration block specEdited holds, read from its board in this run
    // or loaded from a SPEC file while it was chosen; kNoSpecBlock when there is none (before
    // a read, after a failed one, after an AD-Type click). Only such a block is written back.
    std::atomic<int> specBlockFamily{kNoSpecBlock};
    // True from the end of the power-on zero phase until a stop.
    std::atomic<bool> scaleRunning{false};
    // True while the driver reports the port lost (WM_SCALE_LINK 0) and reconnects.
    std::atomic<bool> lineLost{false};
    // The main dialog's window once the scale was started (or stopped) the first time; pages
    // post their requests to it. Null before: such requests are lost.
    std::atomic<PondusWindow *> mainWindow{nullptr};
    ScaleSpec specEdited{};     // the configuration block as the SPEC page edits it
    ScaleSpec specFromBoard{};  // the block as the board last sent it
    int specCursor = 0;         // the SPEC page's position, 0..39
    SpanData spanValues{};      // span data as the Calibration page sets it or the board sent it
    int writeAckCount = 0;      // running number of the write acknowledgement log lines
    int orvelSwitchToggle = 0;  // the selector the hidden Orvel switch button sends next
};

// Zantor, Sivra and Quavin boards: their configuration block is read back and gives the
// weight unit, it is edited digit by digit, their span data carry a second weight (28
// digits), and their span adjustment takes two weights. Telvo and Orvel boards do otherwise.
inline bool usesLongLayout(int adType) {
    return adType == AD_TYPE_ZANTOR || adType == AD_TYPE_SIVRA || adType == AD_TYPE_QUAVIN;
}

// An Orvel board answers no read of its block, span data or A/D version: the buttons that ask
// for them cannot work with it.
inline bool answersReads(int adType) {
    return adType != AD_TYPE_ORVEL;
}
inline constexpr const char *kNoReadsText =
    "An Orvel board does not answer this read: it sends no block, span data or A/D version.";

// "Zantor", "Telvo", "Orvel", "Sivra" or "Quavin".
const char *familyName(int adType);

// Posts one of the application's requests to mainWindow. Returns false when there is no
// main window yet, and the request is lost.
bool postRequest(const AppState &state, unsigned request);

}  // namespace demojol
