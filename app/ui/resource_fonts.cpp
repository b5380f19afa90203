#include "resource_fonts.h"

#include <QApplication>
#include <QFontDatabase>
#include <QFontMetricsF>
#include <QStringList>
#include <QtMath>

namespace demojol {

namespace {

// The first preferred family that is installed, else a free one with Arial's metrics.
QFont sans(const QStringList &preferred) {
    QFont font;
    font.setFamilies(preferred + QStringList{QStringLiteral("Liberation Sans"),
                                             QStringLiteral("Arimo"), QStringLiteral("Arial"),
                                             QStringLiteral("Helvetica")});
    font.setStyleHint(QFont::SansSerif);
    return font;
}

// Rounds like the MulDiv that converts dialog units on Windows.
int scale(int units, int base, int divisor) {
    return (units * base + divisor / 2) / divisor;
}

}  // namespace

QFont resourceFont(ResourceFont which) {
    switch (which) {
        case ResourceFont::Dialog: {
            // 8 points are 11 whole pixels on the 96 dots per inch the resources were made for.
            QFont font = sans({QStringLiteral("MS Sans Serif")});
            font.setPixelSize(11);
            return font;
        }
        case ResourceFont::Page: {
            // The System font of a dialog resource ignores its point size: a 16-pixel cell.
            QFont font = sans({});
            font.setPixelSize(14);
            return font;
        }
        case ResourceFont::WaitFrame: {
            QFont font = sans({QStringLiteral("Arial Black")});
            font.setPixelSize(19);
            font.setWeight(QFont::Black);
            return font;
        }
    }
    return sans({});
}

void useProgramFonts() {
    QFont font = QApplication::font();
    font.setFamilies({QStringLiteral("DejaVu Sans"), QStringLiteral("Liberation Sans")});
    font.setStyleHint(QFont::SansSerif);
    QApplication::setFont(font);
}

QFont listingFont() {
    QFont font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    font.setFamilies({QStringLiteral("DejaVu Sans Mono"), QStringLiteral("Liberation Mono")});
    font.setStyleHint(QFont::Monospace);
    font.setFixedPitch(true);
    return font;
}

QFont arialWithCellHeight(int cellHeight, bool bold) {
    QFont font = sans({QStringLiteral("Arial")});
    font.setBold(bold);
    // The largest pixel size whose cell fits.
    int pixels = cellHeight;
    for (; pixels > 1; --pixels) {
        font.setPixelSize(pixels);
        if (fontCellHeight(font) <= cellHeight) break;
    }
    font.setPixelSize(pixels);
    return font;
}

int fontCellHeight(const QFont &font) {
    // Ascent and descent each rounded up to whole pixels, as a Windows font's cell is.
    const QFontMetricsF metrics(font);
    return qCeil(metrics.ascent()) + qCeil(metrics.descent());
}

DialogUnits::DialogUnits(const QFont &font) {
    const qreal letters = QFontMetricsF(font).horizontalAdvance(
        QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz"));
    baseX_ = (qRound(letters) / 26 + 1) / 2;
    baseY_ = fontCellHeight(font);
}

int DialogUnits::x(int units) const {
    return scale(units, baseX_, 4);
}

int DialogUnits::y(int units) const {
    return scale(units, baseY_, 8);
}

QRect DialogUnits::rect(int x, int y, int width, int height) const {
    return QRect(this->x(x), this->y(y), this->x(width), this->y(height));
}

QSize DialogUnits::size(int width, int height) const {
    return QSize(x(width), y(height));
}

}  // namespace demojol
