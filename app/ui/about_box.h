// The "About DemoJol" box of the dialog's context menu.
#pragma once

#include <QDialog>

namespace demojol {

class AboutBox : public QDialog {
  public:
    explicit AboutBox(QWidget *parent);
};

}  // namespace demojol
