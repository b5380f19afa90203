// The state of the line to the board as the technician needs to see it: whether the port is
// up, whether the reading on the display is still the board's, and the last weight the board
// reported stable, which is the one to sell by.
//
// The driver reports a lost port with WM_SCALE_LINK 0 and keeps reopening it about once a
// second until it posts WM_SCALE_LINK 1. Meanwhile the displays would keep the vanished
// scale's last reading, so they are marked stale until the first reading after the line is
// back; so they are after a stop, and while the reading is not current (the main dialog's
// ReadingWatch says why).
#pragma once

#include <QString>
#include <cstdint>
#include <optional>

#include "pondus.h"

namespace demojol {

// What the main dialog shows of the line.
class LinkView {
  public:
    enum class Link { Closed, Online, Offline };

    virtual ~LinkView() = default;
    virtual void showLink(Link link, const QString &text) = 0;
    // The weight and tare displays show a reading that no longer comes from the board, and
    // why (for its tooltip).
    virtual void setReadingStale(bool stale, const QString &why) = 0;
    // The last stable weight (empty: none), and whether the current reading is that one.
    virtual void showStableWeight(const QString &weight, bool current) = 0;
};

// The weight of a reading to sell by: stable, neither over- nor underflowed, with a weight
// text; nothing otherwise.
std::optional<QString> stableWeightOf(const ScaleData &record);

class LinkMonitor {
  public:
    using Link = LinkView::Link;

    // Null: nothing is shown (the core's tests).
    void setView(LinkView *view);
    // The port named in the settings, shown until the first start.
    void setConfiguredPort(const QString &port);

    // The scale's stream was started, or stopped by the operator.
    void started();
    void stopped();
    // WM_SCALE_LINK: 0 the port was lost, 1 it is back.
    void onLink(std::int32_t code);
    // A weight record that is current; countsShown while the displays show counts (the
    // record's weight text is then an old one).
    void onReading(const ScaleData &record, bool countsShown);
    // The reading shown is not current, for the reason why: stale until the next current
    // one, and the stable weight no longer the current reading.
    void readingNotCurrent(const QString &why);

    Link link() const { return link_; }
    bool readingStale() const { return stale_; }
    QString staleReason() const { return staleWhy_; }
    QString stableWeight() const { return stableWeight_; }

  private:
    void showLink();
    void setStale(bool stale, const QString &why = QString());
    void showStableWeight();
    void forgetStableWeight();

    LinkView *view_ = nullptr;
    Link link_ = Link::Closed;
    bool everStarted_ = false;
    bool stale_ = false;
    QString staleWhy_;
    QString configuredPort_;
    QString stableWeight_;
    bool stableIsCurrent_ = false;
};

}  // namespace demojol
