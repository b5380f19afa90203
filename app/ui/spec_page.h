// The "SPEC" page: one item of the board's configuration block as a row of bits, the
// buttons that read, save, walk through and file the block, and the block's dump.
#pragma once

#include <QLabel>
#include <QLineEdit>
#include <QWidget>

#include "core/spec_page_core.h"

namespace demojol {

class SpecPage : public QWidget {
  public:
    explicit SpecPage(SpecPageCore &core, QWidget *parent = nullptr);

    // The position label and the bits; with focus the bits are selected for typing over.
    void showItem(const QString &label, const QString &bits, bool focus);
    void showText(const QString &text);

    QString positionLabel() const { return label_->text(); }
    QLineEdit *bitsField() const { return bits_; }
    QString specText() const { return text_->text(); }

  private:
    SpecPageCore &core_;
    QLabel *label_;
    QLineEdit *bits_;
    QLabel *text_;
};

}  // namespace demojol
