// Several writers update one settings file at the same time: processes, as when the
// point-of-sale program and a service tool both use the driver, and threads within them.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "platform/posix/settings_lock.h"
#include "settings/settings_file.h"
#include "support/temp_dir.h"

namespace pondus {
namespace {

constexpr int kProcesses = 3;
constexpr int kThreadsPerProcess = 2;
constexpr int kRounds = 40;

std::string writerName(int process, int thread) {
    // Built by appending: GCC 12 at -O3 warns (-Wrestrict) about the operator+ chain.
    return std::string("w").append(std::to_string(process)).append("t").append(std::to_string(thread));
}

std::string sharedValue(const std::string &writer, int round) {
    return writer + "-" + std::to_string(round);
}

std::string ownKey(const std::string &writer, int round) {
    return writer + "k" + std::to_string(round);
}

// Each round writes the shared key, then a key of the writer's own: a writer that works
// from an outdated copy of the file loses other writers' keys and puts an older shared
// value back.
bool writeRounds(const std::string &writer) {
    bool ok = true;
    for (int round = 0; round < kRounds; ++round) {
        const std::string shared = sharedValue(writer, round);
        if (!writeProfileString("./pondus.ini", "config", "CheckSumNum", shared)) ok = false;
        const std::string key = ownKey(writer, round);
        if (!writeProfileString("./pondus.ini", "config", key, std::to_string(round))) ok = false;
    }
    return ok;
}

// Writers in threads, and a reader thread that opens and closes the file all the while, as
// DemoJol's pages read it while the driver writes a checksum number.
[[noreturn]] void runWriterProcess(int process) {
    std::atomic<bool> ok{true};
    std::atomic<int> writing{kThreadsPerProcess};
    std::vector<std::thread> threads;
    for (int thread = 0; thread < kThreadsPerProcess; ++thread) {
        threads.emplace_back([&ok, &writing, process, thread] {
            if (!writeRounds(writerName(process, thread))) ok = false;
            --writing;
        });
    }
    threads.emplace_back([&writing] {
        while (writing > 0) (void)readProfileString("./pondus.ini", "config", "com_port", "", 64);
    });
    for (std::thread &thread : threads) thread.join();
    _exit(ok ? 0 : 1);
}

// NFS carries flock out with record locks (fcntl), which belong to the whole process and go
// with any close of a descriptor of the file in it: this plays such a file system.
int recordLock(int fd, int operation) {
    struct flock lock {};
    lock.l_whence = SEEK_SET;  // the whole file
    const int kind = operation & ~LOCK_NB;
    lock.l_type = kind == LOCK_SH ? F_RDLCK : kind == LOCK_EX ? F_WRLCK : F_UNLCK;
    if (fcntl(fd, (operation & LOCK_NB) ? F_SETLK : F_SETLKW, &lock) == 0) return 0;
    if (errno == EACCES || errno == EAGAIN) errno = EWOULDBLOCK;
    return -1;
}

class SettingsConcurrency : public ::testing::TestWithParam<bool> {
  protected:
    void SetUp() override {
        if (GetParam()) replaceSettingsLockFunction(recordLock);
    }
    void TearDown() override { replaceSettingsLockFunction(nullptr); }
};

INSTANTIATE_TEST_SUITE_P(Locks, SettingsConcurrency, ::testing::Values(false, true),
                         [](const auto &info) { return info.param ? "RecordLocks" : "Flock"; });

TEST_P(SettingsConcurrency, WritersInSeveralProcessesAndThreadsLoseNothing) {
    test::TempDir dir;
    dir.writeSettings("[config]\ncom_port=COM2\n");
    std::vector<pid_t> children;
    for (int process = 0; process < kProcesses; ++process) {
        const pid_t child = fork();
        if (child == 0) runWriterProcess(process);
        ASSERT_GT(child, 0);
        children.push_back(child);
    }
    for (const pid_t child : children) {
        int status = -1;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "every write succeeded";
    }

    std::set<std::string> lastValues;
    for (int process = 0; process < kProcesses; ++process) {
        for (int thread = 0; thread < kThreadsPerProcess; ++thread) {
            const std::string writer = writerName(process, thread);
            lastValues.insert(sharedValue(writer, kRounds - 1));
            for (int round = 0; round < kRounds; ++round) {
                const std::string key = ownKey(writer, round);
                EXPECT_EQ(readProfileString("./pondus.ini", "config", key, "", 64),
                          std::to_string(round))
                    << key;
            }
        }
    }
    const std::string shared = readProfileString("./pondus.ini", "config", "CheckSumNum", "", 64);
    EXPECT_EQ(lastValues.count(shared), 1u)
        << "CheckSumNum ended as " << shared << ", not the last value of any writer";
    EXPECT_EQ(readProfileString("./pondus.ini", "config", "com_port", "", 64), "COM2");
}

}  // namespace
}  // namespace pondus
