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
#include <mutex>
#include <system_error>
#include <utility>

#include "platform/posix/settings_lock.h"
#include "settings/temporary_name.h"

namespace pondus {
namespace {

// One writer at a time within the process. The file lock below serialises threads as well
// where flock is a true flock, but on NFS it is emulated with record locks that belong to
// the whole process, so two threads would both hold it.
std::mutex writeMutex;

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
    Descriptor &operator=(Descriptor &&) = delete;
    ~Descriptor() {
        if (fd_ >= 0) ::close(fd_);
    }
    int get() const { return fd_; }
    // Closes now; false, with errno set, when the close reports an error (a write that
    // failed late, on NFS).
    bool close() { return ::close(std::exchange(fd_, -1)) == 0; }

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
        Descriptor file(open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666));
        if (file.get() < 0) {
            fail(why, path, errno);
            return file;
        }
        if (!lockFile(file.get(), LOCK_EX)) {
            fail(why, "lock of " + path, errno);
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
        if (isTemporaryName(found.filename().string(), base)) unlink(found.c_str());
    }
}

// A new file beside the target, created owner-only, so its text is never readable by others
// while it is being written. -1 with errno set when the folder takes no new file.
int createTemporary(const std::string &target, std::string *temporary) {
    static std::atomic<unsigned> counter{0};
    *temporary = temporaryName(target, static_cast<unsigned long>(getpid()), counter++);
    return open(temporary->c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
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
    ok = out.close() && ok;
    if (ok && rename(temporary.c_str(), target.c_str()) == 0) return true;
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

std::string readSettingsText(const std::string &path) {
    const Descriptor file(open(path.c_str(), O_RDONLY | O_CLOEXEC));
    std::string text;
    if (file.get() < 0) return text;
    (void)lockFile(file.get(), LOCK_SH);
    if (!readAll(file.get(), &text)) text.clear();
    return text;
}

bool editSettingsFile(const std::string &path, const SettingsEditor &edit, std::string *why) {
    std::lock_guard<std::mutex> guard(writeMutex);
    std::string target;
    const Descriptor file = lockForWriting(path, &target, why);
    if (file.get() < 0) return false;
    struct stat old {};
    std::string text;
    if (fstat(file.get(), &old) != 0 || !readAll(file.get(), &text))
        return fail(why, target, errno);
    const FileAccess access{true, old.st_mode & 07777u, static_cast<long long>(old.st_uid),
                            static_cast<long long>(old.st_gid)};
    return storeFile(file.get(), access, target, edit(text, access), why);
}

SettingsLockFunction replaceSettingsLockFunction(SettingsLockFunction lock) {
    return lockFunction.exchange(lock ? lock : ::flock);
}

}  // namespace pondus
