// The board on a real pseudo-terminal, seen from the host's end.
#include "pondus_board/pty_board.h"

#include <gtest/gtest.h>
#include <sys/ioctl.h>
#include <sys/stat.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <thread>

#include "host_end.h"

namespace boardtest {
namespace {

using pondus::board::BoardOptions;
using pondus::board::PtyBoard;

// Declared before the board in each test that uses it. Destruction runs in reverse order, so the
// board can take down its link before the directory goes.
class TempDir {
  public:
    TempDir() {
        char pattern[] = "/tmp/pondus-board-test-XXXXXX";
        path_ = mkdtemp(pattern);
    }
    ~TempDir() { std::filesystem::remove_all(path_); }
    std::string operator/(const std::string &name) const { return path_ + "/" + name; }

  private:
    std::string path_;
};

std::string linkTarget(const std::string &link) {
    // The overload with an error code does not throw: a missing link gives an empty string, which
    // can be compared with board.path() like any other target.
    std::error_code error;
    return std::filesystem::read_symlink(link, error).string();
}

// True when at least count frames of this kind have arrived with a correct block check. Used to
// wait for something, so a damaged frame must not count.
bool hasFrame(Family family, const Bytes &bytes, char kind, size_t count = 1) {
    size_t n = 0;
    for (const BoardFrame &f : splitFrames(family, bytes)) {
        if (f.bccOk && f.kind() == kind) ++n;
    }
    return n >= count;
}

// Counts frames whatever their block check. Used to show that none came, where a damaged frame
// would be evidence too.
size_t framesOfKind(Family family, const Bytes &bytes, char kind) {
    size_t n = 0;
    for (const BoardFrame &f : splitFrames(family, bytes)) n += f.kind() == kind ? 1 : 0;
    return n;
}

BoardOptions fastBoard(Family family) {
    BoardOptions options;
    options.family = family;
    // One frame every 20 ms keeps the waits short.
    options.framesPerSecond = 50;
    return options;
}

TEST(PtyBoard, StreamsAndObeysFlowControl) {
    PtyBoard board(fastBoard(Family::Zantor));
    std::string error;
    ASSERT_TRUE(board.start(&error)) << error;
    HostEnd host(board.path());
    ASSERT_TRUE(host.isOpen());
    board.command("load 1.250");
    // Frames from before the load may already be on the line, so the test reads on until one shows
    // the new weight.
    ASSERT_TRUE(host.readUntil([](const Bytes &b) {
        for (const BoardFrame &f : splitFrames(Family::Zantor, b)) {
            const Weight w = decodeWeight(Family::Zantor, f);
            if (f.bccOk && w.ok && w.weight == "001.250") return true;
        }
        return false;
    }));

    // XOFF, then a read request: whatever the board sends after its reply it sent after the
    // XOFF. A second, late reply proves a quiet line between the two.
    host.write({0x13});
    host.write(readRequest(Family::Zantor, 'F'));
    ASSERT_TRUE(host.readUntil([](const Bytes &b) { return hasFrame(Family::Zantor, b, 'R'); }));
    // Also drops the first reply; otherwise the next wait for an 'R' would be satisfied by the old
    // one.
    host.received().clear();
    // At 50 frames a second a stream that was still running would put about 15 weight frames into
    // these 300 ms, so the count of 0 below means something.
    board.command("delay 300");
    host.write(readRequest(Family::Zantor, 'F'));
    ASSERT_TRUE(host.readUntil([](const Bytes &b) { return hasFrame(Family::Zantor, b, 'R'); }));
    EXPECT_EQ(framesOfKind(Family::Zantor, host.received(), '0'), 0u);

    host.received().clear();
    host.write({0x11});
    // Three frames show a stream that runs again, not just a single frame let through.
    EXPECT_TRUE(host.readUntil([](const Bytes &b) { return hasFrame(Family::Zantor, b, '0', 3); }));
    EXPECT_GE(board.framesSent(), 3);
}

TEST(PtyBoard, RecordsEverythingTheHostSends) {
    PtyBoard board(fastBoard(Family::Orvel));
    ASSERT_TRUE(board.start());
    HostEnd host(board.path());
    // The XOFF goes first so that the comparison below also covers a flow control byte: the
    // terminal driver must hand it on instead of acting on it and swallowing it.
    Bytes sent{0x13};
    const Bytes request = writeCommand(Family::Orvel, 'B');
    sent.insert(sent.end(), request.begin(), request.end());
    host.write(sent);
    // The bytes cross the terminal on their own time, so the test waits for the full number before
    // it compares.
    ASSERT_TRUE(board.waitForReceived(sent.size(), kPatience));
    EXPECT_EQ(board.received(), sent);
    const auto timed = board.receivedTimed();
    ASSERT_EQ(timed.size(), sent.size());
    // Neighbouring bytes may share a time stamp; only a step backwards is wrong.
    for (size_t i = 1; i < timed.size(); ++i) EXPECT_LE(timed[i - 1].first, timed[i].first);
    ASSERT_TRUE(host.readUntil([](const Bytes &b) { return hasFrame(Family::Orvel, b, 'W'); }));

    board.clearReceived();
    EXPECT_TRUE(board.received().empty());
    // Clearing starts the count again from zero. If the earlier bytes still counted, this wait for
    // one byte would succeed at once.
    EXPECT_FALSE(board.waitForReceived(1, std::chrono::milliseconds(1)));
    host.write({0x11});
    EXPECT_TRUE(board.waitForReceived(1, kPatience));
}

TEST(PtyBoard, DropAndRestoreKeepTheLinkUsable) {
    TempDir dir;
    BoardOptions options = fastBoard(Family::Telvo);
    options.linkPath = dir / "scale";
    PtyBoard board(options);
    ASSERT_TRUE(board.start());
    EXPECT_EQ(linkTarget(options.linkPath), board.path());
    {
        HostEnd host(options.linkPath);
        ASSERT_TRUE(host.isOpen());
        ASSERT_TRUE(host.readUntil([](const Bytes &b) { return hasFrame(Family::Telvo, b, '0'); }));

        EXPECT_EQ(board.command("drop"), "line dropped");
        EXPECT_TRUE(host.waitForHangUp());
        EXPECT_EQ(board.path(), "");
        // lstat looks at the link itself. A check that follows the link would also fail for a link
        // left pointing at a terminal that is gone, and could not tell the two apart.
        struct stat info {};
        EXPECT_NE(lstat(options.linkPath.c_str(), &info), 0) << "the link goes with the line";
        EXPECT_EQ(board.command("drop"), "line already dropped");
    }
    // The old host is closed by now. The restored line may have another number, so the link is
    // compared with the current path and not with the one from before the drop.
    const std::string answer = board.command("restore");
    EXPECT_EQ(answer.rfind("line restored on /dev/pts/", 0), 0u) << answer;
    EXPECT_EQ(linkTarget(options.linkPath), board.path());

    HostEnd again(options.linkPath);
    ASSERT_TRUE(again.isOpen());
    EXPECT_TRUE(again.readUntil([](const Bytes &b) { return hasFrame(Family::Telvo, b, '0'); }));
}

TEST(PtyBoard, ExclusiveFlagOfTheLine) {
    PtyBoard board(fastBoard(Family::Sivra));
    ASSERT_TRUE(board.start());
    {
        // The host sets the flag and closes without clearing it. The board must still report it
        // afterwards, as a program that ended badly would leave it.
        HostEnd host(board.path());
        ASSERT_EQ(ioctl(host.fd(), TIOCEXCL), 0);
    }
    EXPECT_EQ(board.command("exclusive"), "exclusive on");
    EXPECT_EQ(board.command("exclusive off"), "exclusive off");
    // Without an argument the command only reports, so this shows that the change before it took
    // hold.
    EXPECT_EQ(board.command("exclusive"), "exclusive off");
}

TEST(PtyBoard, CommandsFromSeveralThreadsWhileTheLineChanges) {
    TempDir dir;
    BoardOptions options = fastBoard(Family::Zantor);
    options.framesPerSecond = 1000;
    options.linkPath = dir / "scale";
    std::atomic<int> traced{0};
    // Frames may be traced on another thread than this one, hence the atomic counter. It is
    // declared before the board and so outlives every call.
    options.trace = [&](const std::string &) { ++traced; };
    PtyBoard board(options);
    ASSERT_TRUE(board.start());
    board.command("trace on");
    std::atomic<int> errors{0};
    std::thread operatorA([&] {
        for (int i = 0; i < 200; ++i) {
            if (board.command(i % 2 ? "load 1.5" : "state").rfind("error", 0) == 0) ++errors;
        }
    });
    std::thread operatorB([&] {
        // Even rounds drop and odd rounds restore, so round 19, the last, leaves the line up for
        // the checks after the joins. A repeated drop is answered without "error", as the test
        // above shows.
        for (int i = 0; i < 20; ++i) {
            if (board.command(i % 2 ? "restore" : "drop").rfind("error", 0) == 0) ++errors;
            if (board.command("noise 3").rfind("error", 0) == 0) ++errors;
        }
    });
    for (int i = 0; i < 20; ++i) {
        const std::string path = board.path();
        // The path is empty while the line is dropped, and there is nothing to open then.
        if (path.empty()) continue;
        HostEnd host(path);  // may hang up under our feet: that is the point
        host.write(readRequest(Family::Zantor, 'F'));
        (void)board.received();
        (void)board.framesSent();
    }
    operatorA.join();
    operatorB.join();
    EXPECT_EQ(errors, 0);
    // Whatever order the threads ran in, the link must name the line of the last restore and not
    // an earlier one.
    EXPECT_EQ(linkTarget(options.linkPath), board.path());
    HostEnd host(options.linkPath);
    host.write(readRequest(Family::Zantor, 'F'));
    EXPECT_TRUE(host.readUntil([](const Bytes &b) { return hasFrame(Family::Zantor, b, 'R'); }));
    board.stop();  // the trace of a frame is handed out after its answer was written
    EXPECT_GT(traced.load(), 0);
}

TEST(PtyBoard, StartStopAndLinkErrors) {
    TempDir dir;
    BoardOptions options = fastBoard(Family::Quavin);
    options.linkPath = dir / "scale";
    {
        PtyBoard board(options);
        std::string error;
        ASSERT_TRUE(board.start(&error)) << error;
        // A second start is refused with a message and must not disturb the running board, which
        // is stopped properly below.
        EXPECT_FALSE(board.start(&error));
        EXPECT_EQ(error, "the board is already running");
        board.stop();
        EXPECT_EQ(board.path(), "");
        EXPECT_FALSE(std::filesystem::exists(options.linkPath));
        EXPECT_EQ(board.command("drop"), "error: the board is not running");
        // The board is left running at the end of this block on purpose, so that its destructor
        // has a link to remove.
        ASSERT_TRUE(board.start(&error)) << "a stopped board starts again: " << error;
    }
    EXPECT_FALSE(std::filesystem::exists(options.linkPath)) << "the destructor removes the link";

    { std::ofstream(options.linkPath) << "a file"; }
    PtyBoard board(options);
    std::string error;
    // The link's place is taken by an ordinary file. The start must fail, and the file must still
    // be there afterwards: only symbolic links may be replaced.
    EXPECT_FALSE(board.start(&error));
    EXPECT_NE(error.find("is not a symbolic link"), std::string::npos) << error;
    EXPECT_TRUE(std::filesystem::is_regular_file(options.linkPath));
}

}  // namespace
}  // namespace boardtest
