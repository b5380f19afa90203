// The settings store on Windows: a temporary file created with CREATE_NEW beside the target
// and renamed over it with MoveFileExW, LockFileEx on the file itself, and an access list that
// grants the current user alone for a file that holds a secret.
//
// Windows renames a file over another only while nobody has the other open (Wine alike), so
// the lock that orders the writers cannot be one on the file itself, as on POSIX: a writer
// holding it could never put its new file in place. Writers and readers of one machine take
// turns on a named mutex instead, one per file (the name comes from the file's final path, so
// every spelling of the path, links and drive letters included, meets on the same mutex); it
// is released by the system when its holder dies. A writer then takes the exclusive LockFileEx
// lock on the file as well, and readers a shared one: that keeps a reader of another machine
// off a rewrite in place, and a writer that cannot have it (a file system without locks)
// writes nothing. The rename itself is atomic: a reader finds the old file or the new one.
// Writers on two machines sharing one file over the network are not ordered against each
// other; a reader's brief open of the file only delays a rename, which is tried again.
#include "platform/settings_store.h"

#include <windows.h>
// After windows.h, which they need.
#include <aclapi.h>
#include <sddl.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cstdint>
#include <cstdio>
#include <cwchar>
#include <utility>
#include <vector>

#include "settings/temporary_name.h"

namespace pondus {
namespace {

// Paths are UTF-8 here and go to the system through its wide functions only: the ANSI ones
// turn a folder name outside the code page (C:\Users\Łukasz) into question marks.
std::wstring widen(const std::string &text) {
    if (text.empty()) return std::wstring();
    const int length = MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()),
                                           nullptr, 0);
    std::wstring wide(static_cast<size_t>(length), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), wide.data(), length);
    return wide;
}

std::string narrow(const wchar_t *text, size_t size) {
    if (size == 0) return std::string();
    const int length = WideCharToMultiByte(CP_UTF8, 0, text, static_cast<int>(size), nullptr, 0,
                                           nullptr, nullptr);
    std::string utf8(static_cast<size_t>(length), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text, static_cast<int>(size), utf8.data(), length, nullptr,
                        nullptr);
    return utf8;
}

constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

// How long a rename waits, in all, for others to close the target; a reader holds it open
// for well under a millisecond.
constexpr int kRenameAttempts = 100;
constexpr DWORD kRenamePauseMs = 20;

// The system's text for an error, without its line end.
std::string systemMessage(DWORD error) {
    char buffer[512];
    DWORD length = FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                                  nullptr, error, 0, buffer, sizeof buffer, nullptr);
    while (length > 0 && (buffer[length - 1] == '\r' || buffer[length - 1] == '\n' ||
                          buffer[length - 1] == ' ' || buffer[length - 1] == '.')) {
        --length;
    }
    if (length == 0) return "error " + std::to_string(error);
    return std::string(buffer, length);
}

// Records why a step failed; false, so that a failing step reads "return fail(...)".
bool fail(std::string *why, const std::string &what, DWORD error) {
    if (why) *why = what + ": " + systemMessage(error);
    return false;
}

class Handle {
  public:
    explicit Handle(HANDLE handle = INVALID_HANDLE_VALUE) : handle_(handle) {}
    Handle(Handle &&other) noexcept : handle_(std::exchange(other.handle_, INVALID_HANDLE_VALUE)) {}
    Handle &operator=(Handle &&) = delete;
    ~Handle() {
        if (valid()) CloseHandle(handle_);
    }
    bool valid() const { return handle_ != INVALID_HANDLE_VALUE && handle_ != nullptr; }
    HANDLE get() const { return handle_; }
    // Closes now; false, with the last error set, when the close fails.
    bool close() { return CloseHandle(std::exchange(handle_, INVALID_HANDLE_VALUE)) != 0; }

  private:
    HANDLE handle_;
};

// A handle and the lock on the whole file taken through it. The lock is released before the
// handle closes: the system releases the locks of a closed handle only when it gets round to
// it, and meanwhile the next one would wait.
class LockedFile {
  public:
    explicit LockedFile(Handle file) : file_(std::move(file)) {}
    LockedFile(const LockedFile &) = delete;
    LockedFile &operator=(const LockedFile &) = delete;
    ~LockedFile() { close(); }
    bool valid() const { return file_.valid(); }
    HANDLE get() const { return file_.get(); }
    // Waits for the lock (flags: LOCKFILE_EXCLUSIVE_LOCK, or 0 for a shared one); false, with
    // the last error set, when it cannot be had.
    // Waits at most waitMs while another holds it.
    bool lock(DWORD flags, DWORD waitMs) {
        const ULONGLONG until = GetTickCount64() + waitMs;
        for (;;) {
            OVERLAPPED from{};  // offset 0, through the largest offset there is
            locked_ = LockFileEx(file_.get(), flags | LOCKFILE_FAIL_IMMEDIATELY, 0, MAXDWORD,
                                 MAXDWORD, &from) != 0;
            if (locked_ || GetLastError() != ERROR_LOCK_VIOLATION || GetTickCount64() >= until) {
                return locked_;
            }
            Sleep(2);
        }
    }
    void close() {
        if (locked_) {
            OVERLAPPED from{};
            UnlockFileEx(file_.get(), 0, MAXDWORD, MAXDWORD, &from);
            locked_ = false;
        }
        if (file_.valid()) file_.close();
    }

  private:
    Handle file_;
    bool locked_ = false;
};

Handle openFile(const std::string &path, DWORD access, DWORD disposition) {
    return Handle(CreateFileW(widen(path).c_str(), access, kShareAll, nullptr, disposition,
                              FILE_ATTRIBUTE_NORMAL, nullptr));
}

bool readAll(HANDLE file, std::string *text) {
    char buffer[4096];
    for (;;) {
        DWORD n = 0;
        if (!ReadFile(file, buffer, sizeof buffer, &n, nullptr)) return false;
        if (n == 0) return true;
        text->append(buffer, n);
    }
}

bool writeAll(HANDLE file, const std::string &content) {
    size_t done = 0;
    while (done < content.size()) {
        const DWORD chunk = static_cast<DWORD>(std::min<size_t>(content.size() - done, 1 << 20));
        DWORD n = 0;
        if (!WriteFile(file, content.data() + done, chunk, &n, nullptr)) return false;
        if (n == 0) {
            SetLastError(ERROR_WRITE_FAULT);
            return false;
        }
        done += n;
    }
    return true;
}

// The full path of the open file, links resolved; "\\?\" dropped before a drive letter, so
// that the temporary file's name reads as an ordinary path.
bool finalPath(HANDLE file, std::string *path) {
    std::wstring buffer(MAX_PATH, L'\0');
    for (;;) {
        const DWORD length = GetFinalPathNameByHandleW(
            file, buffer.data(), static_cast<DWORD>(buffer.size()), FILE_NAME_NORMALIZED);
        if (length == 0) return false;
        if (length < buffer.size()) {
            buffer.resize(length);
            break;
        }
        buffer.assign(length, L'\0');
    }
    if (buffer.size() >= 6 && buffer.compare(0, 4, L"\\\\?\\") == 0 && buffer[5] == L':') {
        buffer.erase(0, 4);
    }
    *path = narrow(buffer.data(), buffer.size());
    return true;
}

// The full path of a path, for a redirector that cannot name an open file.
bool fullPath(const std::string &path, std::string *full) {
    wchar_t buffer[32768];
    const DWORD length = GetFullPathNameW(widen(path).c_str(), 32768, buffer, nullptr);
    if (length == 0 || length >= 32768) return false;
    *full = narrow(buffer, length);
    return true;
}

// The file's own path, links resolved: a writer replaces the file a link points to, so the
// link stays a link, and every spelling of the path finds the same turn. The file is opened
// only for this moment (created when a writer finds none), for an open file cannot be renamed
// over. False, with the last error set, when the file cannot be opened; a writer opens it for
// writing, so that a file it may not write is found out before anything is done.
bool resolve(const std::string &path, bool writer, std::string *target) {
    const Handle file = writer ? openFile(path, GENERIC_READ | GENERIC_WRITE, OPEN_ALWAYS)
                               : openFile(path, FILE_READ_ATTRIBUTES, OPEN_EXISTING);
    if (!file.valid()) return false;
    if (finalPath(file.get(), target)) return true;
    // A redirector that cannot name the file: its full path stands for it.
    return fullPath(path, target);
}

// The turn of one settings file on this machine: a named mutex, held from construction until
// destruction by the thread that constructed it. It lives in the global namespace, where the
// programs of every session and user meet, and in the session's where that one is refused.
class SettingsTurn {
  public:
    // Waits at most waitMs for the turn.
    SettingsTurn(const std::string &target, DWORD waitMs) {
        // The name holds no '\': a hash of the path, compared without case as Windows does.
        uint64_t hash = 1469598103934665603ull;  // FNV-1a
        for (const char c : target) {
            hash ^= static_cast<unsigned char>(std::tolower(static_cast<unsigned char>(c)));
            hash *= 1099511628211ull;
        }
        char suffix[32];
        std::snprintf(suffix, sizeof suffix, "pondus-settings-%016llx",
                      static_cast<unsigned long long>(hash));
        // Any signed-in user may wait for it and release it: the users of one till share the
        // file.
        PSECURITY_DESCRIPTOR descriptor = nullptr;
        SECURITY_ATTRIBUTES attributes{sizeof attributes, nullptr, FALSE};
        if (ConvertStringSecurityDescriptorToSecurityDescriptorA(
                "D:(A;;0x00100001;;;AU)(A;;GA;;;SY)(A;;GA;;;BA)", SDDL_REVISION_1, &descriptor,
                nullptr)) {
            attributes.lpSecurityDescriptor = descriptor;
        }
        constexpr DWORD kAccess = SYNCHRONIZE | MUTEX_MODIFY_STATE;
        for (const char *space : {"Global\\", "Local\\"}) {
            mutex_ = CreateMutexExA(&attributes, (std::string(space) + suffix).c_str(), 0, kAccess);
            if (mutex_ || GetLastError() != ERROR_ACCESS_DENIED) break;
        }
        error_ = GetLastError();
        if (descriptor) LocalFree(descriptor);
        if (!mutex_) return;
        // Abandoned: its holder died, and a rename is atomic, so the file is whole.
        const DWORD waited = WaitForSingleObject(mutex_, waitMs);
        held_ = waited == WAIT_OBJECT_0 || waited == WAIT_ABANDONED;
        if (!held_) error_ = waited == WAIT_TIMEOUT ? ERROR_LOCK_VIOLATION : GetLastError();
    }
    SettingsTurn(const SettingsTurn &) = delete;
    SettingsTurn &operator=(const SettingsTurn &) = delete;
    ~SettingsTurn() {
        if (held_) ReleaseMutex(mutex_);
        if (mutex_) CloseHandle(mutex_);
    }
    bool held() const { return held_; }
    DWORD error() const { return error_; }

  private:
    HANDLE mutex_ = nullptr;
    bool held_ = false;
    DWORD error_ = ERROR_SUCCESS;
};

// The folder part of a path and its file name.
std::pair<std::string, std::string> splitPath(const std::string &path) {
    const size_t slash = path.find_last_of("\\/");
    if (slash == std::string::npos) return {"", path};
    return {path.substr(0, slash + 1), path.substr(slash + 1)};
}

// Takes away the temporary files a writer left beside the target when it died before its
// rename: they may hold a checksum number that never reached the board. Only a writer whose
// turn it is creates such a file, and it renames or deletes it before its turn ends, so during
// a turn every one there is a leftover. Nothing else is touched, and a folder that cannot be
// listed or a file that cannot be deleted leaves the write to go on.
void removeLeftoverTemporaries(const std::string &target) {
    const auto [folder, base] = splitPath(target);
    WIN32_FIND_DATAW found{};
    const HANDLE search = FindFirstFileW(widen(target + ".tmp.*").c_str(), &found);
    if (search == INVALID_HANDLE_VALUE) return;
    do {
        const std::string name = narrow(found.cFileName, wcslen(found.cFileName));
        // A live writer's file is open without sharing, so it cannot be deleted.
        if (!(found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) && isTemporaryName(name, base)) {
            DeleteFileW(widen(folder + name).c_str());
        }
    } while (FindNextFileW(search, &found));
    FindClose(search);
}

// An access list that grants the user this process runs as all access to a file, and nobody
// else anything: the Windows form of mode 0600.
class OwnerOnlyAccess {
  public:
    OwnerOnlyAccess() = default;
    OwnerOnlyAccess(const OwnerOnlyAccess &) = delete;
    OwnerOnlyAccess &operator=(const OwnerOnlyAccess &) = delete;
    // False, with the last error set, when the process's user could not be found.
    bool build() {
        HANDLE token = nullptr;
        if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token)) return false;
        const Handle owned(token);
        DWORD size = 0;
        GetTokenInformation(token, TokenUser, nullptr, 0, &size);
        user_.assign(size, 0);
        if (!GetTokenInformation(token, TokenUser, user_.data(), size, &size)) return false;
        const PSID sid = reinterpret_cast<TOKEN_USER *>(user_.data())->User.Sid;
        DWORD aclSize = sizeof(ACL) + sizeof(ACCESS_ALLOWED_ACE) + GetLengthSid(sid);
        aclSize = static_cast<DWORD>((aclSize + sizeof(DWORD) - 1) & ~(sizeof(DWORD) - 1));
        acl_.assign(aclSize, 0);
        return InitializeAcl(list(), aclSize, ACL_REVISION) &&
               AddAccessAllowedAce(list(), ACL_REVISION, FILE_ALL_ACCESS, sid) &&
               InitializeSecurityDescriptor(&descriptor_, SECURITY_DESCRIPTOR_REVISION) &&
               SetSecurityDescriptorDacl(&descriptor_, TRUE, list(), FALSE) &&
               // Protected: the folder's inheritable entries are not added to it.
               SetSecurityDescriptorControl(&descriptor_, SE_DACL_PROTECTED, SE_DACL_PROTECTED);
    }
    PACL list() { return reinterpret_cast<PACL>(acl_.data()); }
    SECURITY_ATTRIBUTES *attributes() {
        attributes_ = {sizeof attributes_, &descriptor_, FALSE};
        return &attributes_;
    }
    // Puts the list on an open file (the handle needs WRITE_DAC); the system's error code.
    DWORD apply(HANDLE file) {
        return SetSecurityInfo(file, SE_FILE_OBJECT,
                               DACL_SECURITY_INFORMATION | PROTECTED_DACL_SECURITY_INFORMATION,
                               nullptr, nullptr, list(), nullptr);
    }

  private:
    // The system's structures live in these buffers, which operator new aligns for any type.
    std::vector<unsigned char> user_;
    std::vector<unsigned char> acl_;
    SECURITY_DESCRIPTOR descriptor_{};
    SECURITY_ATTRIBUTES attributes_{};
};

// Gives the file at to the access list of the file at from, inherited entries inherited again
// and a protected list kept protected, as a file keeps its permissions. The system's error
// code; a file system without access lists (FAT) has none to keep.
DWORD copyAccess(HANDLE from, HANDLE to) {
    PACL list = nullptr;
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    DWORD error = GetSecurityInfo(from, SE_FILE_OBJECT, DACL_SECURITY_INFORMATION, nullptr, nullptr,
                                  &list, nullptr, &descriptor);
    if (error == ERROR_NOT_SUPPORTED) return ERROR_SUCCESS;
    if (error != ERROR_SUCCESS) return error;
    SECURITY_DESCRIPTOR_CONTROL control = 0;
    DWORD revision = 0;
    if (!GetSecurityDescriptorControl(descriptor, &control, &revision)) {
        error = GetLastError();
    } else {
        const SECURITY_INFORMATION protection = (control & SE_DACL_PROTECTED)
                                                    ? PROTECTED_DACL_SECURITY_INFORMATION
                                                    : UNPROTECTED_DACL_SECURITY_INFORMATION;
        error = SetSecurityInfo(to, SE_FILE_OBJECT, DACL_SECURITY_INFORMATION | protection, nullptr,
                                nullptr, list, nullptr);
    }
    LocalFree(descriptor);
    return error;
}

// A new file beside the target, created owner-only, so its text is never readable by others
// while it is being written. Invalid, with the last error set, when the folder takes no new
// file.
Handle createTemporary(const std::string &target, OwnerOnlyAccess &access, std::string *temporary) {
    static std::atomic<unsigned> counter{0};
    *temporary = temporaryName(target, GetCurrentProcessId(), counter++);
    return Handle(CreateFileW(widen(*temporary).c_str(), GENERIC_WRITE | WRITE_DAC, 0,
                              access.attributes(), CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr));
}

// Renames the temporary file over the target, waiting while someone (a reader of another
// machine, a writer finding the file's name, a virus scanner) has the target open. The system's
// error code.
DWORD moveIntoPlace(const std::string &temporary, const std::string &target) {
    for (int attempt = 1;; ++attempt) {
        if (MoveFileExW(widen(temporary).c_str(), widen(target).c_str(),
                        MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
            return ERROR_SUCCESS;
        }
        const DWORD error = GetLastError();
        const bool held = error == ERROR_ACCESS_DENIED || error == ERROR_SHARING_VIOLATION;
        if (!held || attempt == kRenameAttempts) return error;
        Sleep(kRenamePauseMs);
    }
}

// The normal path: the text goes to a temporary file that is renamed over the target, so a
// crash leaves the old file or the new one, never a mix. The file stays owner-only until its
// text is complete; only then does it take the target's permissions, unless it holds a secret.
// The target's handle is closed before the rename, which it would block.
bool replaceFile(LockedFile &file, Handle out, const std::string &temporary,
                 const std::string &target, const SettingsReplacement &replacement,
                 std::string *why) {
    DWORD error = ERROR_SUCCESS;
    if (!writeAll(out.get(), replacement.text) || !FlushFileBuffers(out.get())) {
        error = GetLastError();
    } else if (!replacement.ownerOnly) {
        error = copyAccess(file.get(), out.get());
    }
    if (!out.close() && error == ERROR_SUCCESS) error = GetLastError();
    file.close();
    const std::string &failed = error == ERROR_SUCCESS ? target : temporary;
    if (error == ERROR_SUCCESS) error = moveIntoPlace(temporary, target);
    if (error == ERROR_SUCCESS) return true;
    DeleteFileW(widen(temporary).c_str());
    return fail(why, failed, error);
}

// Makes the file owner-only through a handle of its own: the locked handle was not opened with
// WRITE_DAC, which a user who may write the file need not have.
bool makeOwnerOnly(const std::string &target, OwnerOnlyAccess &access, std::string *why) {
    const Handle file = openFile(target, WRITE_DAC, OPEN_EXISTING);
    if (!file.valid()) return fail(why, target, GetLastError());
    const DWORD error = access.apply(file.get());
    return error == ERROR_SUCCESS || fail(why, target, error);
}

// The fallback where the folder takes no new file but the file itself may be written (a till
// user with rights on pondus.ini only), through the handle that holds the lock. A crash in the
// middle can leave the file cut short, which is still better than never storing the value;
// readers wait for the turn or the lock, so none sees it half written.
bool rewriteInPlace(HANDLE file, const std::string &target, const SettingsReplacement &replacement,
                    OwnerOnlyAccess &access, std::string *why) {
    // The checksum number is not written into a file that others can read.
    if (replacement.ownerOnly && !makeOwnerOnly(target, access, why)) return false;
    LARGE_INTEGER start{};
    const bool ok = SetFilePointerEx(file, start, nullptr, FILE_BEGIN) &&
                    writeAll(file, replacement.text) && SetEndOfFile(file) &&
                    FlushFileBuffers(file);
    return ok || fail(why, target, GetLastError());
}

// file: the locked target, open for reading and writing.
bool storeFile(LockedFile &file, const std::string &target, const SettingsReplacement &replacement,
               std::string *why) {
    OwnerOnlyAccess access;
    if (!access.build()) return fail(why, "the user's access list", GetLastError());
    removeLeftoverTemporaries(target);
    std::string temporary;
    Handle out = createTemporary(target, access, &temporary);
    if (out.valid()) return replaceFile(file, std::move(out), temporary, target, replacement, why);
    const DWORD error = GetLastError();
    if (error != ERROR_ACCESS_DENIED && error != ERROR_WRITE_PROTECT) {
        return fail(why, temporary, error);
    }
    return rewriteInPlace(file.get(), target, replacement, access, why);
}

}  // namespace

SettingsRead readSettingsFile(const std::string &path, std::string *text, std::string *why) {
    text->clear();
    const auto reason = [why](std::string fault) {
        if (why) *why = std::move(fault);
        return SettingsRead::failed;
    };
    const DWORD attributes = GetFileAttributesW(widen(path).c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) {
        const DWORD error = GetLastError();
        if (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND) {
            return SettingsRead::missing;
        }
        return reason(systemMessage(error));
    }
    if (attributes & FILE_ATTRIBUTE_DIRECTORY) return reason("it is a folder");
    std::string target;
    if (!resolve(path, false, &target)) return reason(systemMessage(GetLastError()));
    // Without the turn the file is still read: the rename keeps it whole.
    const SettingsTurn turn(target, kSettingsReadWaitMs);
    LockedFile file(openFile(target, GENERIC_READ, OPEN_EXISTING));
    if (!file.valid()) {
        const DWORD error = GetLastError();
        if (error == ERROR_SHARING_VIOLATION) return reason("another program holds it open");
        return reason(systemMessage(error));
    }
    if (GetFileType(file.get()) != FILE_TYPE_DISK) return reason("it is a device, not a file");
    if (!file.lock(0, kSettingsReadWaitMs) && GetLastError() == ERROR_LOCK_VIOLATION) {
        return reason("another program holds it locked");
    }
    if (!readAll(file.get(), text)) {
        text->clear();
        return reason(systemMessage(GetLastError()));
    }
    return SettingsRead::found;
}

std::string readSettingsText(const std::string &path) {
    std::string text;
    if (readSettingsFile(path, &text, nullptr) != SettingsRead::found) text.clear();
    return text;
}

bool editSettingsFile(const std::string &path, const SettingsEditor &edit, std::string *why) {
    std::string target;
    if (!resolve(path, true, &target)) return fail(why, path, GetLastError());
    const SettingsTurn turn(target, kSettingsWriteWaitMs);
    if (!turn.held()) return fail(why, "turn of " + target, turn.error());
    LockedFile file(openFile(target, GENERIC_READ | GENERIC_WRITE, OPEN_ALWAYS));
    if (!file.valid()) return fail(why, target, GetLastError());
    if (!file.lock(LOCKFILE_EXCLUSIVE_LOCK, kSettingsWriteWaitMs)) {
        return fail(why, "lock of " + target, GetLastError());
    }
    std::string text;
    if (!readAll(file.get(), &text)) return fail(why, target, GetLastError());
    SettingsReplacement replacement = edit(text, FileAccess{});
    if (!replacement.refusal.empty()) {
        if (why) *why = "the settings file " + target + " " + replacement.refusal;
        return false;
    }
    return storeFile(file, target, std::move(replacement), why);
}

}  // namespace pondus
