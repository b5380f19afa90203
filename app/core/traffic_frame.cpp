/*
 * Copies a driver record into a frame of its own and turns its bytes into text. describeFrame
 * finds the start and end bytes, takes the letter between them as the kind, and reads the byte
 * after it as a command or a status depending on the direction; trafficLine joins the result into
 * one line. writeCommandOf looks at the raw bytes itself, without building any text. Nothing is
 * kept between calls, so each result depends on the arguments alone.
 */
#include "traffic_frame.h"

#include <QStringList>
#include <algorithm>

namespace demojol {

namespace {

constexpr char kStart = 0x02;
constexpr char kEnd = 0x03;
constexpr char kXon = 0x11;
constexpr char kXoff = 0x13;

// Names of the command letters where they mean one thing on every family; the rest show as
// the letter alone.
QString commandName(char kind, char command) {
    // 'C' and 'D' stand in both tables, so the kind must be settled first; any kind but 'R' falls
    // to the write table.
    if (kind == 'R') {
        switch (command) {
            case 'C':
                return QStringLiteral("SPEC");
            case 'F':
                return QStringLiteral("A/D version");
            case 'D':
                return QStringLiteral("span data");
            case 's':
                return QStringLiteral("session number");
            default:
                return {};
        }
    }
    switch (command) {
        case 'T':
            return QStringLiteral("one-touch tare");
        case 'U':
            return QStringLiteral("digital tare");
        case 'u':
            return QStringLiteral("preset tare");
        case 'Z':
            return QStringLiteral("re-zero");
        case 'z':
            return QStringLiteral("power-on zero");
        case 'C':
            return QStringLiteral("SPEC");
        case 'D':
            return QStringLiteral("span data");
        case 'f':
            return QStringLiteral("factory default");
        case 'q':
            return QStringLiteral("first weight");
        case 'Q':
            return QStringLiteral("second weight");
        case 'P':
            return QStringLiteral("span adjustment");
        case 'p':
            return QStringLiteral("span adjustment with check");
        case 'X':
            return QStringLiteral("zero adjustment");
        case 'I':
            return QStringLiteral("inner count");
        case 'N':
            return QStringLiteral("weight output");
        case '*':
            return QStringLiteral("checksum number");
        case 'd':
            return QStringLiteral("checksum verification");
        default:
            return {};
    }
}

// 'T' in a write gives "T (one-touch tare)"; a letter without a name, such as 'k', gives "k".
QString commandText(char kind, char command) {
    const QString name = commandName(kind, command);
    const QString letter = QString(QLatin1Char(command));
    return name.isEmpty() ? letter : letter + QStringLiteral(" (") + name + u')';
}

}  // namespace

char writeCommandOf(const TrafficFrame &frame) {
    const QByteArray &bytes = frame.bytes;
    // The direction matters because the board's acknowledgement also begins with 'W', and its
    // third byte is a status that would pass for a command.
    if (!frame.sent || bytes.size() < 4 || bytes[0] != kStart || bytes[1] != 'W') return 0;
    // An end byte straight after 'W' means there is no command letter: 02 57 03 54 gives 0.
    return bytes[2] == kEnd ? 0 : bytes[2];
}

QString writeCommandName(char command) {
    const QString name = commandName('W', command);
    return name.isEmpty() ? QString(QLatin1Char(command)) : name;
}

namespace {

QString printable(const QByteArray &bytes) {
    QString text;
    for (const char byte : bytes) {
        // Where char is signed, a byte such as 0xff would be negative and would not come out as
        // <ff>.
        const auto value = static_cast<unsigned char>(byte);
        if (value >= 0x20 && value < 0x7f) {
            text += QLatin1Char(byte);
        } else {
            text += QStringLiteral("<%1>").arg(value, 2, 16, QLatin1Char('0'));
        }
    }
    return text;
}

QString statusText(char status) {
    const bool digit = status >= '0' && status <= '9';
    // '3' is looked up as 3; a character that is no digit is looked up as 99, while the text still
    // shows the character itself.
    const char *meaning = getScaleErrorMessage(digit ? unsigned(status - '0') : 99u);
    return printable(QByteArray(1, status)) + QStringLiteral(" ") + QLatin1String(meaning);
}

QString verdictText(const TrafficFrame &frame) {
    // Only received frames carry a verdict text, and a verdict without a case below gives none.
    if (frame.sent) return {};
    switch (frame.verdict) {
        case PONDUS_FRAME_BAD_CHECK:
            return QStringLiteral("dropped: check byte");
        case PONDUS_FRAME_MALFORMED:
            return QStringLiteral("dropped: malformed");
        default:
            return {};
    }
}

}  // namespace

TrafficFrame copyTraffic(const PondusTraffic *traffic) {
    TrafficFrame frame;
    if (!traffic) return frame;
    frame.sent = traffic->direction == PONDUS_TRAFFIC_SENT;
    frame.verdict = traffic->verdict;
    frame.timeUs = traffic->timeUs;
    frame.secret = traffic->secret != 0;
    frame.skipped = traffic->skipped;
    // Bounds the copy on both sides, so a length outside the buffer can neither read past it nor
    // go negative.
    const int length = std::clamp<int>(traffic->length, 0, int(sizeof traffic->bytes));
    frame.bytes = QByteArray(reinterpret_cast<const char *>(traffic->bytes), length);
    return frame;
}

QString hexText(const QByteArray &bytes) {
    return QString::fromLatin1(bytes.toHex(' ')).toUpper();
}

FrameText describeFrame(const TrafficFrame &frame) {
    FrameText text;
    text.verdict = verdictText(frame);
    const QByteArray &bytes = frame.bytes;
    // Flow control bytes travel alone, without start or end byte, so they must be recognised
    // before the framing test below, which would call them plain bytes.
    if (bytes.size() == 1 && (bytes[0] == kXon || bytes[0] == kXoff)) {
        text.kind = bytes[0] == kXon ? QStringLiteral("XON") : QStringLiteral("XOFF");
        return text;
    }
    // The first end byte closes the frame, and what follows it, such as the check byte, appears
    // only in the hex text. An end below 2 covers both no end byte (-1) and one with no kind
    // letter before it (1).
    const qsizetype end = bytes.indexOf(kEnd, 1);
    if (bytes.size() < 3 || bytes[0] != kStart || end < 2) {
        text.kind = QStringLiteral("bytes");
        text.payload = printable(bytes);
        return text;
    }
    const char kind = bytes[1];
    // For 02 57 54 03 56 the end is at 3, so the body is the single byte 'T'.
    const QByteArray body = bytes.mid(2, end - 2);  // after the kind letter, to the end byte
    // mid past the end gives an empty array, so rest(1) needs no guard when the body is empty or
    // one byte long.
    const auto rest = [&](qsizetype from) { return printable(body.mid(from)); };
    switch (kind) {
        case '0':
        case 'a':
            text.kind = QStringLiteral("weight");
            text.payload = rest(0);
            break;
        case 'R':
            if (frame.sent) {
                text.kind = QStringLiteral("read request");
                if (!body.isEmpty()) text.command = commandText('R', body[0]);
                text.payload = rest(1);
            } else {
                text.kind = QStringLiteral("read reply");
                if (!body.isEmpty()) text.status = statusText(body[0]);
                text.payload = rest(1);
            }
            break;
        case 'W':
            if (frame.sent) {
                text.kind = QStringLiteral("write command");
                if (!body.isEmpty()) text.command = commandText('W', body[0]);
                text.payload = rest(1);
            } else {
                text.kind = QStringLiteral("write acknowledgement");
                if (!body.isEmpty()) text.status = statusText(body[0]);
                text.payload = rest(1);
            }
            break;
        default:
            // With an unknown kind the first body byte has no known meaning, so the whole body
            // goes to the payload.
            text.kind = QStringLiteral("frame ") + printable(QByteArray(1, kind));
            text.payload = rest(0);
            break;
    }
    return text;
}

QString trafficLine(const TrafficFrame &frame, const QString &time) {
    const FrameText text = describeFrame(frame);
    QStringList parts = {time, frame.sent ? QStringLiteral("sent") : QStringLiteral("received"),
                         hexText(frame.bytes), text.kind};
    // Empty parts are left out, so only the first four columns have a fixed place. A sent 02 57 54
    // 03 56 ends after "write command" and "T (one-touch tare)", having no payload, status or
    // verdict.
    for (const QString *part : {&text.command, &text.payload, &text.status, &text.verdict}) {
        if (!part->isEmpty()) parts.append(*part);
    }
    return parts.join(QStringLiteral("  "));
}

}  // namespace demojol
