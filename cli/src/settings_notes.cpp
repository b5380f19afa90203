/*
 * Turns the text of a settings file into one-line notes on what in it the driver will not use as
 * written. One pass over the text gathers an outline: the section names, the entries of [config]
 * with their line numbers, and the places where a com_port stands outside it. settingsNotes then
 * walks that outline entry by entry for unknown keys and stray semicolons, and adds at most one
 * closing note about the port. Key and section names are compared without case, and nothing is
 * kept between calls.
 */
#include "settings_notes.h"

#include <algorithm>
#include <cctype>

#include "arguments.h"
#include "nearest_name.h"

namespace pondus::cli {
namespace {

// The keys of section [config] that the driver reads.
constexpr const char *kKnownKeys[] = {
    "com_port",   "BaudRate",           "DataBits",       "Parity",
    "StopBits",   "LogWrite",           "WeightCheck",    "CheckSumNum",
    "SessionNum", "DefaultCheckSumNum", "OrvelVerifyCode"};

// Blanks around names and values do not count, as for the driver.
std::string_view trimmed(std::string_view text) {
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.front()))) {
        text.remove_prefix(1);
    }
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.back()))) {
        text.remove_suffix(1);
    }
    return text;
}

bool isKnownKey(std::string_view key) {
    return std::any_of(std::begin(kKnownKeys), std::end(kKnownKeys),
                       [key](const char *known) { return sameWithoutCase(key, known); });
}

struct Entry {
    size_t line;  // from 1
    std::string key;
    std::string value;
};

// What the notes need to know of the file: its sections, the entries of [config] and the
// sections outside [config] that hold a com_port.
struct SettingsOutline {
    std::vector<std::string> sections;
    bool hasConfig = false;
    std::vector<Entry> config;
    std::vector<std::string> comPortElsewhere;
};

SettingsOutline outline(std::string_view text) {
    SettingsOutline outline;
    // Left in place, the mark would hide a [config] on the first line, which would then not begin
    // with '['.
    if (text.substr(0, 3) == "\xEF\xBB\xBF") text.remove_prefix(3);  // a Windows editor's mark
    std::string section;
    bool inConfig = false;
    size_t number = 0;
    while (!text.empty()) {
        // A last line without a line feed makes find return npos, so min takes the end of the
        // text. For "a=1", end is 3 and the cut below is min(4, 3) = 3, which empties the text and
        // ends the loop. The '\r' of a Windows line end goes with the trimmed blanks.
        const size_t end = std::min(text.find('\n'), text.size());
        const std::string_view line = trimmed(text.substr(0, end));
        text.remove_prefix(std::min(end + 1, text.size()));
        ++number;
        // Tested before the '=' below, so "[a=b]" is a section and not an entry. Text after the
        // ']' is ignored.
        if (line.size() >= 2 && line.front() == '[' && line.find(']') != std::string_view::npos) {
            section = trimmed(line.substr(1, line.find(']') - 1));
            outline.sections.push_back(section);
            inConfig = sameWithoutCase(section, "config");
            // Stays true once set: a later section ends the collecting but not the fact that
            // [config] was there, and a second [config] adds to the same entries.
            outline.hasConfig = outline.hasConfig || inConfig;
            continue;
        }
        // The first '=' splits the line, so "x=a=b" gives the key x and the value "a=b".
        const size_t equals = line.find('=');
        if (line.empty() || line[0] == ';' || line[0] == '#' || equals == std::string_view::npos) {
            continue;
        }
        const std::string key(trimmed(line.substr(0, equals)));
        if (inConfig) {
            outline.config.push_back({number, key, std::string(trimmed(line.substr(equals + 1)))});
        } else if (sameWithoutCase(key, "com_port")) {
            outline.comPortElsewhere.push_back(section.empty() ? "no section"
                                                               : "[" + section + "]");
        }
    }
    return outline;
}

std::string joined(const std::vector<std::string> &items, const char *separator) {
    std::string text;
    for (const std::string &item : items) text += (text.empty() ? "" : separator) + item;
    return text;
}

}  // namespace

std::string nearestSettingsKey(std::string_view key) {
    return nearestName(key, {std::begin(kKnownKeys), std::end(kKnownKeys)});
}

std::vector<std::string> settingsNotes(const std::string &path,
                                       const std::optional<std::string> &text) {
    // No text means no file. An empty file is a different case: it goes on and ends in the note
    // about the absent section.
    if (!text) return {"no " + path + ": " + kDefaultPortNote};
    const SettingsOutline file = outline(*text);
    std::vector<std::string> notes;
    // Points into file.config, which is const and lives until the return. The first com_port found
    // is kept, and later ones do not replace it.
    const Entry *comPort = nullptr;
    for (const Entry &entry : file.config) {
        const std::string where = path + ":" + std::to_string(entry.line) + ": ";
        if (!isKnownKey(entry.key)) {
            const std::string nearest = nearestSettingsKey(entry.key);
            notes.push_back(
                where + "unknown key '" + entry.key + "' in [config]" +
                (nearest.empty()
                     ? " (the driver reads " +
                           joined({std::begin(kKnownKeys), std::end(kKnownKeys)}, ", ") + ")"
                     : ": did you mean " + nearest + "?"));
            continue;
        }
        // For "com_port=COM3 ; left" the value is "COM3 ; left", blank and all.
        if (entry.value.find(';') != std::string::npos) {
            notes.push_back(where + "the value of " + entry.key +
                            " holds a ';': a comment stands on a line of its own, so the ';' "
                            "and what follows belong to the value");
        }
        if (!comPort && sameWithoutCase(entry.key, "com_port")) comPort = &entry;
    }
    const std::string elsewhere =
        file.comPortElsewhere.empty()
            ? ""
            : " (com_port stands in " + joined(file.comPortElsewhere, ", ") + ")";
    // Must come before the test of comPort, which is null here as well: the reader should learn
    // that the whole section is absent, not just one key.
    if (!file.hasConfig) {
        std::vector<std::string> sections;
        for (const std::string &section : file.sections) sections.push_back("[" + section + "]");
        notes.push_back(path + " has no section [config]" +
                        (sections.empty() ? "" : ", only " + joined(sections, ", ")) + elsewhere +
                        ": " + kDefaultPortNote);
    } else if (!comPort) {
        notes.push_back(path + ": no com_port in [config]" + elsewhere + ": " + kDefaultPortNote);
    } else if (comPort->value.empty() || comPort->value == "\"\"") {
        // A pair of quotes with nothing between them counts as empty too. The default port is not
        // mentioned here, because the key is present and the driver does not fall back to it.
        notes.push_back(path + ":" + std::to_string(comPort->line) +
                        ": com_port is empty, so no port can be opened (COMn or a device path; "
                        "pondus-cli ports lists them)");
    }
    return notes;
}

}  // namespace pondus::cli
