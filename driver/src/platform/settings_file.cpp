#include "platform/settings_file.h"
#include "protocol/frame_text.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cerrno>
#include <filesystem>
#include <mutex>
#include <string_view>
#include <utility>
#include <vector>

namespace pondus {
namespace {

// Windows editors start a UTF-8 file with this mark; it is no part of the first line.
constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

// One writer at a time within the process. The file lock below serialises threads as well
// where flock is a true flock, but on NFS it is emulated with record locks that belong to
// the whole process, so two threads would both hold it.
std::mutex writeMutex;

std::atomic<SettingsLockFunction> lockFunction{::flock};

std::string trim(const std::string &text) {
    size_t begin = 0;
    size_t end = text.size();
    while (begin < end && std::isspace(static_cast<unsigned char>(text[begin]))) ++begin;
    while (end > begin && std::isspace(static_cast<unsigned char>(text[end - 1]))) --end;
    return text.substr(begin, end - begin);
}

bool sameName(const std::string &a, const std::string &b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        if (std::tolower(static_cast<unsigned char>(a[i])) !=
            std::tolower(static_cast<unsigned char>(b[i])))
            return false;
    }
    return true;
}

// Hand-edited files quote values, as in com_port="COM3"; the Windows profile functions
// drop a pair of double quotes around the whole value, and so does the driver.
std::string unquote(const std::string &value) {
    if (value.size() >= 2 && value.front() == '"' && value.back() == '"') {
        return value.substr(1, value.size() - 2);
    }
    return value;
}

// Owns a descriptor; closing it also releases a lock taken through it.
class Descriptor {
public:
    explicit Descriptor(int fd = -1) : fd_(fd) {}
    Descriptor(Descriptor &&other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
    Descriptor &operator=(Descriptor &&) = delete;
    ~Descriptor() {
        if (fd_ >= 0) close(fd_);
    }
    int get() const { return fd_; }

private:
    int fd_;
};

// False, with errno set, when the lock cannot be had.
bool lockFile(int fd, int operation) {
    const SettingsLockFunction lock = lockFunction.load();
    for (;;) {
        if (lock(fd, operation) == 0) return true;
        if (errno != EINTR) return false;
    }
}

bool readAll(int fd, std::string *text) {
    char buffer[4096];
    for (;;) {
        const ssize_t n = read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return false;
        if (n == 0) return true;
        text->append(buffer, static_cast<size_t>(n));
    }
}

bool writeAll(int fd, const std::string &content) {
    size_t done = 0;
    while (done < content.size()) {
        const ssize_t n = write(fd, content.data() + done, content.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        done += static_cast<size_t>(n);
    }
    return true;
}

// The file's text, empty when it cannot be read. The shared lock keeps a reader out while
// a writer rewrites the file in place, so no reader sees half of it; where no lock can be
// had the file is still read, since a reader changes nothing.
std::string readSettingsText(const std::string &path) {
    const Descriptor file(open(path.c_str(), O_RDONLY | O_CLOEXEC));
    std::string text;
    if (file.get() < 0) return text;
    (void)lockFile(file.get(), LOCK_SH);
    if (!readAll(file.get(), &text)) text.clear();
    return text;
}

// The lines of a file, and how to write them back the way they came.
struct Profile {
    std::vector<std::string> lines;
    bool crlf = false;
    bool byteOrderMark = false;
};

Profile parseProfile(std::string_view text) {
    Profile profile;
    if (text.starts_with(kByteOrderMark)) {
        text.remove_prefix(kByteOrderMark.size());
        profile.byteOrderMark = true;
    }
    for (size_t start = 0; start < text.size();) {
        size_t end = text.find('\n', start);
        if (end == std::string_view::npos) end = text.size();
        std::string line(text.substr(start, end - start));
        if (!line.empty() && line.back() == '\r') {
            line.pop_back();
            profile.crlf = true;
        }
        profile.lines.push_back(std::move(line));
        start = end + 1;
    }
    return profile;
}

std::string formatProfile(const Profile &profile) {
    std::string text(profile.byteOrderMark ? kByteOrderMark : "");
    const char *newline = profile.crlf ? "\r\n" : "\n";
    for (const std::string &line : profile.lines) text += line + newline;
    return text;
}

// "[name]" gives name; anything else gives false.
bool sectionName(const std::string &line, std::string *name) {
    const std::string text = trim(line);
    if (text.size() < 2 || text.front() != '[') return false;
    const size_t close = text.find(']');
    if (close == std::string::npos) return false;
    *name = trim(text.substr(1, close - 1));
    return true;
}

// "key = value" gives key and value; comments and other lines give false.
bool keyValue(const std::string &line, std::string *key, std::string *value) {
    const std::string text = trim(line);
    if (text.empty() || text[0] == ';' || text[0] == '#') return false;
    const size_t equals = text.find('=');
    if (equals == std::string::npos) return false;
    *key = trim(text.substr(0, equals));
    if (value) *value = trim(text.substr(equals + 1));
    return true;
}

bool holdsSecret(const std::vector<std::string> &lines) {
    std::string key;
    for (const std::string &line : lines) {
        if (keyValue(line, &key, nullptr) && sameName(key, "CheckSumNum")) return true;
    }
    return false;
}

// Whether a write of these names and value would break the file's structure.
bool breaksStructure(const std::string &section, const std::string &key,
                     const std::string &value) {
    // A line break would end the line and let the rest read as other keys or sections.
    for (const std::string *text : {&section, &key, &value}) {
        if (text->find_first_of("\r\n") != std::string::npos) return true;
    }
    // A key that opens like a section header or a comment would not read back as a key.
    const std::string name = trim(key);
    return trim(section).find(']') != std::string::npos || name.find('=') != std::string::npos ||
           name.empty() || name[0] == '[' || name[0] == ';' || name[0] == '#';
}

// Where a key stands in a section: its line (the first of its section that names it, the one
// a reader takes), else where a new key goes, after the last non-blank line of the section.
struct KeyPlace {
    bool sectionFound = false;
    std::optional<size_t> keyLine;
    size_t insertAt = 0;
};

KeyPlace findKey(const std::vector<std::string> &lines, const std::string &section,
                 const std::string &key) {
    KeyPlace place;
    place.insertAt = lines.size();
    bool inSection = false;
    for (size_t i = 0; i < lines.size(); ++i) {
        const std::string &line = lines[i];
        std::string name;
        if (sectionName(line, &name)) {
            if (inSection) break;  // the section ended without the key
            inSection = sameName(name, section);
            if (inSection) {
                place.sectionFound = true;
                place.insertAt = i + 1;
            }
        } else if (inSection) {
            if (keyValue(line, &name, nullptr) && sameName(name, key)) {
                place.keyLine = i;
                return place;
            }
            if (!trim(line).empty()) place.insertAt = i + 1;
        }
    }
    return place;
}

// The value of the key as the file holds it (trimmed, quotes kept); none when it is missing.
std::optional<std::string> rawValue(const std::vector<std::string> &lines,
                                    const std::string &section, const std::string &key) {
    const KeyPlace place = findKey(lines, section, key);
    if (!place.keyLine) return std::nullopt;
    std::string name;
    std::string value;
    keyValue(lines[*place.keyLine], &name, &value);
    return value;
}

// Replaces the value of the key, or adds the key at the end of its section, or adds the
// section at the end of the file. Without a value, takes the key's line out.
void setEntry(std::vector<std::string> *lines, const std::string &section, const std::string &key,
              const std::optional<std::string> &value) {
    const KeyPlace place = findKey(*lines, section, key);
    if (!value) {
        if (place.keyLine) lines->erase(lines->begin() + static_cast<long>(*place.keyLine));
        return;
    }
    const std::string entry = key + "=" + *value;
    if (place.keyLine) {
        (*lines)[*place.keyLine] = entry;
    } else if (place.sectionFound) {
        lines->insert(lines->begin() + static_cast<long>(place.insertAt), entry);
    } else {
        if (!lines->empty() && !trim(lines->back()).empty()) lines->push_back("");
        lines->push_back("[" + section + "]");
        lines->push_back(entry);
    }
}

bool sameFile(int fd, const std::string &path) {
    struct stat opened {};
    struct stat named {};
    return fstat(fd, &opened) == 0 && stat(path.c_str(), &named) == 0 &&
           opened.st_dev == named.st_dev && opened.st_ino == named.st_ino;
}

// Opens the settings file (creating it empty when missing) and takes its exclusive lock.
// Writers lock the file itself rather than a lock file beside it, so that a folder where
// nothing can be created still gets a locked write. The descriptor is open for writing too:
// on NFS, flock is carried out with record locks, and an exclusive one is refused (EBADF) on
// a descriptor open for reading only. A lock that cannot be had gives no descriptor: an
// unlocked writer could undo another's keys. A lock on a file that a rename then replaces
// protects nothing: once the lock is held, the file must still be the one at the path, or
// another writer has renamed its new file there meanwhile and the lock is taken again on
// that one. *target is the file's own path with symbolic links resolved, so that the writer
// replaces the file a link points to and the link stays a link.
Descriptor lockForWriting(const std::string &path, std::string *target) {
    for (;;) {
        Descriptor file(open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666));
        if (file.get() < 0) return file;
        if (!lockFile(file.get(), LOCK_EX)) return Descriptor();
        std::error_code error;
        *target = std::filesystem::canonical(path, error).string();
        if (error) return Descriptor();
        if (sameFile(file.get(), *target)) return file;
    }
}

constexpr std::string_view kTemporaryInfix = ".tmp.";

// Whether a name is one createTemporary gives for the target named `base`:
// base ".tmp." process "." serial, both decimal.
bool temporaryName(std::string_view name, std::string_view base) {
    if (!name.starts_with(base)) return false;
    name.remove_prefix(base.size());
    if (!name.starts_with(kTemporaryInfix)) return false;
    name.remove_prefix(kTemporaryInfix.size());
    const size_t dot = name.find('.');
    if (dot == std::string_view::npos) return false;
    const auto decimal = [](std::string_view digits) {
        return !digits.empty() && std::all_of(digits.begin(), digits.end(), [](char c) {
            return c >= '0' && c <= '9';
        });
    };
    return decimal(name.substr(0, dot)) && decimal(name.substr(dot + 1));
}

// Takes away the temporary files a writer left beside the target when it died before its
// rename: they may hold a checksum number that never reached the board. Only a writer that
// holds the lock creates such a file, and it renames or removes it before it lets go, so
// while the lock is held every one there is a leftover. Nothing else is touched, and a folder
// that cannot be listed or a file that cannot be removed leaves the write to go on.
void removeLeftoverTemporaries(const std::string &target) {
    const std::filesystem::path path(target);
    const std::string base = path.filename().string();
    std::error_code error;
    std::filesystem::directory_iterator entry(path.parent_path(), error);
    for (; !error && entry != std::filesystem::directory_iterator(); entry.increment(error)) {
        const std::filesystem::path &found = entry->path();
        if (temporaryName(found.filename().string(), base)) unlink(found.c_str());
    }
}

// A new file beside the target, created owner-only, so its text is never readable by others
// while it is being written. -1 with errno set when the folder takes no new file.
int createTemporary(const std::string &target, std::string *temporary) {
    static std::atomic<unsigned> counter{0};
    *temporary = target + std::string(kTemporaryInfix) + std::to_string(getpid()) + "." +
                 std::to_string(counter++);
    return open(temporary->c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
}

// The normal path: the text goes to a temporary file that is renamed over the target, so
// a crash leaves the old file or the new one, never a mix. The file keeps its owner-only
// permissions until its text is complete; only then does it take the target's.
bool replaceFile(int fd, const std::string &temporary, const std::string &target,
                 const std::string &content, mode_t mode) {
    bool ok = writeAll(fd, content) && fchmod(fd, mode) == 0 && fsync(fd) == 0;
    ok = close(fd) == 0 && ok;
    if (ok && rename(temporary.c_str(), target.c_str()) == 0) return true;
    unlink(temporary.c_str());
    return false;
}

// The fallback where the folder takes no new file but the file itself may be written (a
// till user with rights on pondus.ini only), through the descriptor that holds the lock: on
// NFS, closing any other descriptor of the file would let the lock go. A crash in the middle
// can leave the file cut short, which is still better than never storing the value; readers
// wait on the lock, so none sees it half written.
bool rewriteInPlace(int fd, mode_t oldMode, const std::string &content, mode_t mode) {
    // The checksum number is not written into a file that others can read.
    if (oldMode != mode && fchmod(fd, mode) != 0) return false;
    return lseek(fd, 0, SEEK_SET) == 0 && writeAll(fd, content) &&
           ftruncate(fd, static_cast<off_t>(content.size())) == 0 && fsync(fd) == 0;
}

// fd: the locked target, open for reading and writing.
bool storeFile(int fd, mode_t oldMode, const std::string &target, const std::string &content,
               mode_t mode) {
    removeLeftoverTemporaries(target);
    std::string temporary;
    const int out = createTemporary(target, &temporary);
    if (out >= 0) return replaceFile(out, temporary, target, content, mode);
    const bool folderClosed = errno == EACCES || errno == EPERM || errno == EROFS;
    return folderClosed && rewriteInPlace(fd, oldMode, content, mode);
}

}  // namespace

std::optional<std::string> readProfileValue(const std::string &path, const std::string &section,
                                            const std::string &requestedKey, size_t bufferSize) {
    // Names in the file are read trimmed, so the requested ones are compared trimmed too.
    const std::string wantedSection = trim(section);
    const std::string key = trim(requestedKey);
    bool inSection = false;
    for (const std::string &line : parseProfile(readSettingsText(path)).lines) {
        std::string name;
        std::string value;
        if (sectionName(line, &name)) {
            inSection = sameName(name, wantedSection);
        } else if (inSection && keyValue(line, &name, &value) && sameName(name, key)) {
            if (bufferSize == 0) return std::string();
            value = unquote(value);
            if (value.size() > bufferSize - 1) value.resize(bufferSize - 1);
            return value;
        }
    }
    return std::nullopt;
}

std::string readProfileString(const std::string &path, const std::string &section,
                              const std::string &key, const std::string &defaultValue,
                              size_t bufferSize) {
    if (bufferSize == 0) return "";
    std::string result =
        readProfileValue(path, section, key, bufferSize).value_or(defaultValue);
    if (result.size() > bufferSize - 1) result.resize(bufferSize - 1);
    return result;
}

bool writeProfileString(const std::string &path, const std::string &section,
                        const std::string &key, const std::string &value) {
    return writeProfileEntries(path, section, {{key, value}});
}

bool writeProfileEntries(const std::string &path, const std::string &section,
                         const std::vector<ProfileEntry> &entries,
                         std::vector<ProfileEntry> *previous) {
    for (const ProfileEntry &entry : entries) {
        if (breaksStructure(section, entry.key, entry.value.value_or(""))) return false;
    }
    // The read, the change and the store run under the lock, so that writers in other
    // threads and processes never work from an outdated copy and undo each other's keys.
    std::lock_guard<std::mutex> guard(writeMutex);
    std::string target;
    const Descriptor file = lockForWriting(path, &target);
    std::string text;
    struct stat old {};
    if (file.get() < 0 || fstat(file.get(), &old) != 0 || !readAll(file.get(), &text)) {
        return false;
    }
    Profile profile = parseProfile(text);
    std::vector<ProfileEntry> before;
    for (const ProfileEntry &entry : entries) {
        const std::string key = trim(entry.key);
        before.push_back({entry.key, rawValue(profile.lines, trim(section), key)});
        setEntry(&profile.lines, trim(section), key, entry.value);
    }
    const mode_t oldMode = old.st_mode & 07777;
    const mode_t mode = holdsSecret(profile.lines) ? 0600 : oldMode;
    if (!storeFile(file.get(), oldMode, target, formatProfile(profile), mode)) return false;
    if (previous) *previous = std::move(before);
    return true;
}

SettingsLockFunction replaceSettingsLockFunction(SettingsLockFunction lock) {
    return lockFunction.exchange(lock ? lock : ::flock);
}

int leadingDecimal(const std::string &text) { return leadingDecimal(text.c_str(), text.size()); }

}  // namespace pondus
