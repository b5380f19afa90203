/*
 * Puts messages and questions to the operator through modal Qt boxes and file dialogs, and
 * switches the two modeless boxes. attach() supplies the owner and both boxes; until then, or once
 * those widgets are destroyed, the QPointers are null, so message boxes open without a parent and
 * calls for the modeless boxes do nothing.
 */
#include "qt_operator.h"

#include <QFileDialog>
#include <QMessageBox>

namespace demojol {

namespace {

QMessageBox::Icon boxIcon(OperatorInterface::Icon icon) {
    switch (icon) {
        case OperatorInterface::Icon::Information:
            return QMessageBox::Information;
        case OperatorInterface::Icon::Warning:
            return QMessageBox::Warning;
        case OperatorInterface::Icon::Error:
            return QMessageBox::Critical;
        case OperatorInterface::Icon::None:
            break;
    }
    return QMessageBox::NoIcon;
}

const QString kAllFiles = QStringLiteral("All Files (*)");

}  // namespace

void QtOperator::attach(QWidget *owner, WaitBox *waitBox, ZeroInitBox *zeroInitBox) {
    owner_ = owner;
    waitBox_ = waitBox;
    zeroInitBox_ = zeroInitBox;
}

// exec() runs its own event loop: the caller waits here until the box is closed, while timers and
// other events are still handled.
void QtOperator::tell(const QString &text, Icon icon) {
    QMessageBox box(boxIcon(icon), QStringLiteral("DemoJol"), text, QMessageBox::Ok, owner_);
    box.exec();
}

// Escape or closing the box counts as No, since Qt takes the single button with the No role for
// it.
OperatorInterface::Answer QtOperator::ask(const QString &text, Icon icon) {
    QMessageBox box(boxIcon(icon), QStringLiteral("DemoJol"), text,
                    QMessageBox::Yes | QMessageBox::No, owner_);
    return box.exec() == QMessageBox::No ? Answer::No : Answer::Yes;
}

void QtOperator::setWaitBoxVisible(bool visible) {
    if (waitBox_) waitBox_->setBoxVisible(visible);
}

void QtOperator::setZeroInitBoxVisible(bool visible) {
    if (zeroInitBox_) zeroInitBox_->setBoxVisible(visible);
}

void QtOperator::setZeroInitBoxText(const QString &text) {
    if (zeroInitBox_) zeroInitBox_->setText(text);
}

// An empty result means the operator cancelled.
QString QtOperator::chooseFileToWrite() {
    // A SPEC file is rewritten as a matter of course: no question about an existing one.
    return QFileDialog::getSaveFileName(owner_, QString(), QString(), kAllFiles, nullptr,
                                        QFileDialog::DontConfirmOverwrite);
}

QString QtOperator::chooseFileToRead() {
    return QFileDialog::getOpenFileName(owner_, QString(), QString(), kAllFiles);
}

}  // namespace demojol
