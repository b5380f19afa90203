// The frames of the Traffic page as a table for its view. A frame is formatted only when the
// view asks for one of its cells, that is for the rows on screen, and only once: a page that
// is not shown formats nothing, however fast the line runs.
#pragma once

#include <QAbstractTableModel>
#include <array>
#include <deque>
#include <functional>
#include <optional>
#include <vector>

#include "core/traffic_frame.h"

namespace demojol {

class TrafficModel : public QAbstractTableModel {
  public:
    enum Column { Time, Direction, Hex, Kind, Command, Payload, Status, ColumnCount };
    using TimeText = std::function<QString(const TrafficFrame &)>;

    TrafficModel(std::size_t keptFrames, TimeText timeText, QObject *parent = nullptr);

    // Appends the frames and lets the oldest go beyond the frames kept.
    void add(const std::vector<TrafficFrame> &frames);
    void clear();

    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
    // A row's text, as the view shows it.
    QString text(int row, int column) const;

  private:
    struct Row {
        TrafficFrame frame;
        mutable std::optional<std::array<QString, ColumnCount>> texts;  // made when first shown
    };
    const std::array<QString, ColumnCount> &textsOf(const Row &row) const;

    std::size_t keptFrames_;
    TimeText timeText_;
    std::deque<Row> rows_;
};

}  // namespace demojol
