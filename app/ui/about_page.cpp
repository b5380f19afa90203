/*
 * Lays out the page's picture, version labels and Help button at positions derived from the page
 * font. The version texts take two steps: the setters in the header only store them, and showTexts
 * later copies them into the labels. The Help button goes through openHelp to the page's own help
 * viewer.
 */
#include "about_page.h"

#include <QDir>
#include <QPushButton>

#include "artwork.h"
#include "page_controls.h"
#include "resource_fonts.h"

namespace demojol {

AboutPage::AboutPage(QWidget *parent) : QWidget(parent), helpViewer_(this) {
    setObjectName(QStringLiteral("aboutPage"));
    setFont(resourceFont(ResourceFont::Page));
    const DialogUnits units(font());

    auto *picture = new QLabel(this);
    picture->setObjectName(QStringLiteral("aboutPicture"));
    const QPixmap pixmap = aboutPicture();
    picture->setPixmap(pixmap);
    // A picture control takes the size of its bitmap.
    picture->setGeometry(QRect(QPoint(units.x(7), units.y(7)), pixmap.size()));

    driverVersion_ = new QLabel(this);
    driverVersion_->setObjectName(QStringLiteral("driverVersionLabel"));
    driverVersion_->setGeometry(units.rect(7, 82, 94, 11));
    // This text stands only until the first showTexts call, while the driver label above starts
    // empty.
    programVersion_ = new QLabel(QStringLiteral("v1.7.0"), this);
    programVersion_->setObjectName(QStringLiteral("programVersionLabel"));
    programVersion_->setGeometry(units.rect(7, 97, 94, 11));
    auto *credit = new QLabel(QStringLiteral("pondus project, 2026-12-14"), this);
    credit->setObjectName(QStringLiteral("creditLabel"));
    credit->setGeometry(units.rect(7, 113, 94, 11));

    auto *help = new QPushButton(QStringLiteral("Help"), this);
    help->setObjectName(QStringLiteral("helpButton"));
    help->setGeometry(units.rect(117, 82, 50, 36));
    connect(help, &QPushButton::clicked, this, &AboutPage::openHelp);

    addUnusedOkAndCancel(this);
}

// Call it after the setters: a text that was never set is empty and blanks its label.
void AboutPage::showTexts() {
    programVersion_->setText(programVersionText_);
    driverVersion_->setText(driverVersionText_);
}

// The folder is read at each click, so the manual's path follows a later change of the current
// directory.
void AboutPage::openHelp() {
    // Whether the manual opened or not, nothing is reported.
    helpViewer_.showHtmlHelp(helpFilePath(QDir::currentPath()));
}

}  // namespace demojol
