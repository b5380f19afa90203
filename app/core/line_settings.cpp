/*
 * Maps the driver's settings text to LineSettings and back, and lists the serial ports to choose
 * from. Reading starts from the struct's defaults and replaces what the text gives, so a missing
 * file yields the defaults. Writing hands the same keys to ini::store.
 */
#include "line_settings.h"

#include "ini_profile.h"
#include "pondus.h"
#include "settings/ini_text.h"

namespace demojol {

namespace {

const QString kSection = QStringLiteral("config");

// The leading decimal number of a value, as the driver reads it; fallback when none.
int leadingNumber(const std::optional<QString> &value, int fallback) {
    // The fallback stands in only for a missing key; a value that is present goes to
    // leadingDecimal whatever its text.
    return value ? pondus::leadingDecimal(value->toStdString()) : fallback;
}

}  // namespace

LineSettings lineSettingsOf(const QByteArray &text) {
    LineSettings settings;
    const auto get = [&](const char *key) {
        return ini::value(text, kSection, QLatin1String(key));
    };
    if (const auto port = get("com_port")) settings.port = *port;
    settings.baudRate = leadingNumber(get("BaudRate"), settings.baudRate);
    settings.dataBits = leadingNumber(get("DataBits"), settings.dataBits);
    // A missing key keeps the default 'E', but a key with an empty value means 'N'. Case counts:
    // "Even" gives 'E', while "even" gives 'N'.
    if (const auto parity = get("Parity")) {
        const QChar letter = parity->isEmpty() ? QLatin1Char('N') : parity->at(0);
        // The driver knows these four; anything else is no parity.
        settings.parity = QStringLiteral("EOMS").contains(letter) ? letter : QLatin1Char('N');
    }
    // Only 2 is taken as two stop bits; 0, 3 or any other number becomes 1, so the field holds 1
    // or 2.
    settings.stopBits = leadingNumber(get("StopBits"), settings.stopBits) == 2 ? 2 : 1;
    settings.logWrite = leadingNumber(get("LogWrite"), 0) == 1;
    return settings;
}

LineSettings readLineSettings(const QString &path) { return lineSettingsOf(ini::load(path)); }

bool writeLineSettings(const LineSettings &settings, QString *why, const QString &path) {
    const ini::Values values = {
        {QStringLiteral("com_port"), settings.port},
        {QStringLiteral("BaudRate"), QString::number(settings.baudRate)},
        {QStringLiteral("DataBits"), QString::number(settings.dataBits)},
        {QStringLiteral("Parity"), QString(settings.parity)},
        {QStringLiteral("StopBits"), QString::number(settings.stopBits)},
        {QStringLiteral("LogWrite"), settings.logWrite ? QStringLiteral("1") : QStringLiteral("0")},
    };
    return ini::store(path, kSection, values, why);
}

QList<int> standardBaudRates() {
    return {1200, 2400, 4800, 9600, 19200, 38400, 57600, 115200};
}

QList<ParityChoice> parityChoices() {
    return {{QLatin1Char('N'), QStringLiteral("None")},
            {QLatin1Char('E'), QStringLiteral("Even")},
            {QLatin1Char('O'), QStringLiteral("Odd")},
            {QLatin1Char('M'), QStringLiteral("Mark")},
            {QLatin1Char('S'), QStringLiteral("Space")}};
}

QStringList portPaths(const QByteArray &listing) {
    QStringList paths;
    for (const QByteArray &line : listing.split('\n')) {
        const QByteArray path = line.left(line.indexOf(" -> ")).trimmed();
        // A newline at the end of the listing leaves an empty last piece, which is dropped here.
        if (!path.isEmpty()) paths.append(QString::fromLocal8Bit(path));
    }
    return paths;
}

QStringList availablePorts() {
    // The first call passes no buffer and only asks for the size; a size of 1 or less leaves no
    // room for a path beside the terminator.
    const int needed = listPorts(nullptr, 0);
    if (needed <= 1) return {};
    QByteArray listing(needed, '\0');
    listPorts(listing.data(), needed);
    // Cuts the buffer at its first zero byte, so that the terminator and unused bytes do not end
    // up in the last path.
    listing.truncate(qsizetype(qstrnlen(listing.constData(), size_t(needed))));
    return portPaths(listing);
}

}  // namespace demojol
