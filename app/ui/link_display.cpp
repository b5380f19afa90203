#include "link_display.h"

namespace demojol {

namespace {

// The digits of a vanished scale fade and the glass gets a red rim: no one should sell by them.
const char *const kStaleDisplayStyle =
    "QLabel { background: #2a2a2a; color: #6f7a74; border: 2px solid #c0392b;"
    " border-radius: 4px; }";
const char *const kStableStyle =
    "QLabel { background: #13201a; color: #7cf5a8; border: 1px solid #0a120e;"
    " border-radius: 3px; }";
const char *const kMarkOnStyle =
    "QLabel { background: #2e9d5b; color: white; border-radius: 3px; font-weight: bold; }";
const char *const kMarkOffStyle = "QLabel { color: #5b6670; }";
const char *const kOnlineStyle = "QLabel { color: #1e7a3c; font-weight: bold; }";
const char *const kOfflineStyle =
    "QLabel { background: #c0392b; color: white; font-weight: bold; }";

}  // namespace

LinkDisplay::LinkDisplay(QDialog *dialog, const DialogUnits &units, QLabel *weight, QLabel *tare)
    : weight_(weight), tare_(tare), liveStyle_(weight->styleSheet()) {
    auto *frame = new QGroupBox(QStringLiteral("Stable weight"), dialog);
    frame->setObjectName(QStringLiteral("stableWeightFrame"));
    frame->setGeometry(units.rect(399, 87, 69, 52));

    stableWeight_ = new QLabel(dialog);
    stableWeight_->setObjectName(QStringLiteral("stableWeight"));
    stableWeight_->setGeometry(units.rect(403, 98, 61, 22));
    stableWeight_->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    stableWeight_->setFont(arialWithCellHeight(24, true));
    stableWeight_->setStyleSheet(QLatin1String(kStableStyle));
    stableWeight_->setIndent(units.x(2));

    stableMark_ = new QLabel(dialog);
    stableMark_->setObjectName(QStringLiteral("stableMark"));
    stableMark_->setGeometry(units.rect(403, 123, 61, 11));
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
    link_->setText(text);
    link_->setStyleSheet(QLatin1String(link == Link::Online    ? kOnlineStyle
                                       : link == Link::Offline ? kOfflineStyle
                                                               : ""));
}

void LinkDisplay::setReadingStale(bool stale) {
    stale_ = stale;
    for (QLabel *display : {weight_, tare_}) {
        display->setStyleSheet(stale ? QLatin1String(kStaleDisplayStyle) : liveStyle_);
        display->setToolTip(stale ? QStringLiteral("The scale is offline: this is its last "
                                                   "reading, not the weight on the platter")
                                  : QString());
    }
}

void LinkDisplay::showStableWeight(const QString &weight, bool current) {
    stableWeight_->setText(weight);
    stableMark_->setText(weight.isEmpty() ? QString()
                         : current        ? QStringLiteral("STABLE")
                                          : QStringLiteral("last stable"));
    stableMark_->setStyleSheet(QLatin1String(current ? kMarkOnStyle : kMarkOffStyle));
}

}  // namespace demojol
