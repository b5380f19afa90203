/*
 * Lays out the page in dialog units and passes each button press on to the core object. The page
 * keeps no copy of the block: saving and stepping hand the core the bits as they stand in the
 * field at the moment of the click. In the other direction, showItem and showText put an item or a
 * dump on the page. The core is held by reference and has to outlive the page.
 */
#include "spec_page.h"

#include <QPushButton>
#include <functional>

#include "page_controls.h"
#include "resource_fonts.h"

namespace demojol {

SpecPage::SpecPage(SpecPageCore &core, QWidget *parent) : QWidget(parent), core_(core) {
    setObjectName(QStringLiteral("specPage"));
    setFont(resourceFont(ResourceFont::Page));
    // Measured from the page's own font, so setFont has to come first. At an average character
    // width of 8, a width of 50 units gives 50 * 8 / 4 = 100 pixels.
    const DialogUnits units(font());

    const auto button = [this](const QString &name, const QString &caption, QRect place,
                               std::function<void()> action) {
        return addPushButton(this, name, caption, place, std::move(action));
    };

    label_ = new QLabel(this);
    label_->setObjectName(QStringLiteral("specPositionLabel"));
    label_->setAlignment(Qt::AlignCenter);
    label_->setGeometry(units.rect(7, 7, 50, 17));
    bits_ = new QLineEdit(this);
    bits_->setObjectName(QStringLiteral("specBits"));
    bits_->setAlignment(Qt::AlignCenter);
    bits_->setGeometry(units.rect(58, 7, 55, 18));

    button(QStringLiteral("specReadButton"), QStringLiteral("SPEC Read"),
           units.rect(115, 7, 50, 19), [this] { core_.readSpec(); });
    button(QStringLiteral("specSaveButton"), QStringLiteral("SPEC Save"),
           units.rect(115, 26, 50, 19), [this] { core_.save(bits_->text()); });
    button(QStringLiteral("specPrevButton"), QStringLiteral("PREV"), units.rect(7, 29, 50, 14),
           [this] { core_.previous(bits_->text()); });
    button(QStringLiteral("specNextButton"), QStringLiteral("NEXT"), units.rect(58, 29, 50, 14),
           [this] { core_.next(bits_->text()); });
    button(QStringLiteral("writeToFileButton"), QStringLiteral("WriteToFile"),
           units.rect(183, 7, 50, 19), [this] { core_.writeToFile(); });
    button(QStringLiteral("readFromFileButton"), QStringLiteral("ReadFromFile"),
           units.rect(183, 26, 50, 19), [this] { core_.readFromFile(); });
    // Restoring the board's factory block is part of the page, but never offered.
    QPushButton *factoryDefault =
        button(QStringLiteral("factoryDefaultButton"), QStringLiteral("Factory Default"),
               units.rect(168, 82, 55, 14), [this] { core_.restoreDefault(); });
    // Disabled as well as hidden, so that a click() from the program does nothing either.
    factoryDefault->setEnabled(false);
    factoryDefault->hide();

    text_ = new QLabel(this);
    text_->setObjectName(QStringLiteral("specText"));
    // Plain text keeps the label from taking a "<" in the text for markup.
    text_->setTextFormat(Qt::PlainText);
    text_->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    text_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    // The field reaches below the page in the System font's units; the text is six lines at
    // most (a dump's header, an empty line and four lines of ten bytes), which fit.
    QRect textPlace = units.rect(7, 47, 229, 88);
    // With a character height and line spacing of 16, 88 units are 176 pixels, cut here to 7 * 16
    // = 112.
    textPlace.setHeight(qMin(textPlace.height(), 7 * fontMetrics().lineSpacing()));
    text_->setGeometry(textPlace);

    addUnusedOkAndCancel(this);
}

void SpecPage::showItem(const QString &label, const QString &bits, bool focus) {
    label_->setText(label);
    bits_->setText(bits);
    if (!focus) return;
    // Needed because focus given for this reason does not select the text, as tabbing into the
    // field would.
    bits_->selectAll();
    bits_->setFocus(Qt::OtherFocusReason);
}

void SpecPage::showText(const QString &text) {
    text_->setText(text);
}

}  // namespace demojol
