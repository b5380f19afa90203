// The fonts of the dialog resources and the conversion of their dialog units to pixels.
//
// "MS Sans Serif" and "Arial" resolve to Liberation Sans, whose metrics match Arial's;
// "System" to Liberation Sans at the System font's 16-pixel cell; "Arial Black" to the
// boldest sans available.
#pragma once

#include <QFont>
#include <QRect>

namespace demojol {

enum class ResourceFont {
    Dialog,    // "MS Sans Serif" 8: the main dialog and the About box
    Page,      // "System" 10: the tab pages and the power-on zero box
    WaitFrame  // "Arial Black" 14: the "Please wait...." box
};

QFont resourceFont(ResourceFont which);

// Makes the application's default font (what message boxes and widgets with a style sheet of
// their own fall back to) DejaVu Sans at the platform's size, named exactly: a machine's own
// preference for "sans-serif" then changes nothing in the program's windows. Called once,
// after the QApplication is made.
void useProgramFonts();

// The fixed-width font of listings (the Traffic page's frames): DejaVu Sans Mono, named
// exactly, so that what a machine prefers for "monospace" never changes the page's layout.
// The size is the platform's fixed font's.
QFont listingFont();

// Arial in bold (or not) with the given cell height in pixels, as a Windows font of that
// height is: the display font has 48, the boxes' texts 24.
QFont arialWithCellHeight(int cellHeight, bool bold);

// The height of a font's cell in pixels: ascent and descent.
int fontCellHeight(const QFont &font);

// Dialog units of a font: x * average character width / 4, y * character height / 8, with
// the average width measured over the 52 letters as Windows measures it.
class DialogUnits {
  public:
    explicit DialogUnits(const QFont &font);
    int x(int units) const;
    int y(int units) const;
    QRect rect(int x, int y, int width, int height) const;
    QSize size(int width, int height) const;

  private:
    int baseX_;
    int baseY_;
};

}  // namespace demojol
