/*
 * Shows a local HTML page in its own modal window, which deletes itself when closed; showHtmlHelp
 * returns as soon as the window is open, not when it is closed.
 */
#include "help_viewer.h"

#include <QDialog>
#include <QDialogButtonBox>
#include <QFileInfo>
#include <QTextBrowser>
#include <QUrl>
#include <QVBoxLayout>

namespace demojol {

QString helpFilePath(const QString &currentDirectory) {
    return currentDirectory + QStringLiteral("/help/Instruction.html");
}

int HelpViewer::showHtmlHelp(const QString &path) {
    const QFileInfo file(path);
    // Checked before anything is created, so a failure leaves no empty window behind; a directory
    // at path counts as one.
    if (!file.isFile() || !file.isReadable()) return 0;

    auto *viewer = new QDialog(owner_);
    viewer->setObjectName(QStringLiteral("helpViewer"));
    viewer->setAttribute(Qt::WA_DeleteOnClose);
    viewer->setWindowTitle(QStringLiteral("DemoJol Help"));
    auto *browser = new QTextBrowser(viewer);
    browser->setObjectName(QStringLiteral("helpBrowser"));
    browser->setOpenExternalLinks(true);
    browser->setSource(QUrl::fromLocalFile(file.absoluteFilePath()));
    // A local page is loaded within setSource, so its title is known here; a page without one
    // keeps the default title.
    if (!browser->documentTitle().isEmpty()) viewer->setWindowTitle(browser->documentTitle());
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Close, viewer);
    QObject::connect(buttons, &QDialogButtonBox::rejected, viewer, &QDialog::reject);
    auto *column = new QVBoxLayout(viewer);
    column->addWidget(browser);
    column->addWidget(buttons);
    viewer->resize(760, 640);
    // Modal over the main dialog, whose notifications keep arriving while the manual is open.
    viewer->open();
    return 1;
}

}  // namespace demojol
