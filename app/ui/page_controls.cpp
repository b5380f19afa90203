#include "page_controls.h"

#include <QStyleOptionButton>
#include <QStylePainter>

namespace demojol {

namespace {

// Where a caption may be broken, in the order they are preferred: at a space (which is
// dropped), before an opening parenthesis, so that a command's letter goes below its name,
// and where a lower-case letter is followed by a capital.
enum class Break { Space, Parenthesis, Capital };

// The two lines of caption broken at a place of that kind whose longer line is the shortest;
// empty when there is none.
QStringList brokenAt(const QString &caption, Break kind, const QFontMetrics &metrics) {
    QStringList best;
    int bestWidth = 0;
    for (qsizetype i = 1; i < caption.size(); ++i) {
        const QChar before = caption[i - 1];
        const QChar at = caption[i];
        const bool place = kind == Break::Space         ? before == u' '
                           : kind == Break::Parenthesis ? at == u'('
                                                        : before.isLower() && at.isUpper();
        if (!place) continue;
        const QStringList lines = {caption.left(kind == Break::Space ? i - 1 : i), caption.mid(i)};
        const int width =
            qMax(metrics.horizontalAdvance(lines[0]), metrics.horizontalAdvance(lines[1]));
        if (best.isEmpty() || width < bestWidth) {
            best = lines;
            bestWidth = width;
        }
    }
    return best;
}

}  // namespace

QString PageButton::shownCaption() const {
    QStyleOptionButton option;
    initStyleOption(&option);
    const QFontMetrics metrics(font());
    // Half the style's margin on each side, so that no letter touches the button's edge.
    const int room = style()->subElementRect(QStyle::SE_PushButtonContents, &option, this).width() -
                     style()->pixelMetric(QStyle::PM_ButtonMargin, &option, this);
    const QString caption = text();
    if (metrics.horizontalAdvance(caption) <= room) return caption;
    for (Break kind : {Break::Space, Break::Parenthesis, Break::Capital}) {
        const QStringList lines = brokenAt(caption, kind, metrics);
        if (lines.isEmpty()) continue;
        if (metrics.horizontalAdvance(lines[0]) <= room &&
            metrics.horizontalAdvance(lines[1]) <= room) {
            return lines.join(u'\n');
        }
    }
    return caption;
}

void PageButton::paintEvent(QPaintEvent *) {
    QStylePainter painter(this);
    QStyleOptionButton option;
    initStyleOption(&option);
    option.text = shownCaption();
    painter.drawControl(QStyle::CE_PushButton, option);
}

QPushButton *addPushButton(QWidget *page, const QString &name, const QString &caption, QRect place,
                           std::function<void()> action) {
    auto *button = new PageButton(caption, page);
    button->setObjectName(name);
    button->setGeometry(place);
    QObject::connect(button, &QPushButton::clicked, page, std::move(action));
    return button;
}

void addUnusedOkAndCancel(QWidget *page) {
    for (const QString &caption : {QStringLiteral("OK"), QStringLiteral("Cancel")}) {
        auto *unused = new QPushButton(caption, page);
        unused->setEnabled(false);
        unused->hide();
    }
}

}  // namespace demojol
