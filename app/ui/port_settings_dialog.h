// The port and line settings: the port chosen from the machine's serial ports (stable
// by-id names first) or typed, baud rate, data bits, parity, stop bits and frame logging.
// It shows and returns LineSettings and knows nothing of the port or the file.
#pragma once

#include <QCheckBox>
#include <QComboBox>
#include <QDialog>

#include "core/line_settings.h"

namespace demojol {

class PortSettingsDialog : public QDialog {
  public:
    PortSettingsDialog(const LineSettings &settings, const QStringList &ports,
                       QWidget *parent = nullptr);

    LineSettings settings() const;

    QComboBox *portBox() const { return port_; }
    QComboBox *baudRateBox() const { return baudRate_; }
    QComboBox *dataBitsBox() const { return dataBits_; }
    QComboBox *parityBox() const { return parity_; }
    QComboBox *stopBitsBox() const { return stopBits_; }
    QCheckBox *logWriteBox() const { return logWrite_; }

  private:
    QComboBox *port_ = nullptr;
    QComboBox *baudRate_ = nullptr;
    QComboBox *dataBits_ = nullptr;
    QComboBox *parity_ = nullptr;
    QComboBox *stopBits_ = nullptr;
    QCheckBox *logWrite_ = nullptr;
};

}  // namespace demojol
