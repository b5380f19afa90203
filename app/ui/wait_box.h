// The modeless "Please wait...." box shown while the board carries out an adjustment.
#pragma once

#include <QLabel>

#include "modeless_box.h"

namespace demojol {

class WaitBox : public ModelessBox {
  public:
    explicit WaitBox(QWidget *parent);
    QString text() const { return text_->text(); }

  private:
    QLabel *text_;
};

}  // namespace demojol
