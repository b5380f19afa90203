/*
 * Draws a label in two layers: a cached picture of the glass and its rim, then the text in the
 * label's font or a smaller size of it. setLook, a resize, and a font or palette change drop what
 * they make outdated, and the next paint works it out again through glass() and shownFont().
 * room() and paintEvent must take off the same margins and indent, or the fitted text would not
 * match the area it is drawn in.
 */
#include "display_label.h"

#include <QEvent>
#include <QFontInfo>
#include <QPainter>

namespace demojol {

namespace {
// Below this a text would be unreadable anyway.
constexpr int kSmallestPixelSize = 8;
}  // namespace

DisplayLabel::Look DisplayLabel::liveLook(int rimWidth, int radius) {
    return {QColor(0x13, 0x20, 0x1a), QColor(0x7c, 0xf5, 0xa8), QColor(0x0a, 0x12, 0x0e), rimWidth,
            radius};
}

DisplayLabel::Look DisplayLabel::staleLook() {
    return {QColor(0x2a, 0x2a, 0x2a), QColor(0x6f, 0x7a, 0x74), QColor(0xc0, 0x39, 0x2b), 2, 4};
}

DisplayLabel::DisplayLabel(QWidget *parent) : QLabel(parent), look_(liveLook(2, 4)) {
    // Every pixel is painted here (the corners in the window's colour), so the widgets
    // beneath are not painted again with each reading.
    setAttribute(Qt::WA_OpaquePaintEvent);
    // look_ has its value already; this call applies its margins and digit colour.
    setLook(look_);
}

void DisplayLabel::setLook(const Look &look) {
    look_ = look;
    setContentsMargins(look.rimWidth, look.rimWidth, look.rimWidth, look.rimWidth);
    QPalette colours = palette();
    colours.setColor(QPalette::WindowText, look.digits);
    setPalette(colours);
    fitted_ = false;
    // Dropped here too, because a look with the same digit colour can leave the palette as it was
    // and bring no PaletteChange.
    glass_ = QPixmap();
    update();
}

void DisplayLabel::changeEvent(QEvent *event) {
    if (event->type() == QEvent::FontChange) fitted_ = false;
    if (event->type() == QEvent::PaletteChange) glass_ = QPixmap();
    QLabel::changeEvent(event);
}

void DisplayLabel::resizeEvent(QResizeEvent *event) {
    fitted_ = false;
    glass_ = QPixmap();
    QLabel::resizeEvent(event);
}

// A contents width of 100 with margin 2 and indent 4 leaves 92 for right-aligned text and 96 for
// centred text, which ignores the indent.
int DisplayLabel::room() const {
    const int margins = 2 * margin();
    const int inset = alignment() & Qt::AlignHCenter ? 0 : qMax(indent(), 0);
    return contentsRect().width() - margins - inset;
}

const QFont &DisplayLabel::shownFont() const {
    QString shape = text();
    for (QChar &c : shape) {
        if (c.isDigit()) c = QLatin1Char('0');
    }
    if (fitted_ && shape == fittedShape_) return fittedFont_;
    fitted_ = true;
    fittedShape_ = shape;
    const QString &content = shape;
    fittedFont_ = font();
    const int width = fontMetrics().horizontalAdvance(content);
    const int available = room();
    // With no room at all the font stays as it is. Past this line width is above zero, so it can
    // be divided by.
    if (width <= available || available <= 0) return fittedFont_;
    // Text widths grow with the size nearly in proportion: start there and step down.
    int pixels = QFontInfo(fittedFont_).pixelSize() * available / width;
    // At 40 pixels, a width of 120 and room for 90 give a start of 30; 30 is tried, then 29 and so
    // on. Size 8 is taken without a test, even if the text is still too wide.
    for (; pixels > kSmallestPixelSize; --pixels) {
        fittedFont_.setPixelSize(pixels);
        if (QFontMetrics(fittedFont_).horizontalAdvance(content) <= available) break;
    }
    fittedFont_.setPixelSize(qMax(pixels, kSmallestPixelSize));
    return fittedFont_;
}

const QPixmap &DisplayLabel::glass() {
    const qreal ratio = devicePixelRatioF();
    if (!glass_.isNull() && glass_.devicePixelRatio() == ratio) return glass_;
    glass_ = QPixmap(size() * ratio);
    glass_.setDevicePixelRatio(ratio);
    glass_.fill(palette().color(QPalette::Window));
    QPainter painter(&glass_);
    painter.setRenderHint(QPainter::Antialiasing);
    const qreal half = look_.rimWidth / 2.0;
    // A pen draws half its width to each side of the path: with a rim of 2 the path lies 1 inside
    // the edge, so the rim is not cut off.
    const QRectF plate = QRectF(rect()).adjusted(half, half, -half, -half);
    painter.setPen(look_.rimWidth > 0 ? QPen(look_.rim, look_.rimWidth) : QPen(Qt::NoPen));
    painter.setBrush(look_.glass);
    painter.drawRoundedRect(plate, look_.radius, look_.radius);
    return glass_;
}

void DisplayLabel::paintEvent(QPaintEvent *) {
    QPainter painter(this);
    painter.drawPixmap(0, 0, glass());

    QRect area = contentsRect().adjusted(margin(), margin(), -margin(), -margin());
    if (!(alignment() & Qt::AlignHCenter) && indent() > 0) {
        if (alignment() & Qt::AlignRight) {
            area.setRight(area.right() - indent());
        } else {
            area.setLeft(area.left() + indent());
        }
    }
    painter.setFont(shownFont());
    painter.setPen(look_.digits);
    painter.drawText(area, int(alignment()), text());
}

}  // namespace demojol
