// A write cut short leaves the board inside a frame; what the host sends before its next
// transmission brings the board back between frames, where XON and XOFF are flow control again,
// without completing the cut command. Checked against a reader with the board's rules: a start
// byte begins a frame anew, bytes inside a frame and its check byte are data.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "pondus.h"
#include "protocol/bcc.h"
#include "protocol/board_receiver.h"
#include "protocol/frames.h"

namespace pondus {
namespace {

struct BoardSide {
    std::vector<std::string> commandsRun;  // write frames that arrived whole with a good check
    std::vector<uint8_t> flowBytes;        // XON and XOFF taken as flow control

    void read(int adType, const std::vector<uint8_t> &bytes) {
        for (const uint8_t byte : bytes) {
            switch (state) {
                case Between:
                    if (byte == kXon || byte == kXoff) flowBytes.push_back(byte);
                    if (byte == 0x02) {
                        frame.assign(1, byte);
                        state = Inside;
                    }
                    break;
                case Inside:
                    if (byte == 0x02) {
                        frame.assign(1, byte);
                        break;
                    }
                    frame.push_back(byte);
                    if (byte == 0x03) state = Check;
                    break;
                case Check:
                    if (frame.size() > 2 && frame[1] == 'W' &&
                        computeBcc(adType, frame.data(), frame.size()) == byte) {
                        commandsRun.emplace_back(frame.begin() + 2, frame.end() - 1);
                    }
                    state = Between;
                    break;
            }
        }
    }
    enum { Between, Inside, Check } state = Between;
    std::vector<uint8_t> frame;
};

TEST(BoardReceiver, ACutFrameIsClosedWithoutRunningItsCommand) {
    for (int adType : {AD_TYPE_ZANTOR, AD_TYPE_TELVO, AD_TYPE_ORVEL, AD_TYPE_SIVRA, AD_TYPE_QUAVIN}) {
        for (const std::string payload : {"", "00001234", "0000123400002000"}) {
            uint8_t frame[kWriteFrameCapacity];
            const size_t size = buildWriteFrame(adType, 'U', reinterpret_cast<const uint8_t *>(payload.data()),
                                                static_cast<int>(payload.size()), frame);
            ASSERT_GT(size, 0u);
            for (size_t cut = 0; cut <= size; ++cut) {
                SCOPED_TRACE("AD type " + std::to_string(adType) + ", payload '" + payload +
                             "', cut after " + std::to_string(cut) + " of " + std::to_string(size));
                BoardReceiver model;
                BoardSide board;
                const std::vector<uint8_t> sent(frame, frame + cut);
                model.sent(sent.data(), sent.size());
                board.read(adType, sent);
                uint8_t closing[BoardReceiver::kMaxClosing];
                const size_t n = model.closingBytes(adType, closing);
                model.sent(closing, n);
                EXPECT_TRUE(model.betweenFrames());
                board.read(adType, std::vector<uint8_t>(closing, closing + n));
                board.read(adType, {kXoff});
                EXPECT_EQ(board.commandsRun.size(), cut == size ? 1u : 0u)
                    << "a command the host did not send whole ran";
                ASSERT_FALSE(board.flowBytes.empty()) << "the XOFF was read as data";
                EXPECT_EQ(board.flowBytes.back(), kXoff);
            }
        }
    }
}

// A board that gave up on the cut frame after a pause is between frames already: the closing
// bytes run nothing there either and leave flow control working.
TEST(BoardReceiver, TheClosingIsHarmlessToABoardThatGaveUpOnTheFrame) {
    for (int adType : {AD_TYPE_ZANTOR, AD_TYPE_TELVO, AD_TYPE_ORVEL, AD_TYPE_SIVRA, AD_TYPE_QUAVIN}) {
        for (const std::vector<uint8_t> &cut : {std::vector<uint8_t>{0x02, 'W', 'T'},
                                                std::vector<uint8_t>{0x02, 'W', 'T', 0x03}}) {
            BoardReceiver model;
            model.sent(cut.data(), cut.size());
            uint8_t closing[BoardReceiver::kMaxClosing];
            const size_t n = model.closingBytes(adType, closing);
            BoardSide board;  // between frames
            board.read(adType, std::vector<uint8_t>(closing, closing + n));
            board.read(adType, {kXon});
            EXPECT_TRUE(board.commandsRun.empty());
            EXPECT_EQ(board.flowBytes, std::vector<uint8_t>{kXon}) << "AD type " << adType;
        }
    }
}

}  // namespace
}  // namespace pondus
