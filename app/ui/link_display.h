// What the main dialog shows of the line: the link state at the right end of the status
// line, the stale mark on the weight and tare displays while the board is gone, and the last
// stable weight beside the live one.
#pragma once

#include <QDialog>
#include <QGroupBox>
#include <QLabel>

#include "core/link_monitor.h"
#include "display_label.h"
#include "resource_fonts.h"

namespace demojol {

class LinkDisplay : public LinkView {
  public:
    // Places its controls on dialog, in dialog units; marks weight and tare when stale.
    LinkDisplay(QDialog *dialog, const DialogUnits &units, DisplayLabel *weight,
                DisplayLabel *tare);

    void showLink(Link link, const QString &text) override;
    void setReadingStale(bool stale, const QString &why) override;
    void showStableWeight(const QString &weight, bool current) override;

    // The link state as shown: a long port name is shortened in the middle.
    QString linkText() const { return link_->text(); }
    bool readingStale() const { return stale_; }
    QString stableWeightText() const { return stableWeight_->text(); }
    QString stableMarkText() const { return stableMark_->text(); }

  private:
    DisplayLabel *weight_;
    DisplayLabel *tare_;
    DisplayLabel::Look liveLook_;
    bool stale_ = false;
    QLabel *link_ = nullptr;
    DisplayLabel *stableWeight_ = nullptr;
    QLabel *stableMark_ = nullptr;
    bool markStyled_ = false;  // the mark's style sheet was set, for markCurrent_
    bool markCurrent_ = false;
};

}  // namespace demojol
