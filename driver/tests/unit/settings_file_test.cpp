#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>

#include "platform/settings_file.h"
#include "support/temp_dir.h"

namespace pondus {
namespace {

using test::TempDir;

TEST(SettingsFile, ReadsWithProfileSemantics) {
    TempDir dir;
    EXPECT_EQ(readProfileString("./pondus.ini", "config", "BaudRate", "38400", 255), "38400")
        << "a missing file gives the default";
    dir.writeSettings(
        "; comment\n[Other]\nBaudRate=1200\n[CONFIG]\r\n  baudrate =  9600  \r\n"
        "com_port=COM12\r\nEmpty=\r\n");
    struct Row {
        const char *section, *key, *defaultValue;
        size_t size;
        std::string expected;
    };
    const Row rows[] = {
        {"config", "BaudRate", "38400", 255, "9600"},  // names without case, value trimmed
        {"config", "com_port", "COM1", 5, "COM1"},     // cut to the buffer size less one
        {"config", "com_port", "COM1", 4096, "COM12"},
        {"config", "Parity", "E", 255, "E"},           // missing key
        {"absent", "BaudRate", "38400", 255, "38400"},  // missing section
        {"config", "Empty", "x", 255, ""},             // present but empty
        {"other", "baudRate", "0", 255, "1200"},
    };
    for (const Row &row : rows) {
        EXPECT_EQ(readProfileString("./pondus.ini", row.section, row.key, row.defaultValue, row.size),
                  row.expected)
            << row.section << "/" << row.key;
    }
}

TEST(SettingsFile, WriteUpdatesInPlaceAndKeepsOtherLines) {
    TempDir dir;
    dir.writeSettings("; scale at the till\n[config]\ncom_port=COM2\nBaudRate=9600\n\n[other]\nx=1\n");
    ASSERT_TRUE(writeProfileString("./pondus.ini", "CONFIG", "baudrate", "19200"));
    ASSERT_TRUE(writeProfileString("./pondus.ini", "config", "SessionNum", "0A1B2C3D"));
    ASSERT_TRUE(writeProfileString("./pondus.ini", "new", "k", "v"));
    EXPECT_EQ(dir.readFile("pondus.ini"),
              "; scale at the till\n[config]\ncom_port=COM2\nbaudrate=19200\nSessionNum=0A1B2C3D\n"
              "\n[other]\nx=1\n\n[new]\nk=v\n");

    // Names given with blanks around them mean the trimmed names, as in the file.
    ASSERT_TRUE(writeProfileString("./pondus.ini", " config ", " LogWrite ", "2"));
    EXPECT_EQ(readProfileString("./pondus.ini", "config ", " logwrite", "0", 255), "2");
    EXPECT_EQ(readProfileString("./pondus.ini", "config", "baudrate", "0", 255), "19200");

    // A file that does not exist yet is created.
    std::filesystem::remove("pondus.ini");
    ASSERT_TRUE(writeProfileString("./pondus.ini", "config", "LogWrite", "1"));
    EXPECT_EQ(readProfileString("./pondus.ini", "config", "LogWrite", "0", 255), "1");
}

TEST(SettingsFile, ReplacesAtomicallyAndProtectsTheChecksum) {
    TempDir dir;
    dir.writeSettings("[config]\ncom_port=COM1\n");
    chmod("pondus.ini", 0644);
    struct stat before {};
    stat("pondus.ini", &before);
    ASSERT_TRUE(writeProfileString("./pondus.ini", "config", "LogWrite", "1"));
    struct stat after {};
    stat("pondus.ini", &after);
    EXPECT_NE(before.st_ino, after.st_ino) << "a new file is renamed over the old one";
    EXPECT_EQ(after.st_mode & 0777, 0644u) << "an ordinary file keeps its permissions";

    ASSERT_TRUE(writeProfileString("./pondus.ini", "config", "CheckSumNum", "0123456789AB"));
    stat("pondus.ini", &after);
    EXPECT_EQ(after.st_mode & 0777, 0600u) << "the checksum number is for the owner only";

    int files = 0;
    for (const auto &entry : std::filesystem::directory_iterator(dir.path())) {
        (void)entry;
        ++files;
    }
    EXPECT_EQ(files, 1) << "no temporary file is left behind";

    // Text that would break a line cannot inject keys or sections.
    const std::string unchanged = dir.readFile("pondus.ini");
    EXPECT_FALSE(writeProfileString("./pondus.ini", "config", "CheckSumNum", "12\nLogWrite=1"));
    EXPECT_FALSE(writeProfileString("./pondus.ini", "config]\n[x", "a", "b"));
    EXPECT_FALSE(writeProfileString("./pondus.ini", "config", "a=b", "c"));
    EXPECT_FALSE(writeProfileString("./pondus.ini", "config", "[x", "y]"));
    EXPECT_FALSE(writeProfileString("./pondus.ini", "config", " ;note", "1"));
    EXPECT_EQ(dir.readFile("pondus.ini"), unchanged);

    // A directory that cannot be written makes the write fail, not crash.
    EXPECT_FALSE(writeProfileString("/proc/pondus-no-such/pondus.ini", "config", "a", "b"));
}

TEST(SettingsFile, LeadingDecimal) {
    struct Row {
        const char *text;
        int expected;
    };
    const Row rows[] = {{"38400", 38400}, {" 12abc", 12}, {"abc", 0},       {"", 0},
                        {"-1", -1},       {"2.5", 2},     {"99999999999", 2147483647}};
    for (const Row &row : rows) EXPECT_EQ(leadingDecimal(row.text), row.expected) << row.text;
}

}  // namespace
}  // namespace pondus
