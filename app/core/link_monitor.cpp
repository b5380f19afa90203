/*
 * Holds the state of the line, the staleness of the reading and the last stable weight, and passes
 * changes on to the view when there is one. A stop or a lost port marks the reading stale and
 * forgets the stable weight; readingNotCurrent marks it stale but keeps that weight, no longer as
 * the current one. Only onReading ends staleness, so neither a start nor a returning line does.
 */
#include "link_monitor.h"

#include <cstring>

namespace demojol {

std::optional<QString> stableWeightOf(const ScaleData &record) {
    if (!record.stable || record.overflow || record.underflow) return std::nullopt;
    // A text that fills all 8 bytes has no terminating zero, so the length is bounded.
    const QString weight =
        QString::fromLatin1(record.weight, qsizetype(strnlen(record.weight, 8))).trimmed();
    if (weight.isEmpty()) return std::nullopt;
    return weight;
}

void LinkMonitor::setView(LinkView *view) {
    view_ = view;
    showLink();
    if (view_) {
        // Sent directly, because setStale would hold back a state that has not changed and a new
        // view would miss it.
        view_->setReadingStale(stale_, staleWhy_);
        view_->showStableWeight(stableWeight_, stableIsCurrent_);
    }
}

void LinkMonitor::setConfiguredPort(const QString &port) {
    configuredPort_ = port;
    showLink();
}

void LinkMonitor::started() {
    everStarted_ = true;
    link_ = Link::Online;
    showLink();
}

void LinkMonitor::stopped() {
    link_ = Link::Closed;
    // The values stay for the technician to read, but no longer as live ones.
    setStale(true, QStringLiteral("The scale is stopped: this is its last reading, not the "
                                  "weight on the platter"));
    // readStableWeight gives nothing from before a stop either.
    forgetStableWeight();
    showLink();
}

void LinkMonitor::onLink(std::int32_t code) {
    // A notification still queued from a stream the operator stopped changes nothing.
    if (link_ == Link::Closed) return;
    link_ = code == 0 ? Link::Offline : Link::Online;
    if (link_ == Link::Offline) {
        setStale(true, QStringLiteral("The scale is offline: this is its last reading, not the "
                                      "weight on the platter"));
        forgetStableWeight();
    }
    showLink();
}

void LinkMonitor::onReading(const ScaleData &record, bool countsShown) {
    // Readings only come over a working line: the first one after the line is back is fresh.
    setStale(false);
    const std::optional<QString> stable = countsShown ? std::nullopt : stableWeightOf(record);
    if (stable) stableWeight_ = *stable;
    if (countsShown) stableWeight_.clear();
    // An unstable reading after a stable 1.250 leaves 1.250 shown, but not as current.
    stableIsCurrent_ = stable.has_value();
    showStableWeight();
}

void LinkMonitor::readingNotCurrent(const QString &why) {
    setStale(true, QStringLiteral("Not the weight on the platter now: ") + why);
    // The view already shows the weight as not current, so repeated calls do not send it again.
    if (!stableIsCurrent_) return;
    stableIsCurrent_ = false;
    showStableWeight();
}

void LinkMonitor::showStableWeight() {
    if (view_) view_->showStableWeight(stableWeight_, stableIsCurrent_);
}

void LinkMonitor::showLink() {
    if (!view_) return;
    QString text;
    switch (link_) {
        case Link::Online:
            text = QStringLiteral("online");
            break;
        case Link::Offline:
            text = QStringLiteral("offline: reconnecting...");
            break;
        case Link::Closed:
            // everStarted_ is not reset, so the port name gives way to "stopped" for good after
            // the first start.
            if (everStarted_) {
                text = QStringLiteral("stopped");
            } else if (!configuredPort_.isEmpty()) {
                text = configuredPort_ + QStringLiteral(": not open");
            }
            break;
    }
    view_->showLink(link_, text);
}

void LinkMonitor::setStale(bool stale, const QString &why) {
    // The reason is compared too: a stop while offline stays stale, but its new reason must still
    // reach the view.
    if (stale == stale_ && why == staleWhy_) return;
    stale_ = stale;
    staleWhy_ = why;
    if (view_) view_->setReadingStale(stale_, staleWhy_);
}

void LinkMonitor::forgetStableWeight() {
    stableWeight_.clear();
    stableIsCurrent_ = false;
    showStableWeight();
}

}  // namespace demojol
