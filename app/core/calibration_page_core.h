// The Calibration page without its widgets: the five span data fields, SetSpan with its
// checks, the span reply, and the page's commands that are not the Main page's.
//
// Everything runs on the user-interface thread.
#pragma once

#include <QString>
#include <array>
#include <optional>

#include "app_state.h"
#include "display_interface.h"
#include "operator_interface.h"

namespace demojol {

class CalibrationPageCore {
  public:
    // The fields in the order they are read back from their controls.
    enum class Field { E1, E2, FullWeight, SecondWeight, CalibrateWeight };
    static constexpr int kFieldCount = 5;

    CalibrationPageCore(AppState &state, OperatorInterface &operatorInterface,
                        DisplayInterface &display);

    // The page's fields (not the span data the program sends: SetSpan copies them there).
    const SpanData &fields() const { return fields_; }

    // SetSpan with the texts of the five controls, in Field order. Returns the field the
    // operator must correct when one was refused.
    std::optional<Field> setSpan(const std::array<QString, kFieldCount> &texts);
    // "ReadSpan" and "zPowerOn(z)", for a running scale only.
    void readSpan();
    void zeroOnPowerOn();
    // The buttons whose command the worker carries out.
    void calibrate() { postRequest(state_, WM_APP_CALIBRATE); }
    void innerCount() { postRequest(state_, WM_APP_INNERCOUNT); }
    void weightMode() { postRequest(state_, WM_APP_WEIGHTMODE); }
    void zeroAdjust() { postRequest(state_, WM_APP_ZEROADJUST); }
    void fullAdjust() { postRequest(state_, WM_APP_FULLADJUST); }

    // The board's span data: into the fields and the span data the program keeps.
    void onSpanReply(const SpanData &span);

  private:
    AppState &state_;
    OperatorInterface &operator_;
    DisplayInterface &display_;
    SpanData fields_{};
};

// The caption of a field on the page: "e1", "e2", "Full Weight", "2nd Weight",
// "Calibrate weight".
QString spanFieldCaption(CalibrationPageCore::Field field);

// The largest value of a field that the span data frame of this family holds, or nothing
// when the frame does not carry the field.
std::optional<int> spanFieldFrameLimit(CalibrationPageCore::Field field, int adType);

// The span data SetSpan sends from the page's fields: the same fields for Zantor, Sivra and
// Quavin; for Telvo and Orvel the calibration weight from "2nd Weight", where their span
// reply shows it, and the second weight (which their frame lacks) as kept.
SpanData spanDataToSend(const SpanData &fields, const SpanData &kept, int adType);

}  // namespace demojol
