/*
 * Keeps a bounded run of frames, oldest first, and serves it to a view as a flat table. New frames
 * enter at the back while the oldest leave at the front, each change announced to the view around
 * the edit. Both data and text get their strings from textsOf, which fills a row's cache on first
 * use.
 */
#include "traffic_model.h"

#include <QColor>

namespace demojol {

namespace {

// Received frames that the driver dropped stand out.
const QColor kDroppedColour(0xb0, 0x20, 0x20);
const QColor kSentColour(0x20, 0x40, 0x90);

}  // namespace

TrafficModel::TrafficModel(std::size_t keptFrames, TimeText timeText, QObject *parent)
    : QAbstractTableModel(parent), keptFrames_(keptFrames), timeText_(std::move(timeText)) {}

void TrafficModel::add(const std::vector<TrafficFrame> &frames) {
    if (frames.empty()) return;
    // Frames beyond what is kept are never shown: only the last ones of a large batch count.
    const std::size_t taken = std::min(frames.size(), keptFrames_);
    // With 100 kept, 95 rows and 10 new frames, the excess is 5: rows 0 to 4 go and the new ones
    // become rows 90 to 99. A batch of 250 is cut to its last 100, and all 95 old rows go.
    const std::size_t excess = rows_.size() + taken > keptFrames_ ? rows_.size() + taken - keptFrames_ : 0;
    if (excess > 0) {
        // The last row is inclusive, hence the -1, and the call has to precede the erase so that
        // the view can adjust its indexes.
        beginRemoveRows({}, 0, int(excess) - 1);
        rows_.erase(rows_.begin(), rows_.begin() + std::ptrdiff_t(excess));
        endRemoveRows();
    }
    beginInsertRows({}, int(rows_.size()), int(rows_.size() + taken) - 1);
    for (std::size_t i = frames.size() - taken; i < frames.size(); ++i) {
        rows_.push_back(Row{frames[i], std::nullopt});
    }
    endInsertRows();
}

void TrafficModel::clear() {
    beginResetModel();
    rows_.clear();
    endResetModel();
}

int TrafficModel::rowCount(const QModelIndex &parent) const {
    // Cells have no children; without this a tree view would find the whole table again below each
    // row.
    return parent.isValid() ? 0 : int(rows_.size());
}

int TrafficModel::columnCount(const QModelIndex &parent) const {
    return parent.isValid() ? 0 : ColumnCount;
}

const std::array<QString, TrafficModel::ColumnCount> &TrafficModel::textsOf(const Row &row) const {
    // The cache is mutable so that the const data can fill it. The returned reference holds until
    // the row is removed.
    if (!row.texts) {
        const TrafficFrame &frame = row.frame;
        const FrameText text = describeFrame(frame);
        const QString status =
            text.verdict.isEmpty()
                ? text.status
                : (text.status.isEmpty() ? text.verdict : text.status + u' ' + text.verdict);
        row.texts = std::array<QString, ColumnCount>{
            timeText_(frame), frame.sent ? QStringLiteral(">>") : QStringLiteral("<<"),
            hexText(frame.bytes), text.kind, text.command, text.payload, status};
    }
    return *row.texts;
}

QString TrafficModel::text(int row, int column) const {
    if (row < 0 || row >= int(rows_.size()) || column < 0 || column >= ColumnCount) return {};
    return textsOf(rows_[std::size_t(row)])[std::size_t(column)];
}

QVariant TrafficModel::data(const QModelIndex &index, int role) const {
    if (!index.isValid() || index.row() >= int(rows_.size())) return {};
    const Row &row = rows_[std::size_t(index.row())];
    switch (role) {
        case Qt::DisplayRole:
            return textsOf(row)[std::size_t(index.column())];
        case Qt::ToolTipRole:
            // A long frame does not fit its column: the whole of it shows on hovering.
            return index.column() == Hex ? QVariant(textsOf(row)[Hex]) : QVariant();
        case Qt::ForegroundRole:
            // The verdict colours received frames only; a sent frame gets the sent colour whatever
            // its verdict.
            if (!row.frame.sent && row.frame.verdict != PONDUS_FRAME_TAKEN) return kDroppedColour;
            if (row.frame.sent) return kSentColour;
            return {};
        default:
            return {};
    }
}

QVariant TrafficModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole) return {};
    // Indexed by Column, as is the array built in textsOf: a new column needs its entry at the
    // same position in both.
    static const char *const kTitles[] = {"Time", "Dir", "Hex", "Kind", "Command", "Payload", "Status"};
    return section >= 0 && section < ColumnCount ? QString::fromLatin1(kTitles[section]) : QString();
}

}  // namespace demojol
