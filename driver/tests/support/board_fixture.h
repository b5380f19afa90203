// A virtual board of one family on a pseudo-terminal, with the driver opened on it and
// its notifications recorded.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <thread>

#include "pondus.h"
#include "pondus_board/pty_board.h"
#include "support/driver_reset.h"
#include "support/recording_window.h"
#include "support/temp_dir.h"

namespace pondus::test {

inline const char *familyLabel(int adType) {
    static const char *names[] = {"Zantor", "Telvo", "Orvel", "Sivra", "Quavin"};
    return names[adType];
}

class BoardFixture {
public:
    explicit BoardFixture(int adType, board::BoardOptions options = {}) : adType_(adType) {
        options.family = static_cast<board::Family>(adType);
        if (options.framesPerSecond == 10) options.framesPerSecond = 50;
        options.linkPath = dir.path() + "/scale-tty";
        board = std::make_unique<board::PtyBoard>(options);
        std::string error;
        if (!board->start(&error)) throw std::runtime_error("board: " + error);
        dir.writeSettings("[config]\ncom_port=" + options.linkPath + "\n");
    }
    ~BoardFixture() { resetDriver(); }

    // Opens the driver on the board and starts the stream to the recording window.
    void openAndStart() {
        setADtype(adType_);
        ASSERT_EQ(openScale(), 0) << getLastOpenError();
        ASSERT_EQ(startScaleWnd(recorder.window()), 0);
        ASSERT_EQ(ScaleXonOff(17), 0);
    }

    // Waits for a reading whose weight is this value (the board's text may carry leading
    // zeros: the Orvel link keeps them); a notice that a reading stopped being current is none.
    bool waitForWeight(double value, std::chrono::milliseconds timeout = std::chrono::seconds(10)) {
        return recorder.waitFor(
            WM_SCALE_WEIGHT,
            [value](const Notification &n) {
                const ScaleData data = n.as<ScaleData>();
                return n.value == 0 && data.weight[0] != '\0' &&
                       std::abs(std::atof(data.weight) - value) < 1e-9;
            },
            timeout);
    }

    // Waits until the board has taken an XOFF: every frame it sent before is on the line.
    bool waitForBoardStopped(std::chrono::milliseconds timeout = std::chrono::seconds(10)) {
        const auto deadline = std::chrono::steady_clock::now() + timeout;
        while (board->command("state").find(" XOFF ") == std::string::npos) {
            if (std::chrono::steady_clock::now() >= deadline) return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return true;
    }

    // The status of the next write acknowledgement after `before` acknowledgements.
    char ackAfter(size_t before, std::chrono::milliseconds timeout = std::chrono::seconds(5)) {
        if (!recorder.waitForCount(WM_SCALE_WRITEACK, before + 1, timeout)) return '-';
        return static_cast<char>(recorder.of(WM_SCALE_WRITEACK)[before].payload[0]);
    }
    size_t acks() const { return recorder.of(WM_SCALE_WRITEACK).size(); }

    TempDir dir;
    RecordingWindow recorder;
    std::unique_ptr<board::PtyBoard> board;

private:
    int adType_;
};

}  // namespace pondus::test
