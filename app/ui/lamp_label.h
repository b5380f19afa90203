// A status lamp of the main dialog (ZERO, STABLE, NET, ...): a small plate that is grey while
// its state is off and lit amber, its caption in bold, while it is on.
//
// The lamp paints itself: a lamp switched by a style sheet is polished again at every switch,
// and a flag that flickers with an unsteady load switches many times a second.
#pragma once

#include <QFont>
#include <QLabel>

namespace demojol {

class LampLabel : public QLabel {
  public:
    explicit LampLabel(QWidget *parent = nullptr) : QLabel(parent) {}

    void setLit(bool lit);
    bool lit() const { return lit_; }

  protected:
    void paintEvent(QPaintEvent *event) override;

  private:
    bool lit_ = false;
};

}  // namespace demojol
