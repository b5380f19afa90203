#include "settings/settings_file.h"

#include <filesystem>
#include <utility>

#include "platform/settings_store.h"

namespace pondus {
namespace {

// The key whose value is a secret: a file that holds it is for its owner only.
constexpr const char *kSecretKey = "CheckSumNum";

// The path as the operator finds it: whole, from the root, in UTF-8.
std::string fullPath(const std::string &path) {
    const std::filesystem::path given(std::u8string(path.begin(), path.end()));
    std::error_code error;
    const std::filesystem::path full = std::filesystem::absolute(given, error);
    if (error) return path;
    const std::u8string text = full.lexically_normal().u8string();
    return std::string(text.begin(), text.end());
}

std::optional<std::string> valueIn(const std::string &text, const std::string &section,
                                   const std::string &key, size_t bufferSize) {
    std::optional<std::string> value = ini::value(text, section, key);
    if (value && value->size() + 1 > bufferSize) value->resize(bufferSize ? bufferSize - 1 : 0);
    return value;
}

}  // namespace

bool loadSettingsText(const std::string &path, std::string *text, std::string *why) {
    std::string fault;
    const SettingsRead read = readSettingsFile(path, text, &fault);
    if (read == SettingsRead::found) fault = ini::encodingFault(*text);
    if (read != SettingsRead::failed && fault.empty()) return true;
    text->clear();
    if (why) *why = "the settings file " + fullPath(path) + " cannot be read: " + fault;
    return false;
}

std::optional<std::string> readProfileValue(const std::string &path, const std::string &section,
                                            const std::string &key, size_t bufferSize) {
    return valueIn(readSettingsText(path), section, key, bufferSize);
}

std::string profileString(const std::string &text, const std::string &section,
                          const std::string &key, const std::string &defaultValue,
                          size_t bufferSize) {
    if (bufferSize == 0) return "";
    std::string result = valueIn(text, section, key, bufferSize).value_or(defaultValue);
    if (result.size() > bufferSize - 1) result.resize(bufferSize - 1);
    return result;
}

std::string readProfileString(const std::string &path, const std::string &section,
                              const std::string &key, const std::string &defaultValue,
                              size_t bufferSize) {
    return profileString(readSettingsText(path), section, key, defaultValue, bufferSize);
}

bool writeProfileString(const std::string &path, const std::string &section, const std::string &key,
                        const std::string &value) {
    return writeProfileEntries(path, section, {{key, value}});
}

namespace {

// Refuses entries that would break the file's structure, then edits under the store's lock;
// restore, when known, is the access the file gets back.
bool editEntries(const std::string &path, const std::string &section,
                 const std::vector<ProfileEntry> &entries, const FileAccess &restore,
                 ProfileUndo *undo, std::string *why) {
    for (const ProfileEntry &entry : entries) {
        std::string fault = ini::entryFault(section, entry.key, entry.value.value_or(""));
        if (!fault.empty()) {
            if (why) *why = std::move(fault);
            return false;
        }
    }
    // The edit runs on the text read under the store's lock.
    ProfileUndo before;
    const bool stored = editSettingsFile(
        path,
        [&](const std::string &current, const FileAccess &access) {
            SettingsReplacement replacement;
            if (const std::string fault = ini::encodingFault(current); !fault.empty()) {
                replacement.refusal = "cannot be read: " + fault;
                return replacement;
            }
            std::vector<std::string_view> written{section};
            for (const ProfileEntry &entry : entries) {
                written.push_back(entry.key);
                if (entry.value) written.push_back(*entry.value);
            }
            for (const std::string_view text : written) {
                if (const std::string fault = ini::encodingFaultOfEntry(current, text);
                    !fault.empty()) {
                    replacement.refusal = fault;
                    return replacement;
                }
            }
            replacement.text = ini::withEntries(current, section, entries, &before.entries);
            replacement.ownerOnly = ini::holdsKey(replacement.text, kSecretKey);
            replacement.restore = restore;
            before.access = access;
            return replacement;
        },
        why);
    if (stored && undo) *undo = std::move(before);
    return stored;
}

}  // namespace

bool writeProfileEntries(const std::string &path, const std::string &section,
                         const std::vector<ProfileEntry> &entries,
                         std::vector<ProfileEntry> *previous, std::string *why) {
    ProfileUndo undo;
    const bool stored = editEntries(path, section, entries, FileAccess{}, &undo, why);
    if (stored && previous) *previous = std::move(undo.entries);
    return stored;
}

bool writeProfileEntriesUndoably(const std::string &path, const std::string &section,
                                 const std::vector<ProfileEntry> &entries, ProfileUndo *undo) {
    return editEntries(path, section, entries, FileAccess{}, undo, nullptr);
}

bool undoProfileEntries(const std::string &path, const std::string &section,
                        const ProfileUndo &undo) {
    return editEntries(path, section, undo.entries, undo.access, nullptr, nullptr);
}

}  // namespace pondus
