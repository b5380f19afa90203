#include "about_box.h"

#include <QLabel>
#include <QPushButton>

#include "artwork.h"
#include "resource_fonts.h"

namespace demojol {

AboutBox::AboutBox(QWidget *parent) : QDialog(parent) {
    setObjectName(QStringLiteral("aboutBox"));
    setWindowTitle(QStringLiteral("About DemoJol"));
    setFont(resourceFont(ResourceFont::Dialog));
    // Taken from font(), so setFont must come first, or the positions below would follow another
    // font.
    const DialogUnits units(font());

    auto *icon = new QLabel(this);
    icon->setPixmap(applicationIcon().pixmap(32, 32));
    // Only the position follows the font; the size stays at the pixmap's 32 pixels.
    icon->setGeometry(QRect(units.x(11), units.y(12), 32, 32));

    auto *version = new QLabel(QStringLiteral("DemoJol Version 1.6.5"), this);
    version->setObjectName(QStringLiteral("aboutVersion"));
    version->setGeometry(units.rect(40, 10, 150, 8));
    auto *copyright = new QLabel(QStringLiteral("Copyright (C) 2026 the pondus project"), this);
    copyright->setObjectName(QStringLiteral("aboutCopyright"));
    copyright->setGeometry(units.rect(40, 25, 150, 8));

    auto *ok = new QPushButton(QStringLiteral("OK"), this);
    ok->setDefault(true);
    ok->setGeometry(units.rect(198, 7, 50, 14));
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);

    setFixedSize(units.size(255, 48));
}

}  // namespace demojol
