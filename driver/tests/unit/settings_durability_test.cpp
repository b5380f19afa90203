// The settings file under stress: a writer killed at any moment leaves the old or the new
// file, never a broken one; readers never see a partial file.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "settings/settings_file.h"
#include "support/temp_dir.h"

namespace pondus {
namespace {

// Every key of a complete file carries the same generation number.
void writeGeneration(int generation) {
    const std::string value = std::to_string(generation);
    for (const char *key : {"a", "b", "c"}) writeProfileString("./pondus.ini", "config", key, value);
}

int readGeneration() {
    const std::string a = readProfileString("./pondus.ini", "config", "a", "", 64);
    const std::string c = readProfileString("./pondus.ini", "config", "c", "", 64);
    const std::string padding = readProfileString("./pondus.ini", "config", "padding", "", 4096);
    if (a.empty() || c.empty() || padding.size() != 2000) return -1;
    return std::stoi(a);
}

TEST(SettingsDurability, AKilledWriterLeavesAWholeFile) {
    test::TempDir dir;
    dir.writeSettings("[config]\npadding=" + std::string(2000, 'p') + "\n");
    writeGeneration(0);
    std::mt19937 random(42);
    for (int round = 0; round < 20; ++round) {
        const pid_t child = fork();
        if (child == 0) {
            for (int generation = 1;; ++generation) writeGeneration(generation);
        }
        std::this_thread::sleep_for(std::chrono::microseconds(200 + random() % 3000));
        kill(child, SIGKILL);
        waitpid(child, nullptr, 0);
        EXPECT_GE(readGeneration(), 0) << "round " << round;
    }
    // What the killed writers left beside the file goes with the next write.
    writeGeneration(0);
    std::vector<std::string> names;
    for (const auto &entry : std::filesystem::directory_iterator(dir.path())) {
        names.push_back(entry.path().filename().string());
    }
    EXPECT_EQ(names, std::vector<std::string>{"pondus.ini"});
}

TEST(SettingsDurability, ReadersNeverSeeAPartialFile) {
    test::TempDir dir;
    dir.writeSettings("[config]\npadding=" + std::string(2000, 'p') + "\n");
    writeGeneration(0);
    std::atomic<bool> done{false};
    std::thread writer([&done] {
        for (int generation = 1; generation <= 300; ++generation) writeGeneration(generation);
        done = true;
    });
    int reads = 0;
    while (!done) {
        ASSERT_GE(readGeneration(), 0);
        ++reads;
    }
    writer.join();
    EXPECT_EQ(readGeneration(), 300);
    EXPECT_GT(reads, 0);
}

}  // namespace
}  // namespace pondus
