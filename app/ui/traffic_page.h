// The "Traffic" page: every frame sent and received, with its time, in hexadecimal and
// decoded, with pause, clear and save, and the line's counters. Its logic is TrafficMonitor's.
#pragma once

#include <QLabel>
#include <QPushButton>
#include <QTimer>
#include <QTreeWidget>
#include <QWidget>
#include <functional>
#include <vector>

#include "core/operator_interface.h"
#include "core/traffic_monitor.h"

namespace demojol {

class TrafficPage : public QWidget {
  public:
    enum Column { Time, Direction, Hex, Kind, Command, Payload, Status, ColumnCount };

    // The operator chooses the file to save to, and is told when it cannot be written.
    TrafficPage(TrafficMonitor &monitor, OperatorInterface &operatorInterface,
                QWidget *parent = nullptr);

    QTreeWidget *frameList() const { return list_; }
    QString countersText() const { return counters_->text(); }
    // Reads the counters now, as the page does twice a second.
    void refreshCounters();

  private:
    void addFrames(const std::vector<TrafficFrame> &frames);
    void save();

    TrafficMonitor &monitor_;
    OperatorInterface &operator_;
    QTreeWidget *list_ = nullptr;
    QLabel *counters_ = nullptr;
    QPushButton *pause_ = nullptr;
    QTimer counterTimer_;
};

}  // namespace demojol
