// The port and line settings of the driver's settings file, section "config": the port, its
// baud rate, data bits, parity and stop bits, and whether the driver logs the frames it
// sends. The program writes these keys only; the authentication keys are the driver's.
#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

namespace demojol {

inline const QString kSettingsPath = QStringLiteral("./pondus.ini");

struct LineSettings {
    // The driver's defaults for keys the file does not have.
    QString port = QStringLiteral("COM1");
    int baudRate = 38400;
    int dataBits = 8;
    QChar parity = QLatin1Char('E');  // E, O, M, S or N
    int stopBits = 1;                 // 1 or 2
    bool logWrite = false;

    bool operator==(const LineSettings &) const = default;
};

// The settings the driver would take from the file's text.
LineSettings lineSettingsOf(const QByteArray &text);
LineSettings readLineSettings(const QString &path = kSettingsPath);
// Writes the six keys under their names in the driver's spelling, keeping every other line.
bool writeLineSettings(const LineSettings &settings, QString *why,
                       const QString &path = kSettingsPath);

// The rates the driver's port takes, the parity letters with their names.
QList<int> standardBaudRates();
struct ParityChoice {
    QChar letter;
    QString name;
};
QList<ParityChoice> parityChoices();

// The port paths of listPorts' text ("/dev/serial/by-id/<name> -> /dev/ttyUSB0" lines give
// the stable name), in its order: stable names first.
QStringList portPaths(const QByteArray &listing);
// The machine's serial ports as the driver lists them.
QStringList availablePorts();

}  // namespace demojol
