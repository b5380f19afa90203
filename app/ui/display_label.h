// A display of the scale: dark glass with its text in the display's font, or, for a text that
// would not fit (a count of seven digits or more), in the largest smaller size that fits, so
// that no digit is cut off.
//
// The display paints its glass itself, from a picture made once per size: it is redrawn with
// every reading, and a style sheet would be looked up and its rounded rim drawn again at every
// paint. The size that fits is worked out once per shape of text.
#pragma once

#include <QColor>
#include <QFont>
#include <QLabel>
#include <QPixmap>

namespace demojol {

class DisplayLabel : public QLabel {
  public:
    // How the glass looks.
    struct Look {
        QColor glass;
        QColor digits;
        QColor rim;
        int rimWidth;
        int radius;
    };
    // Light digits on a dark glass, like a scale's own display.
    static Look liveLook(int rimWidth, int radius);
    // Faded digits in a red rim: the last reading of a scale that is gone.
    static Look staleLook();

    explicit DisplayLabel(QWidget *parent = nullptr);

    void setLook(const Look &look);
    const Look &look() const { return look_; }

  protected:
    void paintEvent(QPaintEvent *event) override;
    void changeEvent(QEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

  private:
    // The width the text may take.
    int room() const;
    // The font the text is drawn in: the label's own, or a smaller size of it.
    const QFont &shownFont() const;

    // The glass at the label's size, over the window's colour at its corners.
    const QPixmap &glass();

    Look look_;
    QPixmap glass_;
    // The fitted size depends on the text's shape only: the digits of a display font are of
    // one width, so "1.250" and "7.399" take the same size.
    mutable QString fittedShape_;
    mutable bool fitted_ = false;
    mutable QFont fittedFont_;
};

}  // namespace demojol
