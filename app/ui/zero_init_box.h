// The modeless box of the power-on zero phase: it asks the operator to empty the platter
// and offers "Boot Anyway".
#pragma once

#include <QLabel>
#include <QPushButton>
#include <functional>

#include "modeless_box.h"

namespace demojol {

class ZeroInitBox : public ModelessBox {
  public:
    // onBootAnyway runs when the operator presses "Boot Anyway".
    ZeroInitBox(QWidget *parent, std::function<void()> onBootAnyway);

    QString text() const { return text_->text(); }
    // A new text, the box kept centred on the dialog at its new size.
    void setText(const QString &text);
    QPushButton *bootAnywayButton() const { return bootAnyway_; }

  private:
    QLabel *text_;
    QPushButton *bootAnyway_;
};

}  // namespace demojol
