// The "Traffic" page: every frame sent and received, with its time, in hexadecimal and
// decoded, with pause, clear and save, and the line's counters. Its logic is TrafficMonitor's.
#pragma once

#include <QLabel>
#include <QPushButton>
#include <QTimer>
#include <QTreeView>
#include <QWidget>
#include <functional>
#include <vector>

#include "core/operator_interface.h"
#include "core/traffic_monitor.h"
#include "traffic_model.h"

namespace demojol {

class TrafficPage : public QWidget {
  public:
    using Column = TrafficModel::Column;
    static constexpr Column Time = TrafficModel::Time, Direction = TrafficModel::Direction,
                            Hex = TrafficModel::Hex, Kind = TrafficModel::Kind,
                            Command = TrafficModel::Command, Payload = TrafficModel::Payload,
                            Status = TrafficModel::Status;
    static constexpr int ColumnCount = TrafficModel::ColumnCount;

    // The operator chooses the file to save to, and is told when it cannot be written.
    TrafficPage(TrafficMonitor &monitor, OperatorInterface &operatorInterface,
                QWidget *parent = nullptr);

    QTreeView *frameList() const { return list_; }
    QString countersText() const { return counters_->text(); }
    // Reads the counters now, as the page does twice a second.
    void refreshCounters();

  protected:
    void showEvent(QShowEvent *event) override;

  private:
    void addFrames(const std::vector<TrafficFrame> &frames);
    void save();

    TrafficMonitor &monitor_;
    OperatorInterface &operator_;
    TrafficModel model_;
    QTreeView *list_ = nullptr;
    QLabel *counters_ = nullptr;
    QPushButton *pause_ = nullptr;
    QTimer counterTimer_;
};

}  // namespace demojol
