#include "traffic_page.h"

#include <QFontDatabase>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QScrollBar>
#include <QVBoxLayout>

#include "page_controls.h"

namespace demojol {

namespace {

// Received frames that the driver dropped stand out.
const QColor kDroppedColour(0xb0, 0x20, 0x20);
const QColor kSentColour(0x20, 0x40, 0x90);

}  // namespace

TrafficPage::TrafficPage(TrafficMonitor &monitor, OperatorInterface &operatorInterface,
                         QWidget *parent)
    : QWidget(parent), monitor_(monitor), operator_(operatorInterface) {
    setObjectName(QStringLiteral("trafficPage"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(4, 4, 4, 4);
    layout->setSpacing(3);

    auto *buttons = new QHBoxLayout;
    pause_ = addPushButton(this, QStringLiteral("trafficPauseButton"), QStringLiteral("Pause"), {},
                           [this] {
                               monitor_.setPaused(pause_->isChecked());
                               pause_->setText(pause_->isChecked() ? QStringLiteral("Resume")
                                                                   : QStringLiteral("Pause"));
                           });
    pause_->setCheckable(true);
    QPushButton *clear = addPushButton(this, QStringLiteral("trafficClearButton"),
                                       QStringLiteral("Clear"), {}, [this] {
                                           monitor_.clear();
                                           list_->clear();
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

    list_ = new QTreeWidget(this);
    list_->setObjectName(QStringLiteral("trafficList"));
    list_->setRootIsDecorated(false);
    list_->setUniformRowHeights(true);
    list_->setHeaderLabels({QStringLiteral("Time"), QStringLiteral("Dir"), QStringLiteral("Hex"),
                            QStringLiteral("Kind"), QStringLiteral("Command"),
                            QStringLiteral("Payload"), QStringLiteral("Status")});
    list_->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    list_->header()->setStretchLastSection(true);
    const int columnWidths[] = {92, 30, 190, 130, 110, 150};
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
    const bool atEnd = scroll->value() == scroll->maximum();
    QList<QTreeWidgetItem *> items;
    for (const TrafficFrame &frame : frames) {
        const FrameText text = describeFrame(frame);
        const QString status =
            text.verdict.isEmpty()
                ? text.status
                : (text.status.isEmpty() ? text.verdict : text.status + u' ' + text.verdict);
        auto *item = new QTreeWidgetItem(
            {monitor_.timeText(frame), frame.sent ? QStringLiteral(">>") : QStringLiteral("<<"),
             hexText(frame.bytes), text.kind, text.command, text.payload, status});
        // A long frame does not fit its column: the whole of it shows on hovering.
        item->setToolTip(Hex, item->text(Hex));
        if (!text.verdict.isEmpty()) {
            for (int column = 0; column < ColumnCount; ++column) {
                item->setForeground(column, kDroppedColour);
            }
        } else if (frame.sent) {
            for (int column = 0; column < ColumnCount; ++column) {
                item->setForeground(column, kSentColour);
            }
        }
        items.append(item);
    }
    list_->addTopLevelItems(items);
    const int excess = list_->topLevelItemCount() - int(TrafficMonitor::kKeptFrames);
    for (int i = 0; i < excess; ++i) delete list_->takeTopLevelItem(0);
    // Follows the line unless the technician scrolled back to look at something.
    if (atEnd) list_->scrollToBottom();
}

void TrafficPage::save() {
    const QString path = operator_.chooseFileToWrite();
    if (path.isEmpty()) return;
    const QString why = monitor_.save(path);
    if (!why.isEmpty()) {
        operator_.tell(QStringLiteral("The traffic could not be saved to %1:\n%2").arg(path, why),
                       OperatorInterface::Icon::Warning);
    }
}

}  // namespace demojol
