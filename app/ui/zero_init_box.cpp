/*
 * Builds a box with a three-line warning above one centred button and lets the layout determine
 * its size. A click only runs the caller's function; nothing here closes the box.
 */
#include "zero_init_box.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

#include "resource_fonts.h"

namespace demojol {

ZeroInitBox::ZeroInitBox(QWidget *parent, std::function<void()> onBootAnyway)
    : ModelessBox(parent) {
    setObjectName(QStringLiteral("zeroInitBox"));
    setFont(resourceFont(ResourceFont::Page));
    // Taken from the box's font, set just before; the larger font of the text does not affect the
    // margins.
    const DialogUnits units(font());

    text_ = new QLabel(QStringLiteral("Please remove the item on the plate...\n"
                                      "if you choose 'Boot Scale Anyway',\n"
                                      "the scale maybe out of work!"),
                       this);
    text_->setObjectName(QStringLiteral("zeroInitText"));
    text_->setFont(arialWithCellHeight(24, true));

    bootAnyway_ = new QPushButton(QStringLiteral("Boot Anyway"), this);
    bootAnyway_->setObjectName(QStringLiteral("bootAnywayButton"));
    bootAnyway_->setDefault(true);
    // A minimum only, so that a caption wider than 50 units still fits.
    bootAnyway_->setMinimumSize(units.size(50, 14));
    connect(bootAnyway_, &QPushButton::clicked, this, std::move(onBootAnyway));

    auto *cancel = new QPushButton(QStringLiteral("Cancel"), this);
    // Never added to the layout, so it takes up no room.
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
    // Holds the box at the layout's size hint, so the user cannot resize it.
    column->setSizeConstraint(QLayout::SetFixedSize);
}

}  // namespace demojol
