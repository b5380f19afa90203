// The settings file written by two processes at once on Windows: every key of both stays.
// The test starts two copies of itself as the writers.
#include <gtest/gtest.h>
#include <windows.h>

#include <filesystem>
#include <string>

#include "settings/settings_file.h"
#include "support/temp_dir.h"

namespace pondus {
namespace {

constexpr int kKeysPerWriter = 25;

// Runs in the child process; the result becomes its exit code, so the first failed write reaches
// the parent as 1.
int runWriter(const std::string &path, const std::string &prefix) {
    for (int i = 0; i < kKeysPerWriter; ++i) {
        if (!writeProfileString(path, "config", prefix + std::to_string(i), std::to_string(i))) {
            return 1;
        }
    }
    return 0;
}

// If the start fails, the returned structure is still zeroed and its null process handle stops the
// test.
PROCESS_INFORMATION startWriter(const std::string &path, const std::string &prefix) {
    char self[MAX_PATH];
    GetModuleFileNameA(nullptr, self, sizeof self);
    std::string command;
    // Builds "program" --writer "path" prefix, which the child sees as four arguments. The quotes
    // keep a path with spaces in one piece.
    for (const std::string &part : {std::string("\""), std::string(self), std::string("\" --writer \""),
                                    path, std::string("\" "), prefix}) {
        command.append(part);
    }
    STARTUPINFOA startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process{};
    if (!CreateProcessA(nullptr, command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                        &startup, &process)) {
        ADD_FAILURE() << "cannot start a writer: error " << GetLastError();
    }
    return process;
}

TEST(SettingsFile, TwoProcessesKeepEachOthersKeys) {
    test::TempDir dir;
    const std::string path = (std::filesystem::path(dir.path()) / "pondus.ini").string();
    dir.writeSettings("[config]\r\ncom_port=COM3\r\n");
    // Both are started before either is waited for, so that their writes can overlap.
    PROCESS_INFORMATION writers[] = {startWriter(path, "a"), startWriter(path, "b")};
    for (PROCESS_INFORMATION &writer : writers) {
        ASSERT_NE(writer.hProcess, nullptr);
        ASSERT_EQ(WaitForSingleObject(writer.hProcess, 120000), WAIT_OBJECT_0) << "a writer hangs";
        // Starts as a failure, so an exit code that cannot be read does not pass.
        DWORD status = 1;
        GetExitCodeProcess(writer.hProcess, &status);
        EXPECT_EQ(status, 0u) << "a write failed";
        CloseHandle(writer.hProcess);
        CloseHandle(writer.hThread);
    }
    EXPECT_EQ(readProfileString(path, "config", "com_port", "", 64), "COM3");
    for (const char *prefix : {"a", "b"}) {
        for (int i = 0; i < kKeysPerWriter; ++i) {
            const std::string key = prefix + std::to_string(i);
            // The fallback "lost" matches no written number, so a missing key fails and is named
            // in the output.
            EXPECT_EQ(readProfileString(path, "config", key, "lost", 64), std::to_string(i)) << key;
        }
    }
}

}  // namespace
}  // namespace pondus

int main(int argc, char **argv) {
    // Tested before GoogleTest starts, so a child only writes its keys and never runs the tests,
    // which would start more writers.
    if (argc == 4 && std::string(argv[1]) == "--writer") return pondus::runWriter(argv[2], argv[3]);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
