#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

#include "platform/posix/settings_lock.h"
#include "settings/settings_file.h"
#include "support/temp_dir.h"

namespace pondus {
namespace {

using test::TempDir;

TEST(SettingsFile, ReadsWithProfileSemantics) {
    TempDir dir;
    EXPECT_EQ(readProfileString("./pondus.ini", "config", "BaudRate", "38400", 255), "38400")
        << "a missing file gives the default";
    // As a Windows editor saves it: a UTF-8 byte order mark before the first section
    // header, values in quotes.
    dir.writeSettings(
        "\xEF\xBB\xBF[Other]\nBaudRate=1200\n; comment\n\xEF\xBB\xBFmarked=1\n"
        "[CONFIG]\r\n  baudrate =  9600  \r\ncom_port=COM12\r\nEmpty=\r\n"
        "quoted=\"COM3\"\r\npadded=  \" a b \"  \r\nempty=\"\"\r\nlone=\"\r\n"
        "opened=\"COM3\r\nclosed=COM3\"\r\ninner=\"a\"b\"\r\napostrophes='COM3'\r\n");
    struct Row {
        const char *section, *key, *defaultValue;
        size_t size;
        std::string expected;
    };
    const Row rows[] = {
        {"config", "BaudRate", "38400", 255, "9600"},   // names without case, value trimmed
        {"config", "com_port", "COM1", 5, "COM1"},      // cut to the buffer size less one
        {"config", "com_port", "COM1", 4096, "COM12"},
        {"config", "Parity", "E", 255, "E"},            // missing key
        {"absent", "BaudRate", "38400", 255, "38400"},  // missing section
        {"config", "Empty", "x", 255, ""},              // present but empty
        {"other", "baudRate", "0", 255, "1200"},        // the mark before "[Other]" is skipped
        {"other", "marked", "0", 255, "0"},             // but only at the start of the file
        {"config", "quoted", "", 255, "COM3"},          // a pair of quotes around it is removed
        {"config", "quoted", "", 4, "COM"},             // before the value is cut
        {"config", "padded", "", 255, " a b "},         // blanks inside the quotes stay
        {"config", "empty", "x", 255, ""},
        {"config", "lone", "", 255, "\""},              // one quote is no pair
        {"config", "opened", "", 255, "\"COM3"},
        {"config", "closed", "", 255, "COM3\""},
        {"config", "inner", "", 255, "a\"b"},
        {"config", "apostrophes", "", 255, "'COM3'"},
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

    // A file saved with a byte order mark keeps it, and its first section is found.
    dir.writeSettings("\xEF\xBB\xBF[config]\r\ncom_port=COM2\r\n");
    ASSERT_TRUE(writeProfileString("./pondus.ini", "config", "LogWrite", "1"));
    EXPECT_EQ(dir.readFile("pondus.ini"),
              "\xEF\xBB\xBF[config]\r\ncom_port=COM2\r\nLogWrite=1\r\n");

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

// Names in a folder, sorted; a temporary file left behind shows up here.
std::vector<std::string> entries(const std::string &folder) {
    std::vector<std::string> names;
    for (const auto &entry : std::filesystem::directory_iterator(folder)) {
        names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
}

TEST(SettingsFile, WritesTheFileALinkPointsTo) {
    struct Link {
        std::string name, pointsTo;
    };
    struct Row {
        const char *what;
        std::vector<Link> links;  // created in order; '@' stands for the test's folder
        bool targetExists;
    };
    const Row rows[] = {
        {"relative link into another folder", {{"pondus.ini", "real/pondus.ini"}}, true},
        {"absolute link", {{"pondus.ini", "@/real/pondus.ini"}}, true},
        {"link to a link", {{"hop.ini", "real/pondus.ini"}, {"pondus.ini", "hop.ini"}}, true},
        {"link to a file not there yet", {{"pondus.ini", "real/pondus.ini"}}, false},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.what);
        TempDir dir;
        ASSERT_EQ(mkdir("real", 0755), 0);
        if (row.targetExists) {
            std::ofstream("real/pondus.ini") << "[config]\ncom_port=COM2\n";
            chmod("real/pondus.ini", 0644);
        }
        std::vector<Link> links = row.links;
        std::vector<std::string> topLevel = {"real"};
        for (Link &link : links) {
            if (link.pointsTo[0] == '@') link.pointsTo.replace(0, 1, dir.path());
            ASSERT_EQ(symlink(link.pointsTo.c_str(), link.name.c_str()), 0);
            topLevel.push_back(link.name);
        }
        std::sort(topLevel.begin(), topLevel.end());

        ASSERT_TRUE(writeProfileString("./pondus.ini", "config", "CheckSumNum", "0123ABCD"));
        EXPECT_EQ(readProfileString("./pondus.ini", "config", "CheckSumNum", "", 255), "0123ABCD");
        for (const Link &link : links) {
            std::error_code error;
            EXPECT_EQ(std::filesystem::read_symlink(link.name, error).string(), link.pointsTo)
                << link.name << " is still the same link";
        }
        EXPECT_EQ(dir.readFile("real/pondus.ini"),
                  std::string(row.targetExists ? "[config]\ncom_port=COM2\n" : "[config]\n") +
                      "CheckSumNum=0123ABCD\n");
        struct stat target {};
        ASSERT_EQ(stat("real/pondus.ini", &target), 0);
        EXPECT_EQ(target.st_mode & 0777, 0600u);
        EXPECT_EQ(entries(dir.path()), topLevel) << "nothing new beside the link";
        EXPECT_EQ(entries(dir.path() + "/real"), std::vector<std::string>{"pondus.ini"})
            << "no temporary file left beside the target";
    }
}

// The user of a till may be allowed to write pondus.ini but not to create files in its
// folder. A child process runs the write as such a user: as root it becomes "nobody" (uid
// 65534) in a folder nobody owns without write permission; otherwise the folder of the
// user's own is made read-only. Returns the child's exit status: 0 stored, 1 refused,
// 77 when the user could not be changed.
int writeAsUserWithoutFolderRights(const std::string &key, const std::string &value) {
    const pid_t child = fork();
    if (child == 0) {
        const bool root = geteuid() == 0;
        if (root && (setgroups(0, nullptr) != 0 || setgid(65534) != 0 || setuid(65534) != 0)) {
            _exit(77);
        }
        _exit(writeProfileString("./pondus.ini", "config", key, value) ? 0 : 1);
    }
    int status = -1;
    if (child < 0 || waitpid(child, &status, 0) != child || !WIFEXITED(status)) return -1;
    return WEXITSTATUS(status);
}

TEST(SettingsFile, RewritesInPlaceWhereTheFolderTakesNoNewFile) {
    const std::string original = "[config]\ncom_port=COM2\nLogWrite=0123456789\n";
    struct Row {
        const char *what;
        mode_t mode;
        const char *key, *value;
        int status;
        mode_t modeAfter;
        std::string contentAfter;
    };
    const Row rows[] = {
        {"an ordinary key, the file shrinks", 0644, "LogWrite", "1", 0, 0644,
         "[config]\ncom_port=COM2\nLogWrite=1\n"},
        {"the checksum number makes it owner-only", 0644, "CheckSumNum", "0123ABCD", 0, 0600,
         original + "CheckSumNum=0123ABCD\n"},
        {"a file the user may not write", 0444, "LogWrite", "1", 1, 0444, original},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.what);
        TempDir dir;
        dir.writeSettings(original);
        ASSERT_EQ(chmod("pondus.ini", row.mode), 0);
        if (geteuid() == 0) {
            ASSERT_EQ(chown("pondus.ini", 65534, 65534), 0);
            ASSERT_EQ(chown(".", 65534, 65534), 0);
        }
        ASSERT_EQ(chmod(".", 0555), 0);
        struct stat before {};
        ASSERT_EQ(stat("pondus.ini", &before), 0);

        const int status = writeAsUserWithoutFolderRights(row.key, row.value);
        chmod(".", 0755);  // so that the folder can be removed
        if (status == 77) GTEST_SKIP() << "cannot change to user 65534 here";
        EXPECT_EQ(status, row.status) << "0 stored, 1 refused";

        struct stat after {};
        ASSERT_EQ(stat("pondus.ini", &after), 0);
        EXPECT_EQ(after.st_ino, before.st_ino) << "the same file, rewritten";
        EXPECT_EQ(after.st_mode & 0777, row.modeAfter);
        EXPECT_EQ(dir.readFile("pondus.ini"), row.contentAfter);
        EXPECT_EQ(entries(dir.path()), std::vector<std::string>{"pondus.ini"});
    }
}

// A lock that behaves as on NFS, where flock is carried out with record locks: an exclusive
// one is refused on a descriptor open for reading only. It counts the exclusive locks it
// grants, so a test can tell a locked write from an unlocked one.
std::atomic<int> exclusiveLocksGranted{0};

int nfsLikeLock(int fd, int operation) {
    const bool exclusive = (operation & LOCK_EX) != 0;
    if (exclusive && (fcntl(fd, F_GETFL) & O_ACCMODE) == O_RDONLY) {
        errno = EBADF;
        return -1;
    }
    const int result = flock(fd, operation);
    if (result == 0 && exclusive) ++exclusiveLocksGranted;
    return result;
}

int noLock(int, int) {
    errno = ENOLCK;
    return -1;
}

TEST(SettingsFile, WritesOnlyUnderItsLock) {
    const std::string original = "[config]\ncom_port=COM2\n";
    struct Row {
        const char *what;
        SettingsLockFunction lock;
        bool stored;
    };
    const Row rows[] = {
        {"NFS: the exclusive lock needs a descriptor open for writing", nfsLikeLock, true},
        {"a file system that grants no lock", noLock, false},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.what);
        TempDir dir;
        dir.writeSettings(original);
        exclusiveLocksGranted = 0;
        const SettingsLockFunction before = replaceSettingsLockFunction(row.lock);
        const bool written = writeProfileString("./pondus.ini", "config", "CheckSumNum", "0123ABCD");
        const bool entriesWritten = writeProfileEntries(
            "./pondus.ini", "config", {{"SessionNum", "11112222"}, {"LogWrite", std::nullopt}});
        replaceSettingsLockFunction(before);
        EXPECT_EQ(written, row.stored);
        EXPECT_EQ(entriesWritten, row.stored);
        if (row.stored) {
            // Each write holds the file's lock and its temporary file's.
            EXPECT_EQ(exclusiveLocksGranted, 4) << "each write held the lock";
            EXPECT_EQ(dir.readFile("pondus.ini"), original + "CheckSumNum=0123ABCD\nSessionNum=11112222\n");
        } else {
            EXPECT_EQ(dir.readFile("pondus.ini"), original) << "written without the lock";
        }
        EXPECT_EQ(entries(dir.path()), std::vector<std::string>{"pondus.ini"});
    }
}

// Several keys change in one replacement of the file; the values they had come back as
// they stood, and writing them back undoes the write.
TEST(SettingsFile, WritesSeveralKeysAndGivesTheirFormerValues) {
    TempDir dir;
    const std::string original =
        "[config]\ncom_port=COM2\nCheckSumNum = \"AAAA\" \n\n[other]\nSessionNum=x\n";
    dir.writeSettings(original);
    std::vector<ProfileEntry> previous;
    ASSERT_TRUE(writeProfileEntries("./pondus.ini", "Config",
                                    {{"SessionNum", "11112222"}, {"checksumnum", "0123ABCD"},
                                     {"com_port", std::nullopt}},
                                    &previous));
    EXPECT_EQ(dir.readFile("pondus.ini"),
              "[config]\nchecksumnum=0123ABCD\nSessionNum=11112222\n\n[other]\nSessionNum=x\n");
    ASSERT_EQ(previous.size(), 3u);
    EXPECT_EQ(previous[0].key, "SessionNum");
    EXPECT_EQ(previous[0].value, std::nullopt) << "the key of another section is not this one";
    EXPECT_EQ(previous[1].value, "\"AAAA\"") << "as the file holds it";
    EXPECT_EQ(previous[2].value, "COM2");

    ASSERT_TRUE(writeProfileEntries("./pondus.ini", "config", previous));
    EXPECT_EQ(readProfileString("./pondus.ini", "config", "CheckSumNum", "", 64), "AAAA");
    EXPECT_EQ(readProfileString("./pondus.ini", "config", "com_port", "", 64), "COM2");
    EXPECT_EQ(readProfileString("./pondus.ini", "config", "SessionNum", "-", 64), "-");
    EXPECT_EQ(readProfileString("./pondus.ini", "other", "SessionNum", "", 64), "x");

    // A value that would break the file refuses the whole write.
    const std::string unchanged = dir.readFile("pondus.ini");
    EXPECT_FALSE(writeProfileEntries("./pondus.ini", "config",
                                     {{"LogWrite", "1"}, {"CheckSumNum", "1\n[x]"}}));
    EXPECT_EQ(dir.readFile("pondus.ini"), unchanged);
}

// A writer that died between creating its temporary file and renaming it left the file
// beside the target, perhaps with a checksum number the board never got. The next write
// takes such files away, and nothing else.
TEST(SettingsFile, TheNextWriteRemovesTemporaryFilesLeftBehind) {
    TempDir dir;
    dir.writeSettings("[config]\ncom_port=COM2\n");
    const std::vector<std::string> leftovers = {"pondus.ini.tmp.4242.0", "pondus.ini.tmp.1.17"};
    const std::vector<std::string> others = {"other.ini.tmp.5.5", "pondus.ini.bak",
                                             "pondus.ini.tmp.12", "pondus.ini.tmp.12.x",
                                             "pondus.ini.tmp.notes", "pondus.ini.tmp..3"};
    for (const std::string &name : leftovers) {
        std::ofstream(name) << "[config]\nCheckSumNum=DEADBEEF\n";
    }
    for (const std::string &name : others) std::ofstream(name) << "kept\n";
    ASSERT_TRUE(writeProfileString("./pondus.ini", "config", "LogWrite", "1"));
    std::vector<std::string> expected = others;
    expected.push_back("pondus.ini");
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(entries(dir.path()), expected);
    EXPECT_EQ(dir.readFile("pondus.ini"), "[config]\ncom_port=COM2\nLogWrite=1\n");
}

// A temporary file whose writer still holds it locked is that writer's work in progress,
// whatever its name says: it stays (where a file system lets a lock go early, as NFS's record
// locks do, another writer may be in the middle of its replacement).
TEST(SettingsFile, ALiveWritersTemporaryFileStays) {
    TempDir dir;
    dir.writeSettings("[config]\ncom_port=COM2\n");
    const std::string live = "pondus.ini.tmp.4242.3";
    std::ofstream(live) << "[config]\nCheckSumNum=0123ABCD\n";
    const int writer = open(live.c_str(), O_WRONLY | O_CLOEXEC);
    ASSERT_EQ(flock(writer, LOCK_EX), 0);
    std::ofstream("pondus.ini.tmp.4242.2") << "a dead writer's\n";
    ASSERT_TRUE(writeProfileString("./pondus.ini", "config", "LogWrite", "1"));
    EXPECT_EQ(entries(dir.path()), (std::vector<std::string>{"pondus.ini", live}));
    close(writer);
}

// A file whose byte-order mark says UTF-16 but whose text is not is no settings file to read,
// and none to write over; nor does a UTF-16 file take a value that is not UTF-8 text, which
// would not read back (or, a surrogate's bytes, would leave the file unreadable). Either write
// is refused with the reason, and the file stays as it was.
TEST(SettingsFile, AWriteTheFileCouldNotReadBackIsRefused) {
    struct Row {
        std::string file;
        const char *value;
        const char *why;
    };
    const std::string utf16("\xFE\xFF\x00[\x00c\x00]\x00\n", 10);
    const Row rows[] = {
        {utf16.substr(0, 7), "1", "cannot be read: its UTF-16 text is cut short or not well formed"},
        {utf16, "\xFF", "is UTF-16, and a name or value to write is not UTF-8 text"},
        {utf16, "\xED\xA0\x80", "is UTF-16, and a name or value to write is not UTF-8 text"},
    };
    for (const Row &row : rows) {
        TempDir dir;
        {
            std::ofstream file("pondus.ini", std::ios::binary);
            file << row.file;
        }
        std::string why;
        EXPECT_FALSE(writeProfileEntries("./pondus.ini", "c", {{"LogWrite", row.value}}, nullptr, &why));
        EXPECT_NE(why.find(row.why), std::string::npos) << why;
        std::ifstream file("pondus.ini", std::ios::binary);
        const std::string after((std::istreambuf_iterator<char>(file)),
                                std::istreambuf_iterator<char>());
        EXPECT_EQ(after, row.file);
    }
    // UTF-8 text goes into a UTF-16 file and reads back.
    TempDir dir;
    {
        std::ofstream file("pondus.ini", std::ios::binary);
        file << utf16;
    }
    ASSERT_TRUE(writeProfileString("./pondus.ini", "c", "Folder", "\xC5\x81\xC3\xB3" "d\xC5\xBA"));
    EXPECT_EQ(readProfileValue("./pondus.ini", "c", "Folder", 64), "\xC5\x81\xC3\xB3" "d\xC5\xBA");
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
