// openScale and the transmission exports on a real pseudo-terminal; the test holds the
// master side and sees every byte the driver puts on the line.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <termios.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <future>
#include <string>
#include <utility>

#include <poll.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <sys/ioctl.h>

#include "platform/daily_log.h"
#include "platform/serial_port.h"
#include "pondus.h"
#include "support/driver_reset.h"
#include "support/pty_pair.h"
#include "support/temp_dir.h"

namespace pondus {
namespace {

using std::chrono::milliseconds;

class OpenScale : public ::testing::Test {
protected:
    void TearDown() override { test::resetDriver(); }
    void settings(const std::string &extra) {
        dir.writeSettings("[config]\ncom_port=" + pty.slavePath() + "\n" + extra);
    }
    termios lineOfSlave() {
        // termios belongs to the terminal, so any descriptor of the slave sees the
        // settings the driver applied.
        termios tio{};
        const int fd = open(pty.slavePath().c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
        tcgetattr(fd, &tio);
        close(fd);
        return tio;
    }
    test::TempDir dir;
    test::PtyPair pty;
};

TEST_F(OpenScale, OpensThePortNamedInTheSettings) {
    settings("LogWrite=1\n");
    ASSERT_EQ(openScale(), 0) << getLastOpenError();
    // The open line shows the defaults of the keys that are missing.
    EXPECT_EQ(dir.readFile(dailyLogFileName()), pty.slavePath() + " 38400 8 E 1\r\n");
    const termios tio = lineOfSlave();
    EXPECT_EQ(tio.c_iflag & (IXON | IXOFF), 0u) << "the kernel must not eat XON and XOFF";
    EXPECT_EQ(tio.c_lflag & (ICANON | ECHO), 0u);
    EXPECT_EQ(tio.c_iflag & (INPCK | PARMRK), 0u) << "a pseudo-terminal is read unmarked";

    ASSERT_EQ(ScaleXonOff(17), 0);
    EXPECT_EQ(pty.drain(milliseconds(300)), std::vector<uint8_t>{0x11});
    char name[256];
    EXPECT_EQ(getPortName(name, sizeof name), static_cast<int>(pty.slavePath().size()));
    EXPECT_EQ(std::string(name), pty.slavePath());
}

TEST_F(OpenScale, LineSettingsFollowTheKeys) {
    struct Row {
        const char *keys;
        bool parity;
        bool twoStopBits;
    };
    const Row rows[] = {
        {"Parity=N\n", false, false},   {"Parity=n\n", false, false},
        {"Parity=e\n", false, false},   {"Parity=Even\n", true, false},
        {"Parity=O\nStopBits=2\n", true, true}, {"StopBits=0\n", true, false},
    };
    for (const Row &row : rows) {
        settings(row.keys);
        ASSERT_EQ(openScale(), 0) << row.keys << getLastOpenError();
        const termios tio = lineOfSlave();
        EXPECT_EQ((tio.c_cflag & CSTOPB) != 0, row.twoStopBits) << row.keys;
        exitScale();
    }
}

TEST_F(OpenScale, BadSettingsFailBeforeOrAtTheOpen) {
    for (const char *stopBits : {"StopBits=3\n", "StopBits=-1\n"}) {
        settings(std::string(stopBits) + "LogWrite=1\n");
        EXPECT_EQ(openScale(), -1) << stopBits;
        EXPECT_FALSE(dir.exists(dailyLogFileName())) << "nothing is logged for " << stopBits;
    }
    for (const char *keys : {"BaudRate=fast\n", "BaudRate=12345\n", "DataBits=9\n"}) {
        settings(keys);
        EXPECT_EQ(openScale(), -1) << keys;
        EXPECT_NE(std::string(getLastOpenError()).find("refused"), std::string::npos)
            << getLastOpenError();
    }
    // LogWrite 1 logs the line even when the open then fails; 2 logs nothing.
    settings("BaudRate=12345\nLogWrite=1\n");
    EXPECT_EQ(openScale(), -1);
    EXPECT_EQ(dir.readFile(dailyLogFileName()), pty.slavePath() + " 12345 8 E 1\r\n");
    settings("LogWrite=2\n");
    ASSERT_EQ(openScale(), 0);
    ScaleXonOff(19);
    EXPECT_EQ(dir.readFile(dailyLogFileName()), pty.slavePath() + " 12345 8 E 1\r\n");
}

TEST_F(OpenScale, SecondOpenOfTheSamePortFails) {
    settings("");
    ASSERT_EQ(openScale(), 0);
    EXPECT_EQ(openScale(), -1);
    EXPECT_NE(std::string(getLastOpenError()).find("busy"), std::string::npos) << getLastOpenError();
    // The port opened first stays in use, and stays exclusive: the failed open (which root
    // gets as far as the lock) leaves the first one's flag alone.
    const int probe = open(pty.slavePath().c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
    if (probe < 0) {
        EXPECT_EQ(errno, EBUSY);  // not root: the flag itself keeps this open out
    } else {
        int exclusive = 0;
        EXPECT_EQ(ioctl(probe, TIOCGEXCL, &exclusive), 0);
        EXPECT_EQ(exclusive, 1);
        close(probe);
    }
    ASSERT_EQ(ScaleXonOff(19), 0);
    EXPECT_EQ(pty.drain(milliseconds(300)), std::vector<uint8_t>{0x13});
}

TEST_F(OpenScale, ReopensTheSamePortWithParity) {
    settings("Parity=E\n");
    for (int round = 0; round < 3; ++round) {
        ASSERT_EQ(openScale(), 0) << "round " << round << ": " << getLastOpenError();
        ASSERT_EQ(exitScale(), 0);
    }
}

TEST_F(OpenScale, EveryByteOfAPseudoTerminalIsData) {
    // Nothing is marked on a pseudo-terminal, so 0xFF 0x00 and 0xFF 0xFF are plain bytes even
    // on a line with parity.
    OpenResult opened = openSerialPort(pty.slavePath(), LineSettings{38400, 8, 'E', 1, false});
    ASSERT_TRUE(opened.port) << opened.error;
    const std::vector<uint8_t> sent{0xFF, 0x00, 'A', 0xFF, 0xFF};
    pty.writeToDriver(sent);
    std::vector<uint8_t> got;
    uint8_t buffer[64];
    uint8_t damaged[64];
    const WakeSignal never;
    for (int i = 0; i < 100 && got.size() < sent.size(); ++i) {
        opened.port->waitForInput(never, 100);
        size_t count = 0;
        bool anyDamaged = true;
        if (opened.port->readAvailable(buffer, damaged, sizeof buffer, &count, &anyDamaged) !=
            ReadStatus::Data) {
            continue;
        }
        EXPECT_FALSE(anyDamaged) << "bytes from " << got.size();
        got.insert(got.end(), buffer, buffer + count);
    }
    EXPECT_EQ(got, sent);
}

TEST_F(OpenScale, NotASerialPortOrMissing) {
    dir.writeSettings("[config]\ncom_port=/dev/null\n");
    EXPECT_EQ(openScale(), -1);
    EXPECT_NE(std::string(getLastOpenError()).find("not a serial port"), std::string::npos);
    dir.writeSettings("[config]\ncom_port=/dev/ttyUSB-pondus-missing\n");
    EXPECT_EQ(openScale(), -1);
    EXPECT_NE(std::string(getLastOpenError()).find("no such device"), std::string::npos);
    // Names that look like a COM port at a glance are named in the reason as given.
    for (const char *name : {"COM 7", "COM7:", "COM0"}) {
        dir.writeSettings(std::string("[config]\ncom_port=") + name + "\n");
        EXPECT_EQ(openScale(), -1);
        EXPECT_NE(std::string(getLastOpenError()).find(std::string("\"") + name + "\" is not valid"),
                  std::string::npos)
            << getLastOpenError();
    }
    // A successful open clears the reason of the last failure.
    settings("");
    ASSERT_EQ(openScale(), 0);
    EXPECT_STREQ(getLastOpenError(), "");
}

TEST_F(OpenScale, ExitWithoutStartSendsNothing) {
    settings("");
    ASSERT_EQ(openScale(), 0);
    EXPECT_EQ(exitScale(), 0);
    EXPECT_TRUE(pty.drain(milliseconds(300)).empty());
    EXPECT_EQ(ScaleXonOff(17), -1) << "the port is closed";
}

// openScale on another thread, ended within the bound or released by `release` (so that a
// driver that blocks fails the test instead of hanging it). The reason it gave, or "<blocked>".
template <class Release>
std::pair<int, std::string> openWithin(std::chrono::milliseconds bound, Release &&release) {
    auto opened = std::async(std::launch::async, [] {
        const int result = openScale();
        return std::make_pair(result, std::string(getLastOpenError()));
    });
    if (opened.wait_for(bound) == std::future_status::ready) return opened.get();
    release();
    opened.wait();
    return {opened.get().first, "<blocked>"};
}

// Something at the path of the settings file that cannot be read as one: openScale fails
// within its bound, and its reason names the file and why. Only a missing file gives the
// defaults (COM1, which on a till may be the receipt printer).
TEST_F(OpenScale, ASettingsFileThatCannotBeReadFailsTheOpen) {
    const std::string file = dir.path() + "/pondus.ini";
    int holder = -1;  // another program's descriptor of the file, holding its lock
    struct Row {
        const char *what;
        std::function<void()> make;
        const char *why;
    };
    const Row rows[] = {
        {"a folder", [&] { ASSERT_EQ(mkdir("pondus.ini", 0755), 0); }, "it is a folder"},
        {"a FIFO", [&] { ASSERT_EQ(mkfifo("pondus.ini", 0644), 0); }, "FIFO"},
        {"a link to nothing", [&] { ASSERT_EQ(symlink("gone.ini", "pondus.ini"), 0); },
         "does not exist"},
        {"locked by another program",
         [&] {
             settings("");
             holder = open("pondus.ini", O_RDWR | O_CLOEXEC);
             ASSERT_EQ(flock(holder, LOCK_EX), 0);
         },
         "another program holds it locked"},
        {"UTF-16 cut short",
         [&] { dir.writeSettings(std::string("\xFF\xFE[\0c\0", 6) + "x"); },
         "UTF-16"},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.what);
        std::filesystem::remove_all("pondus.ini");
        row.make();
        const auto started = std::chrono::steady_clock::now();
        const auto [result, why] = openWithin(std::chrono::seconds(10), [&] {
            // What blocked the driver lets go.
            if (holder >= 0) flock(holder, LOCK_UN);
            close(open("pondus.ini", O_WRONLY | O_NONBLOCK));
        });
        EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(5));
        EXPECT_EQ(result, -1);
        EXPECT_NE(why.find("the settings file " + file + " cannot be read: "), std::string::npos)
            << why;
        EXPECT_NE(why.find(row.why), std::string::npos) << why;
        if (holder >= 0) close(std::exchange(holder, -1));
    }
}

// A file the user may not read fails the open as well. Root reads every file, so as root the
// open is tried by a child process that has become another user.
TEST_F(OpenScale, AnUnreadableSettingsFileFailsTheOpen) {
    settings("");
    ASSERT_EQ(chmod("pondus.ini", 0), 0);
    if (geteuid() != 0) {
        EXPECT_EQ(openScale(), -1);
        EXPECT_NE(std::string(getLastOpenError()).find("pondus.ini cannot be read: Permission denied"),
                  std::string::npos)
            << getLastOpenError();
        return;
    }
    ASSERT_EQ(chmod(dir.path().c_str(), 0755), 0);
    int pipeEnds[2];
    ASSERT_EQ(pipe(pipeEnds), 0);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // Only what is safe after a fork in a threaded program, up to the open.
        close(pipeEnds[0]);
        if (setgid(65534) != 0 || setuid(65534) != 0) _exit(2);
        const std::string reason = openScale() == -1 ? getLastOpenError() : "opened";
        (void)!write(pipeEnds[1], reason.data(), reason.size());
        _exit(0);
    }
    close(pipeEnds[1]);
    std::string reason;
    char buffer[512];
    for (ssize_t n; (n = read(pipeEnds[0], buffer, sizeof buffer)) > 0;) reason.append(buffer, n);
    close(pipeEnds[0]);
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the child could not change user";
    EXPECT_NE(reason.find("pondus.ini cannot be read: Permission denied"), std::string::npos)
        << reason;
}

// What PowerShell 5.1 writes (UTF-16 with its mark) is read as the settings it says.
TEST_F(OpenScale, AUtf16SettingsFileIsRead) {
    const std::string text = "[config]\r\ncom_port=" + pty.slavePath() + "\r\nLogWrite=1\r\n";
    for (const bool little : {true, false}) {
        SCOPED_TRACE(little ? "little-endian" : "big-endian");
        std::string wide(little ? "\xFF\xFE" : "\xFE\xFF");
        for (const char c : text) {
            wide += little ? c : '\0';
            wide += little ? '\0' : c;
        }
        dir.writeSettings(wide);
        ASSERT_EQ(openScale(), 0) << getLastOpenError();
        char name[256];
        EXPECT_EQ(std::string(name, static_cast<size_t>(getPortName(name, sizeof name))),
                  pty.slavePath());
        exitScale();
    }
    EXPECT_NE(dir.readFile(dailyLogFileName()).find(pty.slavePath()), std::string::npos);
}

}  // namespace
}  // namespace pondus
