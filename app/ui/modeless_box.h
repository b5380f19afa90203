// A pop-up box without caption that the program shows and hides itself: the operator cannot
// close it with Escape or the window manager.
#pragma once

#include <QDialog>

namespace demojol {

class ModelessBox : public QDialog {
  public:
    explicit ModelessBox(QWidget *parent);

    // Shows the box centred over its parent's window, or hides it.
    void setBoxVisible(bool visible);

  protected:
    void reject() override {}
    void paintEvent(QPaintEvent *event) override;
};

}  // namespace demojol
