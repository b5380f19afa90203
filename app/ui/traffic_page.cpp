/*
 * Shows the line's traffic as a list below a row of buttons and the counters. Frames are pushed:
 * the monitor's callback hands them to addFrames, which puts them into the model that the tree
 * view reads. The counters are pulled from the same monitor by a timer instead. The buttons act on
 * the monitor, and Clear empties the model as well.
 */
#include "traffic_page.h"

#include <QFontMetrics>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QScrollBar>
#include <QStyle>
#include <QVBoxLayout>

#include "page_controls.h"
#include "resource_fonts.h"

namespace demojol {

TrafficPage::TrafficPage(TrafficMonitor &monitor, OperatorInterface &operatorInterface,
                         QWidget *parent)
    : QWidget(parent),
      monitor_(monitor),
      operator_(operatorInterface),
      model_(TrafficMonitor::kKeptFrames,
             [&monitor](const TrafficFrame &frame) { return monitor.timeText(frame); }) {
    setObjectName(QStringLiteral("trafficPage"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(4, 4, 4, 4);
    layout->setSpacing(3);

    auto *buttons = new QHBoxLayout;
    // The handler looks pause_ up when it runs, since the pointer is assigned only once
    // addPushButton has returned.
    pause_ = addPushButton(this, QStringLiteral("trafficPauseButton"), QStringLiteral("Pause"), {},
                           [this] {
                               monitor_.setPaused(pause_->isChecked());
                               pause_->setText(pause_->isChecked() ? QStringLiteral("Resume")
                                                                   : QStringLiteral("Pause"));
                           });
    pause_->setCheckable(true);
    QPushButton *clear = addPushButton(this, QStringLiteral("trafficClearButton"),
                                       QStringLiteral("Clear"), {}, [this] {
                                           // The model holds rows of its own, so clearing the
                                           // monitor alone would leave the old frames in the list.
                                           monitor_.clear();
                                           model_.clear();
                                       });
    QPushButton *save = addPushButton(this, QStringLiteral("trafficSaveButton"),
                                      QStringLiteral("Save..."), {}, [this] { this->save(); });
    for (QPushButton *button : {pause_, clear, save}) {
        button->setAutoDefault(false);
        buttons->addWidget(button);
    }
    buttons->addStretch();
    layout->addLayout(buttons);

    counters_ = new QLabel(this);
    counters_->setObjectName(QStringLiteral("trafficCounters"));
    counters_->setTextFormat(Qt::PlainText);
    counters_->setWordWrap(true);
    layout->addWidget(counters_);

    list_ = new QTreeView(this);
    list_->setObjectName(QStringLiteral("trafficList"));
    list_->setRootIsDecorated(false);
    // Lets the view take one row's height for all of them, without asking for cells off screen,
    // which the model would then have to format.
    list_->setUniformRowHeights(true);
    list_->setModel(&model_);
    list_->setFont(listingFont());
    list_->header()->setStretchLastSection(true);
    // The time and the direction whole in the list's fixed-width font; the others take what
    // is left and show their whole text on hovering.
    const QFontMetrics metrics(list_->font());
    const int padding = 2 * list_->style()->pixelMetric(QStyle::PM_HeaderMargin) + 8;
    const int columnWidths[] = {metrics.horizontalAdvance(QStringLiteral("00:00:00.000")) + padding,
                                qMax(30, metrics.horizontalAdvance(QStringLiteral("<<")) + padding),
                                190, 130, 110, 150};
    // Sets six of the seven columns; the last, Status, stretches over the rest. The header has no
    // columns to size before setModel, so this must come after it.
    for (int column = 0; column < int(std::size(columnWidths)); ++column) {
        list_->setColumnWidth(column, columnWidths[column]);
    }
    layout->addWidget(list_, 1);

    monitor_.setFramesAdded([this](const std::vector<TrafficFrame> &frames) { addFrames(frames); });
    connect(&counterTimer_, &QTimer::timeout, this, &TrafficPage::refreshCounters);
    counterTimer_.start(500);
    refreshCounters();
}

void TrafficPage::refreshCounters() {
    counters_->setText(monitor_.countersText());
}

void TrafficPage::addFrames(const std::vector<TrafficFrame> &frames) {
    QScrollBar *scroll = list_->verticalScrollBar();
    // Read before the rows go in, because they can raise the maximum. A list too short to scroll
    // has 0 for both and counts as at the end.
    const bool atEnd = scroll->value() == scroll->maximum();
    model_.add(frames);
    // Follows the line unless the technician scrolled back to look at something; a page that
    // is not shown follows when it is shown.
    if (atEnd && isVisible()) list_->scrollToBottom();
}

void TrafficPage::showEvent(QShowEvent *event) {
    QWidget::showEvent(event);
    // Jumps to the newest frame at every showing, even if the list was scrolled back before the
    // page was hidden.
    list_->scrollToBottom();
}

void TrafficPage::save() {
    const QString path = operator_.chooseFileToWrite();
    if (path.isEmpty()) return;
    const QString why = monitor_.save(path);
    // An empty reason means success. Path and reason go into one arg call, so that a "%2" within
    // the path is not taken for a placeholder.
    if (!why.isEmpty()) {
        operator_.tell(QStringLiteral("The traffic could not be saved to %1:\n%2").arg(path, why),
                       OperatorInterface::Icon::Warning);
    }
}

}  // namespace demojol
