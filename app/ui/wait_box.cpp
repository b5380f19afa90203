#include "wait_box.h"

#include <QPushButton>

#include "resource_fonts.h"

namespace demojol {

WaitBox::WaitBox(QWidget *parent) : ModelessBox(parent) {
    setObjectName(QStringLiteral("waitBox"));
    const DialogUnits units(resourceFont(ResourceFont::WaitFrame));
    // The resource's OK and Cancel exist but are never offered.
    for (const QString &caption : {QStringLiteral("OK"), QStringLiteral("Cancel")}) {
        auto *button = new QPushButton(caption, this);
        button->setAutoDefault(false);
        button->setEnabled(false);
        button->hide();
    }
    text_ = new QLabel(QStringLiteral("Please wait...."), this);
    text_->setObjectName(QStringLiteral("waitText"));
    text_->setFont(arialWithCellHeight(24, true));
    // Centred in its field, so that the box looks balanced whatever the font's width.
    text_->setAlignment(Qt::AlignCenter);
    // The text at 39,16 with the same margins around it on the right and below.
    QRect place = units.rect(39, 16, 61, 15);
    place.setWidth(qMax(place.width(), text_->sizeHint().width()));
    place.setHeight(qMax(place.height(), text_->sizeHint().height()));
    text_->setGeometry(place);
    setFixedSize(place.right() + 1 + units.x(39), place.bottom() + 1 + units.y(16));
}

}  // namespace demojol
