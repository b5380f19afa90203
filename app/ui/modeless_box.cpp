#include "modeless_box.h"

#include <QLayout>
#include <QPainter>

namespace demojol {

ModelessBox::ModelessBox(QWidget *parent) : QDialog(parent, Qt::Dialog | Qt::FramelessWindowHint) {
    setModal(false);
}

void ModelessBox::setBoxVisible(bool visible) {
    if (!visible) {
        hide();
        return;
    }
    if (isVisible()) return;
    // A box that grows around its text has its final size only once its layout has run,
    // which a hidden box's has not: centred before, it would grow to the right and down.
    if (QLayout *boxLayout = layout()) boxLayout->activate();
    if (const QWidget *owner = parentWidget()) {
        QRect place(QPoint(), size());
        place.moveCenter(owner->window()->geometry().center());
        move(place.topLeft());
    }
    show();
    raise();
}

void ModelessBox::paintEvent(QPaintEvent *event) {
    QDialog::paintEvent(event);
    // Without a caption the window manager draws no edge: draw a raised one.
    QPainter painter(this);
    const QPalette &colours = palette();
    painter.setPen(colours.color(QPalette::Light));
    painter.drawLine(0, 0, width() - 1, 0);
    painter.drawLine(0, 0, 0, height() - 1);
    painter.setPen(colours.color(QPalette::Shadow));
    painter.drawLine(0, height() - 1, width() - 1, height() - 1);
    painter.drawLine(width() - 1, 0, width() - 1, height() - 1);
    painter.setPen(colours.color(QPalette::Dark));
    painter.drawLine(1, height() - 2, width() - 2, height() - 2);
    painter.drawLine(width() - 2, 1, width() - 2, height() - 2);
}

}  // namespace demojol
