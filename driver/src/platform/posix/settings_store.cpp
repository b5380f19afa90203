// The settings store on POSIX: flock(2) on the file itself, a temporary file created with
// O_EXCL beside the target and renamed over it, owner-only mode 0600 for a secret.
#include "platform/settings_store.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <filesystem>
#include <chrono>
#include <mutex>
#include <shared_mutex>
#include <thread>
#include <system_error>
#include <utility>

#include "platform/posix/settings_lock.h"
#include "settings/temporary_name.h"

namespace pondus {
namespace {

// The process's readers and writers of the file. The file lock below serialises threads as
// well where flock is a true flock, but on NFS it is emulated with record locks that belong to
// the whole process: two threads would both hold it, and any close of a descriptor of the
// file in the process (a reader's) lets it go, so another machine's or process's writer would
// work from an outdated copy. A writer therefore holds this exclusively for its whole turn,
// and a reader shares it from its open to its close: no descriptor of the file is closed in
// this process while a writer holds the lock.
std::shared_timed_mutex fileMutex;

std::atomic<SettingsLockFunction> lockFunction{::flock};

// Records why a step failed; false, so that a failing step reads "return fail(...)".
bool fail(std::string *why, const std::string &what, int error) {
    if (why) *why = what + ": " + std::generic_category().message(error);
    return false;
}

// Owns a descriptor; closing it also releases a lock taken through it.
class Descriptor {
  public:
    explicit Descriptor(int fd = -1) : fd_(fd) {}
    Descriptor(Descriptor &&other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
    Descriptor &operator=(Descriptor &&other) noexcept {
        std::swap(fd_, other.fd_);
        return *this;
    }
    ~Descriptor() {
        if (fd_ >= 0) ::close(fd_);
    }
    int get() const { return fd_; }
    int release() { return std::exchange(fd_, -1); }
    // Closes now; false, with errno set, when the close reports an error (a write that
    // failed late, on NFS).
    bool close() { return ::close(std::exchange(fd_, -1)) == 0; }

  private:
    int fd_;
};

// Takes the lock (LOCK_SH or LOCK_EX), waiting at most waitMs while others hold it; false,
// with errno set (EWOULDBLOCK when the wait ran out), when it cannot be had.
bool lockFile(int fd, int operation, int waitMs) {
    const SettingsLockFunction lock = lockFunction.load();
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(waitMs);
    for (;;) {
        if (lock(fd, operation | LOCK_NB) == 0) return true;
        if (errno == EINTR) continue;
        if (errno != EWOULDBLOCK || std::chrono::steady_clock::now() >= until) return false;
        // Another program's hold has no end to wait on: a short pause, then again.
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
}

// A file that can be read as a settings file; the reason it cannot otherwise.
std::string notAFile(const struct stat &info) {
    if (S_ISDIR(info.st_mode)) return "it is a folder";
    if (S_ISFIFO(info.st_mode)) return "it is a FIFO, not a file";
    if (!S_ISREG(info.st_mode)) return "it is a device or a socket, not a file";
    return "";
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
        if (n == 0) errno = EIO;
        if (n <= 0) return false;
        done += static_cast<size_t>(n);
    }
    return true;
}

bool sameFile(int fd, const std::string &path) {
    struct stat opened {};
    struct stat named {};
    return fstat(fd, &opened) == 0 && stat(path.c_str(), &named) == 0 &&
           opened.st_dev == named.st_dev && opened.st_ino == named.st_ino;
}

// Opens the settings file (creating it empty when missing) and takes its exclusive lock. The
// descriptor is open for writing too: on NFS, flock is carried out with record locks, and an
// exclusive one is refused (EBADF) on a descriptor open for reading only. A lock on a file
// that a rename then replaces protects nothing: once the lock is held, the file must still be
// the one at the path, or another writer has renamed its new file there meanwhile and the lock
// is taken again on that one. *target is the file's own path with symbolic links resolved, so
// that the writer replaces the file a link points to and the link stays a link.
Descriptor lockForWriting(const std::string &path, std::string *target, std::string *why) {
    for (;;) {
        // Not blocking: a FIFO at the path is refused, never waited on.
        Descriptor file(open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NONBLOCK | O_NOCTTY, 0666));
        if (file.get() < 0) {
            fail(why, path, errno);
            return file;
        }
        struct stat info {};
        if (fstat(file.get(), &info) != 0) {
            fail(why, path, errno);
            return Descriptor();
        }
        if (const std::string fault = notAFile(info); !fault.empty()) {
            if (why) *why = path + ": " + fault;
            return Descriptor();
        }
        if (!lockFile(file.get(), LOCK_EX, kSettingsWriteWaitMs)) {
            if (errno == EWOULDBLOCK) {
                if (why) *why = "lock of " + path + ": another program holds it";
            } else {
                fail(why, "lock of " + path, errno);
            }
            return Descriptor();
        }
        std::error_code error;
        *target = std::filesystem::canonical(path, error).string();
        if (error) {
            fail(why, path, error.value());
            return Descriptor();
        }
        if (sameFile(file.get(), *target)) return file;
    }
}

// Whether the writer of a temporary file has died: a live one holds the file locked from
// its creation until its rename. A file this process may not open is left alone.
bool abandoned(const std::string &temporary) {
    const Descriptor file(open(temporary.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOFOLLOW));
    return file.get() >= 0 && lockFunction.load()(file.get(), LOCK_SH | LOCK_NB) == 0;
}

// Takes away the temporary files a writer left beside the target when it died before its
// rename: they may hold a checksum number that never reached the board. Only a writer that
// holds the lock creates such a file, and it renames or removes it before it lets go, so
// while the lock is held every one there is a leftover; where a lock is not what it should be
// (NFS, and another host), a writer's own lock of its file still tells a live one. Nothing else
// is touched, and a folder that cannot be listed or a file that cannot be removed leaves the
// write to go on.
void removeLeftoverTemporaries(const std::string &target) {
    const std::filesystem::path path(target);
    const std::string base = path.filename().string();
    std::error_code error;
    std::filesystem::directory_iterator entry(path.parent_path(), error);
    for (; !error && entry != std::filesystem::directory_iterator(); entry.increment(error)) {
        const std::filesystem::path &found = entry->path();
        if (isTemporaryName(found.filename().string(), base) && abandoned(found.string())) {
            unlink(found.c_str());
        }
    }
}

// A new file beside the target, created owner-only, so its text is never readable by others
// while it is being written, and locked until its rename, so that no other writer takes it for
// a leftover. -1 with errno set when the folder takes no new file.
int createTemporary(const std::string &target, std::string *temporary) {
    static std::atomic<unsigned> counter{0};
    for (int attempt = 1;; ++attempt) {
        *temporary = temporaryName(target, static_cast<unsigned long>(getpid()), counter++);
        Descriptor file(open(temporary->c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600));
        if (file.get() < 0) return -1;
        // Between its creation and the lock another writer may have taken it away. Where no
        // lock can be had at all, the writer's own lock of the target has kept others out.
        const bool locked = lockFile(file.get(), LOCK_EX, 0);
        if ((locked || errno != EWOULDBLOCK) && sameFile(file.get(), *temporary)) {
            return file.release();
        }
        if (attempt == 3) {
            errno = EBUSY;
            return -1;
        }
    }
}

// The owner and group the file is to have: a root technician's write leaves the file the till
// user's. Only root may give a file away; anyone else's new file stays the writer's.
void giveTo(int fd, const FileAccess &access) {
    if (access.owner >= 0 && fchown(fd, static_cast<uid_t>(access.owner),
                                    static_cast<gid_t>(access.group)) != 0) {
        (void)fchown(fd, static_cast<uid_t>(-1), static_cast<gid_t>(access.group));
    }
}

// The normal path: the text goes to a temporary file that is renamed over the target, so
// a crash leaves the old file or the new one, never a mix. The file keeps its owner-only
// permissions until its text is complete; only then does it take the target's.
bool replaceFile(Descriptor out, const std::string &temporary, const std::string &target,
                 const std::string &content, const FileAccess &access, std::string *why) {
    bool ok = writeAll(out.get(), content);
    if (ok) giveTo(out.get(), access);
    ok = ok && fchmod(out.get(), static_cast<mode_t>(access.mode)) == 0 && fsync(out.get()) == 0;
    // Renamed while still open and locked: until then it is a live writer's file.
    if (ok && rename(temporary.c_str(), target.c_str()) == 0) return out.close() || fail(why, target, errno);
    fail(why, ok ? target : temporary, errno);
    unlink(temporary.c_str());
    return false;
}

// The fallback where the folder takes no new file but the file itself may be written (a
// till user with rights on pondus.ini only), through the descriptor that holds the lock: on
// NFS, closing any other descriptor of the file would let the lock go. A crash in the middle
// can leave the file cut short, which is still better than never storing the value; readers
// wait on the lock, so none sees it half written.
bool rewriteInPlace(int fd, const FileAccess &old, const std::string &target,
                    const std::string &content, const FileAccess &access, std::string *why) {
    if (access.owner != old.owner || access.group != old.group) giveTo(fd, access);
    // The checksum number is not written into a file that others can read.
    const bool ok = (old.mode == access.mode || fchmod(fd, static_cast<mode_t>(access.mode)) == 0) &&
                    lseek(fd, 0, SEEK_SET) == 0 && writeAll(fd, content) &&
                    ftruncate(fd, static_cast<off_t>(content.size())) == 0 && fsync(fd) == 0;
    return ok || fail(why, target, errno);
}

// fd: the locked target, open for reading and writing; old: its access.
bool storeFile(int fd, const FileAccess &old, const std::string &target,
               const SettingsReplacement &replacement, std::string *why) {
    FileAccess access = replacement.restore.known ? replacement.restore : old;
    if (!replacement.restore.known && replacement.ownerOnly) access.mode = 0600;
    removeLeftoverTemporaries(target);
    std::string temporary;
    Descriptor out(createTemporary(target, &temporary));
    if (out.get() >= 0) {
        return replaceFile(std::move(out), temporary, target, replacement.text, access, why);
    }
    const int error = errno;
    if (error != EACCES && error != EPERM && error != EROFS) return fail(why, temporary, error);
    return rewriteInPlace(fd, old, target, replacement.text, access, why);
}

}  // namespace

SettingsRead readSettingsFile(const std::string &path, std::string *text, std::string *why) {
    text->clear();
    const auto reason = [why](std::string fault) {
        if (why) *why = std::move(fault);
        return SettingsRead::failed;
    };
    std::shared_lock<std::shared_timed_mutex> turn(fileMutex, std::defer_lock);
    if (!turn.try_lock_for(std::chrono::milliseconds(kSettingsReadWaitMs))) {
        return reason("a write of it in this program does not end");
    }
    // Not blocking: a FIFO at the path opens at once, and is refused below.
    const Descriptor file(open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY));
    if (file.get() < 0) {
        const int error = errno;
        struct stat link {};
        if (error == ENOENT && lstat(path.c_str(), &link) != 0) return SettingsRead::missing;
        if (error == ENOENT) return reason("it is a symbolic link to a file that does not exist");
        return reason(std::generic_category().message(error));
    }
    struct stat info {};
    if (fstat(file.get(), &info) != 0) return reason(std::generic_category().message(errno));
    if (std::string fault = notAFile(info); !fault.empty()) return reason(std::move(fault));
    if (!lockFile(file.get(), LOCK_SH, kSettingsReadWaitMs) && errno == EWOULDBLOCK) {
        return reason("another program holds it locked");
    }
    // Without locks (ENOLCK and the like) the file is read all the same: a rename keeps it whole.
    if (!readAll(file.get(), text)) {
        text->clear();
        return reason(std::generic_category().message(errno));
    }
    return SettingsRead::found;
}

std::string readSettingsText(const std::string &path) {
    std::string text;
    if (readSettingsFile(path, &text, nullptr) != SettingsRead::found) text.clear();
    return text;
}

bool editSettingsFile(const std::string &path, const SettingsEditor &edit, std::string *why) {
    std::unique_lock<std::shared_timed_mutex> turn(fileMutex, std::defer_lock);
    if (!turn.try_lock_for(std::chrono::milliseconds(kSettingsWriteWaitMs))) {
        return fail(why, "turn of " + path, EWOULDBLOCK);
    }
    std::string target;
    const Descriptor file = lockForWriting(path, &target, why);
    if (file.get() < 0) return false;
    struct stat old {};
    std::string text;
    if (fstat(file.get(), &old) != 0 || !readAll(file.get(), &text))
        return fail(why, target, errno);
    const FileAccess access{true, old.st_mode & 07777u, static_cast<long long>(old.st_uid),
                            static_cast<long long>(old.st_gid)};
    SettingsReplacement replacement = edit(text, access);
    if (!replacement.refusal.empty()) {
        if (why) *why = "the settings file " + target + " " + replacement.refusal;
        return false;
    }
    return storeFile(file.get(), access, target, std::move(replacement), why);
}

SettingsLockFunction replaceSettingsLockFunction(SettingsLockFunction lock) {
    return lockFunction.exchange(lock ? lock : ::flock);
}

}  // namespace pondus
