/*
 * Each call builds a new window around a QTextBrowser that loads a local HTML page. The path is
 * checked before anything is built, and the placing is plain arithmetic on rectangles, kept apart
 * from the widgets. The controls are children of the window, which deletes itself on close, so
 * nothing is kept between calls.
 */
#include "help_viewer.h"

#include <QDialog>
#include <QDialogButtonBox>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QScreen>
#include <QShortcut>
#include <QTextBrowser>
#include <QUrl>
#include <QVBoxLayout>

namespace demojol {

namespace {

// The next place of text after the cursor, from the top again past the end.
void findNext(QTextBrowser *browser, const QString &text, QLabel *result) {
    if (text.isEmpty()) {
        result->clear();
        return;
    }
    bool found = browser->find(text);
    if (!found) {
        // A search goes on from the browser's cursor, so the second try needs it at the start. If
        // that fails too, the cursor stays there and the old selection is gone.
        QTextCursor top = browser->textCursor();
        top.movePosition(QTextCursor::Start);
        browser->setTextCursor(top);
        found = browser->find(text);
    }
    result->setText(found ? QString() : QStringLiteral("not found"));
}

}  // namespace

// Edges are x() plus width(), since QRect::right() is one pixel less. In a room 1920 wide from 0,
// a viewer 760 wide goes to 800 beside a frame at 100 that is 700 wide, as 1560 fits. With the
// frame at 900, 2360 does not fit, so it goes left to 140.
QPoint helpViewerPlace(const QRect &frame, QSize size, const QRect &room) {
    const int roomRight = room.x() + room.width();
    const int roomBottom = room.y() + room.height();
    // The inner qMax keeps the upper bound from falling below the lower when the viewer is taller
    // than the room; its top then stays at the room's.
    const int top = qBound(room.y(), frame.y(), qMax(room.y(), roomBottom - size.height()));
    const int afterFrame = frame.x() + frame.width();
    if (afterFrame + size.width() <= roomRight) return {afterFrame, top};
    if (frame.x() - size.width() >= room.x()) return {frame.x() - size.width(), top};
    return {qMax(room.x(), roomRight - size.width()), top};
}

QString helpFilePath(const QString &currentDirectory) {
    return currentDirectory + QStringLiteral("/help/Instruction.html");
}

int HelpViewer::showHtmlHelp(const QString &path) {
    const QFileInfo file(path);
    if (!file.isFile() || !file.isReadable()) return 0;

    auto *viewer = new QDialog(owner_);
    viewer->setObjectName(QStringLiteral("helpViewer"));
    viewer->setAttribute(Qt::WA_DeleteOnClose);
    viewer->setWindowTitle(QStringLiteral("DemoJol Help"));
    auto *browser = new QTextBrowser(viewer);
    browser->setObjectName(QStringLiteral("helpBrowser"));
    browser->setOpenExternalLinks(true);
    browser->setSource(QUrl::fromLocalFile(file.absoluteFilePath()));
    // Must follow setSource, which loads the page and with it the title.
    if (!browser->documentTitle().isEmpty()) viewer->setWindowTitle(browser->documentTitle());

    // Ctrl+F opens the search line; Enter finds the next place.
    auto *search = new QLineEdit(viewer);
    search->setObjectName(QStringLiteral("helpSearch"));
    search->setPlaceholderText(QStringLiteral("Find in the manual"));
    auto *result = new QLabel(viewer);
    result->setObjectName(QStringLiteral("helpSearchResult"));
    auto *searchRow = new QWidget(viewer);
    auto *row = new QHBoxLayout(searchRow);
    row->setContentsMargins(0, 0, 0, 0);
    row->addWidget(search);
    row->addWidget(result);
    searchRow->hide();
    auto *find = new QShortcut(QKeySequence::Find, viewer);
    QObject::connect(find, &QShortcut::activated, viewer, [searchRow, search] {
        searchRow->show();
        search->setFocus(Qt::ShortcutFocusReason);
        search->selectAll();
    });
    QObject::connect(search, &QLineEdit::returnPressed, viewer,
                     [browser, search, result] { findNext(browser, search->text(), result); });

    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Close, viewer);
    // Close has the reject role, so the box emits rejected for it.
    QObject::connect(buttons, &QDialogButtonBox::rejected, viewer, &QDialog::reject);
    auto *column = new QVBoxLayout(viewer);
    column->addWidget(browser);
    column->addWidget(searchRow);
    column->addWidget(buttons);
    viewer->resize(760, 640);
    // Modeless beside the main window: the technician reads the manual while he works.
    viewer->setModal(false);
    const QWidget *window = owner_->window();
    // Without a screen this frame is also the room: neither side fits, and the viewer overlaps its
    // owner.
    const QRect frame = window->frameGeometry();
    viewer->move(helpViewerPlace(frame, viewer->frameGeometry().size(),
                                 window->screen() ? window->screen()->availableGeometry() : frame));
    viewer->show();
    return 1;
}

}  // namespace demojol
