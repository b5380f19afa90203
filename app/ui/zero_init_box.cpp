/*
 * Builds a box with a large message above a centred button, and lets the message change while the
 * box is shown. The layout holds the box at its contents' size, so setText centres it again after
 * a change.
 */
#include "zero_init_box.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

#include "core/power_on_zero.h"
#include "resource_fonts.h"

namespace demojol {

ZeroInitBox::ZeroInitBox(QWidget *parent, std::function<void()> onBootAnyway)
    : ModelessBox(parent) {
    setObjectName(QStringLiteral("zeroInitBox"));
    setFont(resourceFont(ResourceFont::Page));
    // Measured from the font set just above. With a base of 8 by 16, x(22) is (22 * 8 + 2) / 4 =
    // 44 pixels and y(14) is (14 * 16 + 4) / 8 = 28.
    const DialogUnits units(font());

    text_ = new QLabel(PowerOnZero::removeItemText(), this);
    text_->setObjectName(QStringLiteral("zeroInitText"));
    text_->setFont(arialWithCellHeight(24, true));

    bootAnyway_ = new QPushButton(QStringLiteral("Boot Anyway"), this);
    bootAnyway_->setObjectName(QStringLiteral("bootAnywayButton"));
    bootAnyway_->setDefault(true);
    bootAnyway_->setMinimumSize(units.size(50, 14));
    connect(bootAnyway_, &QPushButton::clicked, this, std::move(onBootAnyway));

    auto *cancel = new QPushButton(QStringLiteral("Cancel"), this);
    cancel->setEnabled(false);
    cancel->hide();

    // Three lines of large text would not fit the resource's one-line field: the box grows
    // around them, with the resource's margins.
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(units.x(22), units.y(14), units.x(22), units.y(10));
    column->setSpacing(units.y(10));
    column->addWidget(text_);
    auto *row = new QHBoxLayout;
    row->addStretch();
    row->addWidget(bootAnyway_);
    row->addStretch();
    column->addLayout(row);
    column->setSizeConstraint(QLayout::SetFixedSize);
}

void ZeroInitBox::setText(const QString &text) {
    if (text == text_->text()) return;
    text_->setText(text);
    if (!isVisible()) return;
    // Resizes the box now rather than in a later event, so that size() below already fits the new
    // text.
    layout()->activate();
    QRect place(QPoint(), size());
    place.moveCenter(parentWidget()->window()->geometry().center());
    move(place.topLeft());
}

}  // namespace demojol
