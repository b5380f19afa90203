// The "Calibration" page: the five span data fields, SetSpan and ReadSpan, the adjustment
// and output mode buttons, and the flow control, re-zero and scale switch buttons.
#pragma once

#include <QLineEdit>
#include <QWidget>
#include <array>

#include "core/calibration_page_core.h"
#include "core/main_page_commands.h"

namespace demojol {

class CalibrationPage : public QWidget {
  public:
    using Field = CalibrationPageCore::Field;

    // The buttons the page shares with the Main page use its commands.
    CalibrationPage(CalibrationPageCore &core, MainPageCommands &commands,
                    QWidget *parent = nullptr);

    // The fields into their controls.
    void showFields(const SpanData &fields);

    QLineEdit *field(Field which) const { return fields_[int(which)]; }

  private:
    void setSpan();

    CalibrationPageCore &core_;
    MainPageCommands &commands_;
    std::array<QLineEdit *, CalibrationPageCore::kFieldCount> fields_{};
};

}  // namespace demojol
