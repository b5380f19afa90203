#include "calibration_page_core.h"

#include "data_exchange.h"
#include "main_page_commands.h"

namespace demojol {

namespace {

using Field = CalibrationPageCore::Field;
using Icon = OperatorInterface::Icon;

struct FieldRule {
    Field field;
    int SpanData::*member;
    int max;  // the page takes 0 to max
};

const FieldRule kFieldRules[CalibrationPageCore::kFieldCount] = {
    {Field::E1, &SpanData::e1, 10000},
    {Field::E2, &SpanData::e2, 10000},
    {Field::FullWeight, &SpanData::fullWeight, 600000},
    {Field::SecondWeight, &SpanData::secondWeight, 600000},
    {Field::CalibrateWeight, &SpanData::calibrateWeight, 6000000},
};

}  // namespace

QString spanFieldCaption(Field field) {
    switch (field) {
        case Field::E1:
            return QStringLiteral("e1");
        case Field::E2:
            return QStringLiteral("e2");
        case Field::FullWeight:
            return QStringLiteral("Full Weight");
        case Field::SecondWeight:
            return QStringLiteral("2nd Weight");
        case Field::CalibrateWeight:
            return QStringLiteral("Calibrate weight");
    }
    return QString();
}

std::optional<int> spanFieldFrameLimit(Field field, int adType) {
    const bool e = field == Field::E1 || field == Field::E2;
    if (usesLongLayout(adType)) return e ? 99 : 99999999;  // 2 and 8 digits
    // The short frame's calibration weight comes from "2nd Weight" (see spanDataToSend).
    if (field == Field::CalibrateWeight) return std::nullopt;
    return e ? 9999 : 999999;  // 4 and 6 digits
}

SpanData spanDataToSend(const SpanData &fields, const SpanData &kept, int adType) {
    SpanData span = fields;
    if (!usesLongLayout(adType)) {
        // Telvo and Orvel boards show their calibration weight under "2nd Weight" and take
        // it back from there, so that reading the span data and setting them again keeps it.
        span.calibrateWeight = fields.secondWeight;
        span.secondWeight = kept.secondWeight;
    }
    return span;
}

CalibrationPageCore::CalibrationPageCore(AppState &state, OperatorInterface &operatorInterface,
                                         DisplayInterface &display)
    : state_(state), operator_(operatorInterface), display_(display) {}

std::optional<Field> CalibrationPageCore::setSpan(const std::array<QString, kFieldCount> &texts) {
    // Read back in order; a refused field stops the rest, and the fields before it keep
    // their new values.
    for (int i = 0; i < kFieldCount; ++i) {
        const FieldRule &rule = kFieldRules[i];
        const IntField read = readIntField(texts[i], 0, rule.max);
        if (!read.value) {
            operator_.tell(read.refusal, Icon::Warning);
            return rule.field;
        }
        fields_.*rule.member = *read.value;
    }
    if (fields_.fullWeight == 0 || fields_.e2 == 0) {
        operator_.tell(QStringLiteral("Please set SPAN DATA correctly."), Icon::None);
        return fields_.fullWeight == 0 ? Field::FullWeight : Field::E2;
    }
    // The board's frame has fixed digit fields: a value that does not fit is refused here
    // rather than sent cut.
    const int adType = state_.adType;
    for (const FieldRule &rule : kFieldRules) {
        const std::optional<int> limit = spanFieldFrameLimit(rule.field, adType);
        if (limit && fields_.*rule.member > *limit) {
            operator_.tell(QStringLiteral("%1 does not fit the span data of a %2 board: "
                                          "enter at most %3.")
                               .arg(spanFieldCaption(rule.field), QLatin1String(familyName(adType)))
                               .arg(*limit),
                           Icon::Warning);
            return rule.field;
        }
    }
    if (operator_.ask(QStringLiteral("Save SPAN DATA?"), Icon::None) ==
        OperatorInterface::Answer::No) {
        return std::nullopt;
    }
    state_.spanValues = spanDataToSend(fields_, state_.spanValues, adType);
    postRequest(state_, WM_APP_SETSPAN);
    return std::nullopt;
}

void CalibrationPageCore::readSpan() {
    if (familyAnswersReads(state_, operator_) && scaleStarted(state_, operator_)) readSpanData();
}

void CalibrationPageCore::zeroOnPowerOn() {
    if (scaleStarted(state_, operator_)) zeroResetPowerOn();
}

void CalibrationPageCore::onSpanReply(const SpanData &span) {
    // Telvo and Orvel boards carry no second weight: their calibration weight is shown as the
    // second weight, and the calibration weight field and the kept second weight stay.
    fields_.fullWeight = span.fullWeight;
    fields_.e2 = span.e2;
    fields_.e1 = span.e1;
    state_.spanValues.fullWeight = span.fullWeight;
    state_.spanValues.e2 = span.e2;
    state_.spanValues.e1 = span.e1;
    if (usesLongLayout(state_.adType)) {
        fields_.calibrateWeight = span.calibrateWeight;
        fields_.secondWeight = span.secondWeight;
        state_.spanValues.calibrateWeight = span.calibrateWeight;
        state_.spanValues.secondWeight = span.secondWeight;
    } else {
        fields_.secondWeight = span.calibrateWeight;
        state_.spanValues.calibrateWeight = span.calibrateWeight;
    }
    display_.showSpanFields(fields_);
}

}  // namespace demojol
