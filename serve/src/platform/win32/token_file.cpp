/*
 * Reads the token file and refuses it when its access list lets another account read or change it.
 * readTokenFile opens the file once; through that one handle it checks the file's kind, has
 * othersWithAccess walk the access list and only then reads the content, so that what was checked
 * is what is read. An access list that cannot be fetched, or a process user that cannot be found,
 * leads to a refusal as well. The refusals for a missing file and for other accounts carry the
 * command from fixCommand.
 */
#include "platform/token_file.h"

#include <windows.h>
// After windows.h:
#include <aclapi.h>
#include <sddl.h>

#include <memory>
#include <vector>

#include "windows_error.h"

namespace pondus::serve {
namespace {

// What lets an account read the token or give itself the right to: reading and writing the
// data, the generic rights, and changing the access list or the owner.
constexpr ACCESS_MASK kReadOrChange = FILE_READ_DATA | FILE_WRITE_DATA | FILE_APPEND_DATA |
                                      GENERIC_READ | GENERIC_WRITE | GENERIC_ALL | WRITE_DAC |
                                      WRITE_OWNER;

// /inheritance:r drops the entries inherited from the folder, and /grant:r replaces the user's
// earlier explicit grants. cmd expands %USERNAME% but PowerShell does not, so tokenFileRecipe
// names cmd for this step.
std::string fixCommand(const std::string &path) {
    return "icacls \"" + path + "\" /inheritance:r /grant:r \"%USERNAME%:F\"";
}

// The account a security identifier names ("BUILTIN\Users"), else its text ("S-1-5-...").
std::string accountName(PSID sid) {
    char name[256];
    char domain[256];
    DWORD nameSize = sizeof name;
    DWORD domainSize = sizeof domain;
    SID_NAME_USE use;
    if (LookupAccountSidA(nullptr, sid, name, &nameSize, domain, &domainSize, &use)) {
        // Some accounts have no domain: Everyone is shown alone, without a backslash.
        return domainSize > 0 && domain[0] ? std::string(domain) + "\\" + name : name;
    }
    // A deleted account has no name to look up; the identifier's text still tells the reader which
    // entry is meant.
    char *text = nullptr;
    if (ConvertSidToStringSidA(sid, &text)) {
        std::string result = text;
        LocalFree(text);
        return result;
    }
    return "an unknown account";
}

// Empty on failure. othersWithAccess skips an empty identifier, so that account's entries are then
// reported as another's rather than let through.
std::vector<unsigned char> wellKnownSid(WELL_KNOWN_SID_TYPE type) {
    std::vector<unsigned char> sid(SECURITY_MAX_SID_SIZE);
    DWORD size = static_cast<DWORD>(sid.size());
    if (!CreateWellKnownSid(type, nullptr, sid.data(), &size)) sid.clear();
    return sid;
}

// The user this process runs as.
std::vector<unsigned char> processUser() {
    HANDLE token = nullptr;
    if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token)) return {};
    DWORD size = 0;
    // This call only asks for the size and is expected to fail. If size stays 0, the second call
    // is skipped and the result is empty.
    GetTokenInformation(token, TokenUser, nullptr, 0, &size);
    std::vector<unsigned char> buffer(size);
    std::vector<unsigned char> sid;
    if (size > 0 && GetTokenInformation(token, TokenUser, buffer.data(), size, &size)) {
        const PSID user = reinterpret_cast<TOKEN_USER *>(buffer.data())->User.Sid;
        const auto *bytes = static_cast<const unsigned char *>(user);
        // User.Sid points into buffer, which goes when the function returns, so the bytes are
        // copied out.
        sid.assign(bytes, bytes + GetLengthSid(user));
    }
    CloseHandle(token);
    return sid;
}

// Who besides the service's user may read the file or change who may: empty when nobody.
// SYSTEM and the Administrators may read any file whatever its access list says, so they
// do not count.
std::string othersWithAccess(HANDLE file, std::string *problem) {
    PACL dacl = nullptr;
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    const DWORD status = GetSecurityInfo(file, SE_FILE_OBJECT, DACL_SECURITY_INFORMATION, nullptr,
                                         nullptr, &dacl, nullptr, &descriptor);
    if (status != ERROR_SUCCESS) {
        *problem = windowsErrorText(status);
        return {};
    }
    // dacl points into descriptor, so the descriptor is freed only on return, after the walk.
    const std::unique_ptr<void, decltype(&LocalFree)> release(descriptor, &LocalFree);
    // No list at all grants everyone full access. An empty list is the opposite: it grants
    // nothing, the loop below finds no entry and the result is empty.
    if (!dacl) return "everyone (the file has no access list)";
    std::vector<unsigned char> user = processUser();
    // Without this stop, the service's own entry would be reported as somebody else's.
    if (user.empty()) {
        *problem = "the service's own account is not known";
        return {};
    }
    const std::vector<unsigned char> trusted[] = {user, wellKnownSid(WinLocalSystemSid),
                                                  wellKnownSid(WinBuiltinAdministratorsSid)};
    std::string others;
    for (DWORD i = 0; i < dacl->AceCount; ++i) {
        void *ace = nullptr;
        if (!GetAce(dacl, i, &ace)) continue;
        const auto *header = static_cast<const ACE_HEADER *>(ace);
        // An entry only for the files created inside does not apply to this one; denying
        // entries only take rights away.
        if (header->AceFlags & INHERIT_ONLY_ACE) continue;
        // Both types keep the mask and the identifier at the same place, so one cast serves for
        // both. A callback entry counts as if its condition held.
        if (header->AceType != ACCESS_ALLOWED_ACE_TYPE &&
            header->AceType != ACCESS_ALLOWED_CALLBACK_ACE_TYPE) {
            continue;
        }
        auto *allowed = static_cast<ACCESS_ALLOWED_ACE *>(ace);
        // One shared bit is enough: read and execute, 0x1200A9, has FILE_READ_DATA (0x1) in common
        // and counts, while the right to read attributes alone, 0x80, does not.
        if (!(allowed->Mask & kReadOrChange)) continue;
        const PSID sid = &allowed->SidStart;
        bool known = false;
        for (const std::vector<unsigned char> &account : trusted) {
            known = known || (!account.empty() &&
                              EqualSid(sid, const_cast<unsigned char *>(account.data())));
        }
        if (known) continue;
        if (!others.empty()) others += ", ";
        others += accountName(sid);
    }
    return others;
}

}  // namespace

std::string tokenFileRecipe(const std::string &path) {
    // 32 random bytes become 44 Base64 characters; -NoNewline keeps a line end out of the file.
    // The file comes first because icacls needs an existing one.
    return "create it in PowerShell with: $b = New-Object byte[] 32; "
           "[Security.Cryptography.RandomNumberGenerator]::Create().GetBytes($b); "
           "[Convert]::ToBase64String($b) | Set-Content -NoNewline \"" +
           path + "\"; and then in cmd: " + fixCommand(path);
}

// The open shares the file for reading only: nobody can open it for writing during the check and
// the read, and a file already open for writing is refused. Look at refusal before text, which may
// hold a part read before an error.
TokenFileContents readTokenFile(const std::string &path, size_t limit) {
    TokenFileContents contents;
    // A named pipe without a free instance fails at once here; it does not wait for one.
    const HANDLE file = CreateFileA(path.c_str(), GENERIC_READ | READ_CONTROL, FILE_SHARE_READ,
                                    nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        // Taken at once, before another call can replace it.
        const DWORD error = GetLastError();
        if (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND) {
            contents.refusal = "token file " + path + " does not exist: " + tokenFileRecipe(path);
        } else {
            contents.refusal = "cannot read token file " + path + ": " + windowsErrorText(error) +
                               " (it must be readable by the service's user)";
        }
        return contents;
    }
    BY_HANDLE_FILE_INFORMATION information{};
    // problem has to be tested before others: when the access list could not be judged, others is
    // empty too and would pass for nobody.
    std::string problem;
    std::string others;
    if (GetFileType(file) != FILE_TYPE_DISK || !GetFileInformationByHandle(file, &information) ||
        (information.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) {
        contents.refusal = "token file " + path + " is not a regular file";
    } else if (others = othersWithAccess(file, &problem); !problem.empty()) {
        contents.refusal = "cannot read the access list of token file " + path + ": " + problem;
    } else if (!others.empty()) {
        contents.refusal = "token file " + path + " may be read or changed by " + others +
                           ": only the service's user may; fix with: " + fixCommand(path);
    } else {
        std::string &text = contents.text;
        char buffer[4096];
        DWORD got = 0;
        BOOL read = TRUE;
        while (text.size() <= limit &&
               (read = ReadFile(file, buffer, sizeof buffer, &got, nullptr)) && got > 0) {
            text.append(buffer, got);
        }
        // The end of the file is a successful read of 0 bytes, so read is false only after a real
        // error.
        if (!read) {
            contents.refusal =
                "cannot read token file " + path + ": " + windowsErrorText(GetLastError());
        }
    }
    CloseHandle(file);
    return contents;
}

}  // namespace pondus::serve
