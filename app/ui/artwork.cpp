/*
 * Paints the program's pictures with QPainter instead of loading image files. Both public
 * functions share paintScale, which draws the same scale at whatever size its caller gives: small
 * on a tile for each icon size, large in the About picture. Nothing is cached, so each call paints
 * afresh, and as the results are pixmaps, a QGuiApplication must exist first.
 */
#include "artwork.h"

#include <QFont>
#include <QFontMetricsF>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>

#include "resource_fonts.h"

namespace demojol {

namespace {

const QColor kDeepBlue(0x1f, 0x3b, 0x5c);
const QColor kSteelBlue(0x2f, 0x6d, 0x9a);
const QColor kDisplayGlass(0x0e, 0x1c, 0x14);
const QColor kDisplayGreen(0x6c, 0xf0, 0x9c);
const QColor kBodyLight(0xee, 0xf1, 0xf4);
const QColor kBodyShade(0xb9, 0xc3, 0xcd);

// A counter scale in the square `box`: platter on a column, body with a display.
void paintScale(QPainter &painter, const QRectF &box, bool withDigits) {
    // The unit comes from the width alone, so the box must be square for the drawing to fit its
    // height. In the About picture the box is 112 wide at (8, 20): u is 3.5, and at(9, 16) lands
    // on (39.5, 76).
    const qreal u = box.width() / 32.0;  // drawn on a 32 x 32 grid
    const auto at = [&](qreal x, qreal y) { return box.topLeft() + QPointF(x * u, y * u); };
    painter.setPen(Qt::NoPen);

    // Platter: a flat dish on a short column.
    QLinearGradient platter(at(0, 6), at(0, 10));
    platter.setColorAt(0, kBodyLight);
    platter.setColorAt(1, kBodyShade);
    painter.setBrush(platter);
    painter.drawRoundedRect(QRectF(at(4, 6), at(28, 9.5)), 1.2 * u, 1.2 * u);
    painter.setBrush(kBodyShade);
    painter.drawRect(QRectF(at(14.5, 9.5), at(17.5, 13)));

    // Body: a trapezoid, lighter on top.
    QPainterPath body;
    body.moveTo(at(7, 13));
    body.lineTo(at(25, 13));
    body.lineTo(at(29, 27));
    body.lineTo(at(3, 27));
    body.closeSubpath();
    QLinearGradient bodyShade(at(0, 13), at(0, 27));
    bodyShade.setColorAt(0, kBodyLight);
    bodyShade.setColorAt(1, kBodyShade);
    painter.setBrush(bodyShade);
    painter.drawPath(body);

    // Display window with a reading.
    const QRectF display(at(9, 16), at(23, 23));
    painter.setBrush(kDisplayGlass);
    painter.drawRoundedRect(display, 0.8 * u, 0.8 * u);
    if (withDigits) {
        // The largest digits that fit the window with a margin.
        const QString reading = QStringLiteral("1.250");
        int cell = int(display.height() * 0.85);
        QFont digits = arialWithCellHeight(cell, true);
        // Shrinks the font one step at a time until the reading leaves 0.8 u free on both sides.
        // With u = 3.5 the window is 49 x 24.5, so the search starts at 20 and accepts a width of
        // up to 43.4. The floor of 6 ends the loop even if the text is still too wide.
        while (cell > 6 &&
               QFontMetricsF(digits).horizontalAdvance(reading) > display.width() - 1.6 * u) {
            digits = arialWithCellHeight(--cell, true);
        }
        painter.setFont(digits);
        painter.setPen(kDisplayGreen);
        painter.drawText(display.adjusted(0, 0, -0.8 * u, 0), Qt::AlignRight | Qt::AlignVCenter,
                         reading);
        // Text needs a pen but the shapes do not; without this reset the feet would get a green
        // outline.
        painter.setPen(Qt::NoPen);
    } else {
        // A plain bar stands in for the digits: in a 16 pixel icon the window is only about 3.3
        // pixels high.
        painter.setBrush(kDisplayGreen);
        painter.drawRect(QRectF(at(12, 18.8), at(20.5, 20.2)));
    }
    // Feet.
    painter.setBrush(kDeepBlue.darker(140));
    painter.drawRect(QRectF(at(5, 27), at(8, 28.5)));
    painter.drawRect(QRectF(at(24, 27), at(27, 28.5)));
}

QPixmap iconPixmap(int size) {
    QPixmap pixmap(size, size);
    // A new pixmap's content is undefined, and the rounded tile leaves the corners unpainted, so
    // they must be cleared first.
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    // The half-pixel inset keeps the smoothed edge inside the pixmap: for size 32 the tile runs
    // from 0.5 to 31.5.
    const QRectF tile(0.5, 0.5, size - 1, size - 1);
    QLinearGradient background(tile.topLeft(), tile.bottomLeft());
    background.setColorAt(0, kSteelBlue);
    background.setColorAt(1, kDeepBlue);
    painter.setPen(Qt::NoPen);
    painter.setBrush(background);
    painter.drawRoundedRect(tile, size / 6.0, size / 6.0);
    paintScale(painter, tile, false);
    return pixmap;
}

}  // namespace

QIcon applicationIcon() {
    QIcon icon;
    // Each size is painted on its own, not scaled from one picture, so small icons keep their
    // proportions and smooth edges.
    for (int size : {16, 24, 32, 48, 64, 128}) icon.addPixmap(iconPixmap(size));
    return icon;
}

QPixmap aboutPicture() {
    QPixmap pixmap(300, 143);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);

    QLinearGradient sky(0, 0, 300, 143);
    sky.setColorAt(0, kSteelBlue);
    sky.setColorAt(1, kDeepBlue);
    // Covers the whole pixmap, so no clearing is needed here, unlike in iconPixmap.
    painter.fillRect(pixmap.rect(), sky);

    // Faint weighing-range arcs behind the scale.
    painter.setPen(QPen(QColor(255, 255, 255, 28), 2));
    painter.setBrush(Qt::NoBrush);
    // Six circles, with radii 40, 58 and so on to 130. Their centre lies 7 pixels below the bottom
    // edge, so only their upper arcs show.
    for (int r = 40; r <= 130; r += 18) painter.drawEllipse(QPointF(62, 150), r, r);

    paintScale(painter, QRectF(8, 20, 112, 112), true);

    // A serial cable from the scale's back to the title.
    QPainterPath cable;
    cable.moveTo(112, 104);
    cable.cubicTo(130, 120, 140, 88, 156, 92);
    painter.setPen(QPen(QColor(0xf2, 0xc1, 0x4e), 2.2, Qt::SolidLine, Qt::RoundCap));
    painter.drawPath(cable);
    painter.setBrush(QColor(0xf2, 0xc1, 0x4e));
    painter.setPen(Qt::NoPen);
    // The cable ends at (156, 92), just inside the left edge of this plug and at half its height,
    // so the plug hides the line's round end.
    painter.drawRoundedRect(QRectF(155, 87, 10, 10), 2, 2);

    painter.setPen(Qt::white);
    QFont title = arialWithCellHeight(40, true);
    painter.setFont(title);
    painter.drawText(QRectF(126, 18, 170, 44), Qt::AlignLeft | Qt::AlignVCenter,
                     QStringLiteral("DemoJol"));
    QFont subtitle = arialWithCellHeight(15, false);
    painter.setFont(subtitle);
    painter.setPen(QColor(0xdc, 0xe8, 0xf2));
    painter.drawText(QRectF(128, 60, 170, 18), Qt::AlignLeft | Qt::AlignVCenter,
                     QStringLiteral("service and test program"));
    painter.drawText(QRectF(172, 84, 124, 18), Qt::AlignLeft | Qt::AlignVCenter,
                     QStringLiteral("RS-232 A/D board"));
    QFont families = arialWithCellHeight(12, false);
    painter.setFont(families);
    painter.setPen(QColor(255, 255, 255, 170));
    painter.drawText(QRectF(128, 116, 168, 16), Qt::AlignLeft | Qt::AlignVCenter,
                     QStringLiteral("Zantor  Telvo  Orvel  Sivra  Quavin"));
    return pixmap;
}

}  // namespace demojol
