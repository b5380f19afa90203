/*
 * Paints a small rounded plate with a caption, whose colours and weight follow lit_; setLit
 * changes the state and asks for a repaint.
 */
#include "lamp_label.h"

#include <QPainter>

namespace demojol {

void LampLabel::setLit(bool lit) {
    // An unchanged state costs no repaint.
    if (lit == lit_) return;
    lit_ = lit;
    update();
}

void LampLabel::paintEvent(QPaintEvent *) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // Half a pixel in, so the one-pixel border falls on whole pixels and stays inside the label.
    const QRectF plate = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    if (lit_) {
        painter.setPen(QColor(0xb3, 0x8a, 0x12));
        painter.setBrush(QColor(0xf7, 0xc9, 0x48));
    } else {
        painter.setPen(QColor(0xa9, 0xb3, 0xbc));
        painter.setBrush(palette().window());
    }
    painter.drawRoundedRect(plate, 3, 3);
    QFont caption = font();
    caption.setBold(lit_);
    painter.setFont(caption);
    painter.setPen(lit_ ? QColor(0x2b, 0x21, 0x00) : QColor(0x5b, 0x66, 0x70));
    painter.drawText(contentsRect().adjusted(1, 1, -1, -1), int(alignment()), text());
}

}  // namespace demojol
