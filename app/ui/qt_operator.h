// The operator interface of the program: Qt message boxes, the main dialog's two modeless
// boxes, and Qt's file dialogs. Tests derive from it to answer the message boxes themselves.
#pragma once

#include <QPointer>

#include "core/operator_interface.h"
#include "wait_box.h"
#include "zero_init_box.h"

class QWidget;

namespace demojol {

class QtOperator : public OperatorInterface {
  public:
    QtOperator() = default;

    // The window the message boxes belong to, and the boxes to show and hide.
    void attach(QWidget *owner, WaitBox *waitBox, ZeroInitBox *zeroInitBox);

    void tell(const QString &text, Icon icon) override;
    Answer ask(const QString &text, Icon icon) override;
    void setWaitBoxVisible(bool visible) override;
    void setZeroInitBoxVisible(bool visible) override;
    void setZeroInitBoxText(const QString &text) override;
    QString chooseFileToWrite() override;
    QString chooseFileToRead() override;

  private:
    QPointer<QWidget> owner_;
    QPointer<WaitBox> waitBox_;
    QPointer<ZeroInitBox> zeroInitBox_;
};

}  // namespace demojol
