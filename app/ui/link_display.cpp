#include "link_display.h"

namespace demojol {

namespace {

const char *const kMarkOnStyle =
    "QLabel { background: #2e9d5b; color: white; border-radius: 3px; font-weight: bold; }";
const char *const kMarkOffStyle = "QLabel { color: #5b6670; }";
const char *const kOnlineStyle = "QLabel { color: #1e7a3c; font-weight: bold; }";
const char *const kOfflineStyle =
    "QLabel { background: #c0392b; color: white; font-weight: bold; }";

}  // namespace

LinkDisplay::LinkDisplay(QDialog *dialog, const DialogUnits &units, DisplayLabel *weight,
                         DisplayLabel *tare)
    : weight_(weight), tare_(tare), liveLook_(weight->look()) {
    // Below the AD-Type box, in the column of Start and Exit: the tab sheet reaches to 406.
    auto *frame = new QGroupBox(QStringLiteral("Stable weight"), dialog);
    frame->setObjectName(QStringLiteral("stableWeightFrame"));
    frame->setGeometry(units.rect(409, 87, 60, 52));

    stableWeight_ = new DisplayLabel(dialog);
    stableWeight_->setObjectName(QStringLiteral("stableWeight"));
    stableWeight_->setGeometry(units.rect(412, 98, 54, 22));
    stableWeight_->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    stableWeight_->setFont(arialWithCellHeight(24, true));
    stableWeight_->setLook(DisplayLabel::liveLook(1, 3));
    stableWeight_->setIndent(units.x(2));

    stableMark_ = new QLabel(dialog);
    stableMark_->setObjectName(QStringLiteral("stableMark"));
    stableMark_->setGeometry(units.rect(412, 123, 54, 11));
    stableMark_->setAlignment(Qt::AlignCenter);

    link_ = new QLabel(dialog);
    link_->setObjectName(QStringLiteral("linkState"));
    link_->setGeometry(units.rect(356, 317, 118, 11));
    link_->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    link_->setIndent(units.x(2));
    link_->raise();
    showStableWeight(QString(), false);
}

void LinkDisplay::showLink(Link link, const QString &text) {
    // The style first: it sets the font that the text is measured in.
    link_->setStyleSheet(QLatin1String(link == Link::Online    ? kOnlineStyle
                                       : link == Link::Offline ? kOfflineStyle
                                                               : ""));
    // A long port name keeps its beginning and its end, which tell ports apart; the whole
    // text is on the tooltip.
    const int room = link_->contentsRect().width() - qMax(link_->indent(), 0);
    const QString shown = link_->fontMetrics().elidedText(text, Qt::ElideMiddle, room);
    link_->setText(shown);
    link_->setToolTip(shown == text ? QString() : text);
}

void LinkDisplay::setReadingStale(bool stale, const QString &why) {
    stale_ = stale;
    for (DisplayLabel *display : {weight_, tare_}) {
        // The digits of a vanished scale fade and the glass gets a red rim: no one should
        // sell by them.
        display->setLook(stale ? DisplayLabel::staleLook() : liveLook_);
        display->setToolTip(stale ? why : QString());
    }
}

void LinkDisplay::showStableWeight(const QString &weight, bool current) {
    // Called with every reading: a label whose text stays is left alone, and the mark's
    // style (a style sheet costs a polish of the label) changes only when its state does.
    stableWeight_->setText(weight);
    stableMark_->setText(weight.isEmpty() ? QString()
                         : current        ? QStringLiteral("STABLE")
                                          : QStringLiteral("last stable"));
    if (!markStyled_ || markCurrent_ != current) {
        stableMark_->setStyleSheet(QLatin1String(current ? kMarkOnStyle : kMarkOffStyle));
        markStyled_ = true;
        markCurrent_ = current;
    }
}

}  // namespace demojol
