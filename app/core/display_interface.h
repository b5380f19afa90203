// What the main dialog shows: the weight and tare displays with their captions, the seven
// flags, the status line, the message area and the Main page's A/D version text.
//
// The core calls it on the user-interface thread only.
#pragma once

#include <QString>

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
};

}  // namespace demojol
