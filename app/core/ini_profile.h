// The driver's settings file as the program edits it, in Qt's types: thin calls into the
// settings library the driver itself uses (driver/src/settings), so that the two never
// disagree on the file. Section and key names compare without case and values are trimmed and
// lose a pair of double quotes. A write replaces the keys in place, adds missing ones at the end
// of their section, and keeps every other line, the line ends and a byte order mark, so the
// driver's own keys (CheckSumNum, DefaultCheckSumNum, ...) and the technician's comments
// survive.
#pragma once

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>
#include <optional>

namespace demojol::ini {

using Values = QList<QPair<QString, QString>>;

// The value of key in section, nothing when the section or key is missing.
std::optional<QString> value(const QByteArray &text, const QString &section, const QString &key);

// The text with the values set.
QByteArray withValues(const QByteArray &text, const QString &section, const Values &values);

// The text of the file at path, read under the lock the driver's readers take; empty when the
// file is missing.
QByteArray load(const QString &path);

// Sets the values in the file at path as the driver's writers do: under the file's lock, in one
// atomic replacement of the file, which keeps its permissions (owner-only once it holds a
// checksum number). A symbolic link stays a link. False, with the reason, when the file cannot
// be written or a name or value would break the file's lines.
bool store(const QString &path, const QString &section, const Values &values, QString *why);

}  // namespace demojol::ini
