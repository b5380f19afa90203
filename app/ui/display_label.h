// A display of the scale: dark glass with its text in the display's font, or, for a text that
// would not fit (a count of seven digits or more), in the largest smaller size that fits, so
// that no digit is cut off.
#pragma once

#include <QFont>
#include <QLabel>

namespace demojol {

class DisplayLabel : public QLabel {
  public:
    explicit DisplayLabel(QWidget *parent = nullptr) : QLabel(parent) {}

  protected:
    void paintEvent(QPaintEvent *event) override;

  private:
    // The width the text may take.
    int room() const;
    // The font the text is drawn in: the label's own, or a smaller size of it.
    QFont shownFont() const;
};

}  // namespace demojol
