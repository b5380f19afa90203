#include "display_label.h"

#include <QFontInfo>
#include <QPainter>
#include <QStyle>
#include <QStyleOption>

namespace demojol {

namespace {
// Below this a text would be unreadable anyway.
constexpr int kSmallestPixelSize = 8;
}  // namespace

int DisplayLabel::room() const {
    const int margins = 2 * margin();
    const int inset = alignment() & Qt::AlignHCenter ? 0 : qMax(indent(), 0);
    return contentsRect().width() - margins - inset;
}

QFont DisplayLabel::shownFont() const {
    QFont shown = font();
    const QString content = text();
    const int width = fontMetrics().horizontalAdvance(content);
    const int available = room();
    if (width <= available || available <= 0) return shown;
    // Text widths grow with the size nearly in proportion: start there and step down.
    int pixels = QFontInfo(shown).pixelSize() * available / width;
    for (; pixels > kSmallestPixelSize; --pixels) {
        shown.setPixelSize(pixels);
        if (QFontMetrics(shown).horizontalAdvance(content) <= available) break;
    }
    shown.setPixelSize(qMax(pixels, kSmallestPixelSize));
    return shown;
}

void DisplayLabel::paintEvent(QPaintEvent *event) {
    const QFont shown = shownFont();
    if (shown == font()) {
        QLabel::paintEvent(event);
        return;
    }
    // As QLabel draws a plain text, in the smaller size.
    QPainter painter(this);
    drawFrame(&painter);
    QRect area = contentsRect().adjusted(margin(), margin(), -margin(), -margin());
    if (!(alignment() & Qt::AlignHCenter) && indent() > 0) {
        if (alignment() & Qt::AlignRight) {
            area.setRight(area.right() - indent());
        } else {
            area.setLeft(area.left() + indent());
        }
    }
    QStyleOption option;
    option.initFrom(this);
    painter.setFont(shown);
    style()->drawItemText(&painter, area, int(alignment()), option.palette, isEnabled(), text(),
                          foregroundRole());
}

}  // namespace demojol
