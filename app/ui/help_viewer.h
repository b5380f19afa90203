// The technician's manual in a modal viewer.
#pragma once

#include <QString>

class QWidget;

namespace demojol {

// "<directory>/help/Instruction.html": the manual is looked up below the current directory,
// not below the program's own.
QString helpFilePath(const QString &currentDirectory);

class HelpViewer {
  public:
    explicit HelpViewer(QWidget *owner) : owner_(owner) {}
    virtual ~HelpViewer() = default;

    // Opens the HTML page at path in a modal window over the owner. Returns 1 when it was
    // shown, 0 when not (no readable file at path); a failure shows nothing.
    int showHtmlHelp(const QString &path);

  private:
    QWidget *owner_;
};

}  // namespace demojol
