// What the main dialog shows: the weight and tare displays with their captions, the seven
// flags, the status line, the message area, the Main page's A/D version text, the SPEC
// page's item and text, and the Calibration page's fields.
//
// The core calls it on the user-interface thread only.
#pragma once

#include <QString>

#include "pondus.h"

namespace demojol {

class DisplayInterface {
  public:
    enum class Caption { Tare, Weight };
    // Zero, under- or overload, stable, span switch, preset tare, digital tare, net.
    enum class Flag { Zero, Range, Stable, Span, PresetTare, DigitalTare, Net };

    virtual ~DisplayInterface() = default;

    // The two large displays.
    virtual void showWeightAndTare(const QString &weight, const QString &tare) = 0;
    virtual QString caption(Caption which) const = 0;
    virtual void setCaption(Caption which, const QString &text) = 0;
    // A flag's word, or the empty text when the flag is off.
    virtual void setFlag(Flag flag, const QString &text) = 0;
    virtual QString statusLine() const = 0;
    virtual void setStatusLine(const QString &text) = 0;
    virtual void setMessageArea(const QString &text) = 0;
    // The Main page's A/D version label; the page then refreshes its controls from its
    // texts, which also puts its tare entry back into the entry field.
    virtual void showAdVersion(const QString &text) = 0;
    // The SPEC page's position label and the bits of its item. With focus, the bits field
    // takes the keyboard with its whole text selected, to be typed over.
    virtual void showSpecItem(const QString &label, const QString &bits, bool focus) = 0;
    // The SPEC page's text: the last block read, or why the read failed.
    virtual void showSpecText(const QString &text) = 0;
    // The Calibration page's five fields.
    virtual void showSpanFields(const SpanData &fields) = 0;
    // The scale runs (its start button then stops it) or is stopped.
    virtual void showScaleRunning(bool /*running*/) {}
};

}  // namespace demojol
