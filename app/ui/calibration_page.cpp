/*
 * Builds a page of five number fields and a set of command buttons. A press goes to core_, or to
 * commands_ for the actions shared with the Main page; SetSpan alone passes through the page's own
 * setSpan, which has to collect the typed texts first. The fields live in fields_, indexed by the
 * value of their Field, and showFields and setSpan both rely on that index. Data thus leaves the
 * fields as text and comes back as a SpanData.
 */
#include "calibration_page.h"

#include <QLabel>
#include <QPushButton>
#include <functional>

#include "page_controls.h"
#include "resource_fonts.h"

namespace demojol {

// core and commands are kept as references and used on each button press, so both must live as
// long as the page can be clicked.
CalibrationPage::CalibrationPage(CalibrationPageCore &core, MainPageCommands &commands,
                                 QWidget *parent)
    : QWidget(parent), core_(core), commands_(commands) {
    setObjectName(QStringLiteral("calibrationPage"));
    setFont(resourceFont(ResourceFont::Page));
    const DialogUnits units(font());

    // Every Field needs a row here: a missing one would leave a null pointer in fields_, which
    // showFields and setSpan dereference. The rows may stand in another order than the enum, but
    // they set the order of creation and so the order in which Tab visits the fields.
    const struct {
        Field field;
        const char *name;
        QRect caption;
        QRect edit;
    } places[] = {
        {Field::FullWeight, "fullWeightField", units.rect(7, 7, 55, 12), units.rect(7, 20, 55, 14)},
        {Field::CalibrateWeight, "calibrateWeightField", units.rect(65, 7, 55, 12),
         units.rect(65, 20, 55, 14)},
        {Field::SecondWeight, "secondWeightField", units.rect(122, 7, 55, 12),
         units.rect(122, 20, 55, 14)},
        {Field::E2, "e2Field", units.rect(7, 37, 30, 14), units.rect(40, 37, 48, 14)},
        {Field::E1, "e1Field", units.rect(94, 37, 30, 14), units.rect(128, 37, 48, 14)},
    };
    for (const auto &place : places) {
        auto *caption = new QLabel(spanFieldCaption(place.field), this);
        caption->setGeometry(place.caption);
        caption->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
        auto *edit = new QLineEdit(this);
        edit->setObjectName(QLatin1String(place.name));
        edit->setGeometry(place.edit);
        fields_[int(place.field)] = edit;
    }

    // The System font's captions are wider than some of the resource's 44-unit buttons:
    // those take two lines (a page button's own), in the same size as the others.
    const auto button = [this](const char *name, const char *caption, QRect place,
                               std::function<void()> action) {
        return addPushButton(this, QLatin1String(name), QLatin1String(caption), place,
                             std::move(action));
    };
    button("readSpanButton", "ReadSpan", units.rect(244, 7, 50, 27), [this] { core_.readSpan(); });
    button("setSpanButton", "SetSpan", units.rect(244, 37, 50, 27), [this] { setSpan(); });
    // The span adjustments are started only by request: nothing shows this button.
    button("calibrationButton", "Calibration", units.rect(244, 65, 50, 27), [this] {
        core_.calibrate();
    })->hide();
    button("calibrationXonButton", "Xon", units.rect(7, 53, 44, 20), [this] { commands_.xon(); });
    button("calibrationXoffButton", "Xoff", units.rect(7, 75, 44, 20),
           [this] { commands_.xoff(); });
    button("calibrationReZeroButton", "ReZero", units.rect(53, 53, 44, 20),
           [this] { commands_.reZero(); });
    button("zPowerOnButton", "zPowerOn(z)", units.rect(53, 75, 44, 20),
           [this] { core_.zeroOnPowerOn(); });
    button("innerCountButton", "InnerCount(I)", units.rect(99, 53, 44, 20),
           [this] { core_.innerCount(); });
    button("weightModeButton", "WeightMode(N)", units.rect(99, 75, 44, 20),
           [this] { core_.weightMode(); });
    button("zeroAdjustButton", "ZeroAdjust(X)", units.rect(145, 53, 44, 20),
           [this] { core_.zeroAdjust(); });
    button("fullAdjustButton", "FullAdjust", units.rect(145, 75, 44, 20),
           [this] { core_.fullAdjust(); });
    button("calibrationSwitchScale0Button", "SwitchScale0", units.rect(191, 52, 44, 20),
           [this] { commands_.switchScale(0); });
    button("calibrationSwitchScale1Button", "Switch scale1", units.rect(191, 75, 44, 20),
           [this] { commands_.switchScale(1); });

    addUnusedOkAndCancel(this);
    // Must follow the loop that makes the fields, since showFields writes to all five.
    showFields(core_.fields());
}

// Overwrites whatever is typed in the fields; MainDialog::showSpanFields calls it too.
void CalibrationPage::showFields(const SpanData &fields) {
    fields_[int(Field::E1)]->setText(QString::number(fields.e1));
    fields_[int(Field::E2)]->setText(QString::number(fields.e2));
    fields_[int(Field::FullWeight)]->setText(QString::number(fields.fullWeight));
    fields_[int(Field::SecondWeight)]->setText(QString::number(fields.secondWeight));
    fields_[int(Field::CalibrateWeight)]->setText(QString::number(fields.calibrateWeight));
}

// Hands the texts over unchecked; core_ judges them and names the field it refuses, or returns
// nothing when none is refused.
void CalibrationPage::setSpan() {
    std::array<QString, CalibrationPageCore::kFieldCount> texts;
    // Index i is a Field value on both sides, so texts[int(Field::E1)] holds what was typed for
    // E1.
    for (int i = 0; i < CalibrationPageCore::kFieldCount; ++i) texts[i] = fields_[i]->text();
    // The field to correct takes the keyboard with its text selected.
    if (const std::optional<Field> refused = core_.setSpan(texts)) {
        QLineEdit *edit = fields_[int(*refused)];
        edit->selectAll();
        edit->setFocus(Qt::OtherFocusReason);
    }
}

}  // namespace demojol
