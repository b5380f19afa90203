// The technician's manual in a modeless viewer beside the main window, with a search.
#pragma once

#include <QPoint>
#include <QRect>
#include <QSize>
#include <QString>

class QWidget;

namespace demojol {

// "<directory>/help/Instruction.html": the manual is looked up below the current directory,
// not below the program's own.
QString helpFilePath(const QString &currentDirectory);

// Where the viewer of this size goes: beside the owner's window frame, on the right or else
// the left when the screen's room has space there; at the right of the room otherwise.
QPoint helpViewerPlace(const QRect &frame, QSize size, const QRect &room);

class HelpViewer {
  public:
    explicit HelpViewer(QWidget *owner) : owner_(owner) {}
    virtual ~HelpViewer() = default;

    // Opens the HTML page at path in a modeless window beside the owner's. Returns 1 when it
    // was shown, 0 when not (no readable file at path); a failure shows nothing.
    int showHtmlHelp(const QString &path);

  private:
    QWidget *owner_;
};

}  // namespace demojol
