/*
 * Converts between Qt's strings and the standard strings of the settings library, which does the
 * parsing, locking and writing. value and withValues work on a text in memory, load and store on
 * the file itself.
 */
#include "ini_profile.h"

#include <QFile>
#include <string>
#include <string_view>
#include <vector>

#include "platform/settings_store.h"
#include "settings/ini_text.h"
#include "settings/settings_file.h"

namespace demojol::ini {

namespace {

// The view borrows the bytes of text, so it must not outlive that array or be kept across a change
// to it.
std::string_view view(const QByteArray &text) {
    return std::string_view(text.constData(), size_t(text.size()));
}

std::vector<pondus::ProfileEntry> entries(const Values &values) {
    std::vector<pondus::ProfileEntry> result;
    for (const auto &[key, value] : values)
        result.push_back({key.toStdString(), value.toStdString()});
    return result;
}

}  // namespace

std::optional<QString> value(const QByteArray &text, const QString &section, const QString &key) {
    const auto found = pondus::ini::value(view(text), section.toStdString(), key.toStdString());
    // A missing key stays distinct from an empty value, which comes back as an empty string.
    if (!found) return std::nullopt;
    return QString::fromStdString(*found);
}

QByteArray withValues(const QByteArray &text, const QString &section, const Values &values) {
    return QByteArray::fromStdString(
        pondus::ini::withEntries(view(text), section.toStdString(), entries(values)));
}

QByteArray load(const QString &path) {
    return QByteArray::fromStdString(
        pondus::readSettingsText(QFile::encodeName(path).toStdString()));
}

// The reason is written only on failure, and why may be null when the caller does not want it.
bool store(const QString &path, const QString &section, const Values &values, QString *why) {
    std::string reason;
    if (pondus::writeProfileEntries(QFile::encodeName(path).toStdString(), section.toStdString(),
                                    entries(values), nullptr, &reason)) {
        return true;
    }
    // The reason names the path as the system spells it and carries the system's message.
    if (why) *why = QString::fromLocal8Bit(reason);
    return false;
}

}  // namespace demojol::ini
