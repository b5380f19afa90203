/*
 * Runs a virtual board on a pseudo-terminal inside a temporary directory and points the driver's
 * settings at it. Construction makes that directory current, starts the board and then writes the
 * port's path to the settings; a failure leaves an error text and the session not ready, so
 * callers check that first. The bytes the board received are split into frames on request, which
 * lets tests check what was sent.
 */
#include "board_session.h"

#include <QDir>
#include <QFile>
#include <string>

#include "pondus.h"

namespace demojol::test {

namespace {

// The write frames the host sent: 0x02 'W' command payload 0x03 (the block check follows).
QList<QByteArray> writeFramesOf(const QByteArray &bytes, char command) {
    QList<QByteArray> frames;
    for (qsizetype start = bytes.indexOf('\x02'); start >= 0;
         start = bytes.indexOf('\x02', start + 1)) {
        const qsizetype end = bytes.indexOf('\x03', start);
        // A frame whose end has not arrived yet is left out.
        if (end < 0) break;
        const QByteArray frame = bytes.mid(start + 1, end - start - 1);
        if (frame.size() >= 2 && frame[0] == 'W' && frame[1] == command) {
            frames.append(frame.mid(2));
        }
    }
    return frames;
}

}  // namespace

BoardSession::BoardSession(pondus::board::Family family, pondus::board::BoardOptions options)
    : previousDirectory_(QDir::currentPath()) {
    if (!directory_.isValid()) {
        error_ = QStringLiteral("no temporary directory");
        return;
    }
    QDir::setCurrent(directory_.path());
    options.family = family;
    // Exactly 10 is replaced by 25; other rates pass through unchanged.
    if (options.framesPerSecond == 10) options.framesPerSecond = 25;
    options.linkPath = linkPath().toStdString();
    board_ = std::make_unique<pondus::board::PtyBoard>(options);
    std::string why;
    if (!board_->start(&why)) {
        error_ = QString::fromStdString(why);
        return;
    }
    writeSettings(QStringLiteral("com_port=") + linkPath());
    ready_ = true;
}

// The driver lets go of the port before the board behind it disappears, and the working directory
// is restored before the temporary one is removed with its member.
BoardSession::~BoardSession() {
    resetDriver();
    board_.reset();
    QDir::setCurrent(previousDirectory_);
}

QString BoardSession::linkPath() const {
    return directory_.filePath(QStringLiteral("scale-tty"));
}

QString BoardSession::command(const QString &line) {
    return QString::fromStdString(board_->command(line.toStdString()));
}

void BoardSession::writeSettings(const QString &configLines) const {
    QFile file(directory_.filePath(QStringLiteral("pondus.ini")));
    if (file.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        file.write(QByteArray("[config]\n") + configLines.toUtf8() + '\n');
    }
}

QByteArray BoardSession::received() const {
    const std::vector<uint8_t> bytes = board_->received();
    return QByteArray(reinterpret_cast<const char *>(bytes.data()), qsizetype(bytes.size()));
}

int BoardSession::writeFrames(char command) const {
    return int(writeFramesOf(received(), command).size());
}

QByteArray BoardSession::lastWritePayload(char command) const {
    const QList<QByteArray> frames = writeFramesOf(received(), command);
    return frames.isEmpty() ? QByteArray() : frames.last();
}

// The driver's state is shared by the whole process, so it is stopped, closed and set back to one
// fixed type.
void resetDriver() {
    stopScale();
    exitScale();
    setADtype(AD_TYPE_ZANTOR);
}

}  // namespace demojol::test
