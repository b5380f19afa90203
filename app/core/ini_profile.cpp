#include "ini_profile.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QFileInfo>
#include <QList>
#include <cerrno>
#include <cstring>

namespace demojol::ini {

namespace {

const QByteArray kByteOrderMark("\xEF\xBB\xBF");

struct Lines {
    QList<QByteArray> lines;
    bool crlf = false;
    bool byteOrderMark = false;
};

Lines split(QByteArray text) {
    Lines result;
    if (text.startsWith(kByteOrderMark)) {
        text.remove(0, kByteOrderMark.size());
        result.byteOrderMark = true;
    }
    if (text.endsWith('\n')) text.chop(1);
    if (text.isEmpty()) return result;
    for (QByteArray line : text.split('\n')) {
        if (line.endsWith('\r')) {
            line.chop(1);
            result.crlf = true;
        }
        result.lines.append(line);
    }
    return result;
}

QByteArray join(const Lines &lines) {
    QByteArray text = lines.byteOrderMark ? kByteOrderMark : QByteArray();
    for (const QByteArray &line : lines.lines) text += line + (lines.crlf ? "\r\n" : "\n");
    return text;
}

std::optional<QString> sectionName(const QByteArray &line) {
    const QByteArray text = line.trimmed();
    const qsizetype close = text.indexOf(']');
    if (!text.startsWith('[') || close < 0) return std::nullopt;
    return QString::fromUtf8(text.mid(1, close - 1).trimmed());
}

// The key and value of a "key = value" line; nothing for comments and other lines.
std::optional<QPair<QString, QByteArray>> entry(const QByteArray &line) {
    const QByteArray text = line.trimmed();
    if (text.isEmpty() || text.startsWith(';') || text.startsWith('#')) return std::nullopt;
    const qsizetype equals = text.indexOf('=');
    if (equals < 0) return std::nullopt;
    return QPair<QString, QByteArray>(QString::fromUtf8(text.left(equals).trimmed()),
                                      text.mid(equals + 1).trimmed());
}

bool same(const QString &a, const QString &b) {
    return a.compare(b, Qt::CaseInsensitive) == 0;
}

void set(QList<QByteArray> &lines, const QString &section, const QString &key,
         const QString &value) {
    const QByteArray line = key.toUtf8() + '=' + value.toUtf8();
    bool inSection = false;
    qsizetype insertAt = -1;
    for (qsizetype i = 0; i < lines.size(); ++i) {
        if (const auto name = sectionName(lines[i])) {
            if (inSection) break;
            inSection = same(*name, section);
            if (inSection) insertAt = i + 1;
        } else if (inSection) {
            const auto found = entry(lines[i]);
            if (found && same(found->first, key)) {
                lines[i] = line;
                return;
            }
            if (!lines[i].trimmed().isEmpty()) insertAt = i + 1;
        }
    }
    if (insertAt >= 0) {
        lines.insert(insertAt, line);
        return;
    }
    if (!lines.isEmpty() && !lines.last().trimmed().isEmpty()) lines.append(QByteArray());
    lines.append('[' + section.toUtf8() + ']');
    lines.append(line);
}

QString systemError(const char *what) {
    return QStringLiteral("%1: %2").arg(QLatin1String(what),
                                        QString::fromLocal8Bit(strerror(errno)));
}

bool readAll(int fd, QByteArray *text) {
    char buffer[4096];
    for (;;) {
        const ssize_t n = read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return false;
        if (n == 0) return true;
        text->append(buffer, n);
    }
}

bool writeAll(int fd, const QByteArray &text) {
    qsizetype done = 0;
    while (done < text.size()) {
        const ssize_t n = write(fd, text.constData() + done, size_t(text.size() - done));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        done += n;
    }
    return true;
}

}  // namespace

std::optional<QString> value(const QByteArray &text, const QString &section, const QString &key) {
    bool inSection = false;
    for (const QByteArray &line : split(text).lines) {
        if (const auto name = sectionName(line)) {
            inSection = same(*name, section);
        } else if (const auto found = inSection ? entry(line) : std::nullopt;
                   found && same(found->first, key)) {
            QByteArray value = found->second;
            if (value.size() >= 2 && value.startsWith('"') && value.endsWith('"')) {
                value = value.mid(1, value.size() - 2);
            }
            return QString::fromUtf8(value);
        }
    }
    return std::nullopt;
}

QByteArray withValues(const QByteArray &text, const QString &section, const Values &values) {
    Lines lines = split(text);
    for (const auto &[key, value] : values) set(lines.lines, section, key, value);
    return join(lines);
}

bool store(const QString &path, const QString &section, const Values &values, QString *why) {
    for (const auto &[key, value] : values) {
        if (value.contains(QLatin1Char('\n')) || value.contains(QLatin1Char('\r'))) {
            *why = QStringLiteral("%1 holds a line break").arg(key);
            return false;
        }
    }
    const QByteArray name = QFile::encodeName(path);
    // The driver's writers lock the file itself; the lock is only worth something on the
    // file that is still at the path once it is held.
    int fd = -1;
    QString target;
    for (;;) {
        fd = open(name.constData(), O_RDONLY | O_CREAT | O_CLOEXEC, 0666);
        if (fd < 0) {
            *why = systemError(name.constData());
            return false;
        }
        while (flock(fd, LOCK_EX) != 0 && errno == EINTR) {
        }
        target = QFileInfo(path).canonicalFilePath();
        struct stat opened {};
        struct stat named {};
        if (!target.isEmpty() && fstat(fd, &opened) == 0 &&
            stat(QFile::encodeName(target).constData(), &named) == 0 &&
            opened.st_dev == named.st_dev && opened.st_ino == named.st_ino) {
            break;
        }
        close(fd);
    }
    QByteArray text;
    struct stat old {};
    bool ok = fstat(fd, &old) == 0 && readAll(fd, &text);
    if (ok) {
        const QByteArray temporary =
            QFile::encodeName(target) + ".tmp." + QByteArray::number(getpid());
        // Owner-only until complete; then the old file's permissions.
        const int out = open(temporary.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        ok = out >= 0;
        if (!ok) *why = systemError(temporary.constData());
        if (ok) {
            ok = fchmod(out, old.st_mode & 07777) == 0 &&
                 writeAll(out, withValues(text, section, values)) && fsync(out) == 0;
            ok = close(out) == 0 && ok;
            ok = ok && rename(temporary.constData(), QFile::encodeName(target).constData()) == 0;
            if (!ok) {
                *why = systemError(QFile::encodeName(target).constData());
                unlink(temporary.constData());
            }
        }
    } else {
        *why = systemError(name.constData());
    }
    close(fd);
    return ok;
}

}  // namespace demojol::ini
