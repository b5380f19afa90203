/*
 * Fills a form from a LineSettings and reads a new one back from the same controls. The list
 * choices keep their value as item data beside the text shown, except the port, which is taken as
 * text because it may be typed. Changes stay in the controls: OK and Cancel only end the dialog
 * with their result, and settings() reads the values when asked.
 */
#include "port_settings_dialog.h"

#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace demojol {

namespace {

// Builds a list whose items carry their number as data, with current selected. With data bits 9
// and the list 5 to 8, findData() gives -1, so 9 is added as a fifth item and selected.
QComboBox *numberBox(QWidget *parent, const QString &name, const QList<int> &numbers, int current) {
    auto *box = new QComboBox(parent);
    box->setObjectName(name);
    for (int number : numbers) box->addItem(QString::number(number), number);
    // A value from a hand-edited file that the list does not have is still shown as it is.
    if (box->findData(current) < 0) box->addItem(QString::number(current), current);
    box->setCurrentIndex(box->findData(current));
    return box;
}

}  // namespace

PortSettingsDialog::PortSettingsDialog(const LineSettings &settings, const QStringList &ports,
                                       QWidget *parent)
    : QDialog(parent) {
    setObjectName(QStringLiteral("portSettingsDialog"));
    setWindowTitle(QStringLiteral("Port settings"));

    port_ = new QComboBox(this);
    port_->setObjectName(QStringLiteral("portBox"));
    port_->setEditable(true);
    // Enter on a typed port leaves it in the field without adding it to the list.
    port_->setInsertPolicy(QComboBox::NoInsert);
    port_->addItems(ports);
    // Set after addItems(): filling an empty box selects its first item, which would overwrite the
    // text. An editable box also takes a port that is not in the list.
    port_->setCurrentText(settings.port);
    port_->setMinimumContentsLength(40);
    port_->setToolTip(
        QStringLiteral("COMn (COM1 is /dev/ttyS0) or a device path; "
                       "/dev/serial/by-id names stay the same when replugged"));

    baudRate_ =
        numberBox(this, QStringLiteral("baudRateBox"), standardBaudRates(), settings.baudRate);
    dataBits_ = numberBox(this, QStringLiteral("dataBitsBox"), {5, 6, 7, 8}, settings.dataBits);
    stopBits_ = numberBox(this, QStringLiteral("stopBitsBox"), {1, 2}, settings.stopBits);
    parity_ = new QComboBox(this);
    parity_->setObjectName(QStringLiteral("parityBox"));
    // The name is for the operator; the letter is what findData() below and settings() work with.
    for (const ParityChoice &choice : parityChoices()) parity_->addItem(choice.name, choice.letter);
    parity_->setCurrentIndex(parity_->findData(settings.parity));
    logWrite_ = new QCheckBox(QStringLiteral("Log every frame sent (PONDUS_DRV_<date>.log)"), this);
    logWrite_->setObjectName(QStringLiteral("logWriteBox"));
    logWrite_->setChecked(settings.logWrite);

    auto *form = new QFormLayout;
    form->addRow(QStringLiteral("Port:"), port_);
    form->addRow(QStringLiteral("Baud rate:"), baudRate_);
    form->addRow(QStringLiteral("Data bits:"), dataBits_);
    form->addRow(QStringLiteral("Parity:"), parity_);
    form->addRow(QStringLiteral("Stop bits:"), stopBits_);
    form->addRow(QString(), logWrite_);

    auto *note = new QLabel(QStringLiteral("Written to pondus.ini; the next Start opens the port "
                                           "with them. Orvel boards always run 38400 8E1."),
                            this);
    note->setWordWrap(true);

    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    buttons->setObjectName(QStringLiteral("portSettingsButtons"));
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

    auto *layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addWidget(note);
    layout->addWidget(buttons);
}

LineSettings PortSettingsDialog::settings() const {
    LineSettings settings;
    // The text and not an item's data, as a typed port has no item. Spaces around it are dropped:
    // " COM3 " gives "COM3".
    settings.port = port_->currentText().trimmed();
    settings.baudRate = baudRate_->currentData().toInt();
    settings.dataBits = dataBits_->currentData().toInt();
    settings.parity = parity_->currentData().toChar();
    settings.stopBits = stopBits_->currentData().toInt();
    settings.logWrite = logWrite_->isChecked();
    return settings;
}

}  // namespace demojol
