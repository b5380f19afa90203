/*
 * Turns payload bytes and record fields into display strings, keeping nothing between calls.
 * Replies are judged by their first byte, where the character '0' means success, and the failure
 * texts print that byte as a decimal number, so '3' shows as 51. Units and decimals that are not
 * known travel as empty optionals, and the text then leaves them out. The reply pointers must
 * cover the whole reply, as no length is passed.
 */
#include "display_texts.h"

namespace demojol {

QString unitCaption(DisplayInterface::Caption which, std::optional<int> weightUnit) {
    const QString name = which == DisplayInterface::Caption::Tare ? QStringLiteral("TARE")
                                                                  : QStringLiteral("WEIGHT");
    if (!weightUnit) return name;
    return name + (*weightUnit == 0 ? QStringLiteral("(g)") : QStringLiteral("(kg)"));
}

QString countCaption(DisplayInterface::Caption which) {
    return which == DisplayInterface::Caption::Tare ? QStringLiteral("AD COUNT")
                                                    : QStringLiteral("INNER COUNT");
}

QString flagText(DisplayInterface::Flag flag, const ScaleData &record) {
    using Flag = DisplayInterface::Flag;
    // Any nonzero field counts as on.
    const auto word = [](std::int32_t on, const char *text) {
        return on ? QString::fromLatin1(text) : QString();
    };
    switch (flag) {
        case Flag::Zero:
            return word(record.zero, "ZERO");
        case Flag::Range:
            // Tested first, so that underload wins when both fields are set.
            if (record.underflow) return QStringLiteral("UF");
            return word(record.overflow, "OF");
        case Flag::Stable:
            return word(record.stable, "STABLE");
        case Flag::Span:
            return word(record.span, "SPAN");
        case Flag::PresetTare:
            return word(record.presetTare, "PSTTARE");
        case Flag::DigitalTare:
            return word(record.digTare, "DIGTARE");
        case Flag::Net:
            return word(record.net, "NET");
    }
    return QString();
}

QString dataLengthStatus(const QString &statusLine, std::int32_t code) {
    QString text = statusLine.left(127);
    // Cutting at the blank drops the length an earlier notification added: "PORT:COM1 Data
    // Length:28" with code 2 becomes "PORT:COM1 Data Length:48" instead of growing.
    const qsizetype blank = text.indexOf(QLatin1Char(' '));
    if (blank >= 0) text.truncate(blank);
    switch (code) {
        case 1:
            return text + QStringLiteral(" Data Length:28");
        case 2:
            return text + QStringLiteral(" Data Length:48");
        default:
            return text + QStringLiteral(" Data Length:Unknow");
    }
}

QString adVersionText(const std::uint8_t *reply) {
    if (reply[0] != '0') return QStringLiteral("Read AD ver failed.code=[%1]").arg(int(reply[0]));
    QString text = QStringLiteral("AD version:(HEX):");
    // Base 16 without padding, so a byte of 4 prints as 0x4.
    for (int i = 1; i <= 3; ++i) text += QStringLiteral("0x%1 ").arg(uint(reply[i]), 0, 16);
    return text;
}

QString carNoText(const std::uint8_t *reply) {
    if (reply[0] != '0') return QStringLiteral("Read CAR_NO Fail! Code=[%1]").arg(int(reply[0]));
    QString text = QStringLiteral("CAR_NO VALUE (DEC):\n");
    for (int i = 1; i <= 8; ++i) text += QStringLiteral("%1-").arg(uint(reply[i]));
    return text;
}

QString writeAckLine(int number, std::uint8_t status, const QString &command) {
    if (status == '0') return QStringLiteral("[%1] W Command SUCCESSFUL...").arg(number);
    // Without a command the blank still parts the code from its meaning: "Code=[51] tare refused".
    const QString prefix = command.isEmpty() ? QStringLiteral(" ")
                                             : QStringLiteral(" ") + command + QStringLiteral(": ");
    return QStringLiteral("[%1] W Command Fail! ERROR Code=[%2]").arg(number).arg(int(status)) +
           prefix + refusalMeaning(status);
}

QString refusalMeaning(std::uint8_t status) {
    switch (status) {
        case '1':
            return QStringLiteral("the frame arrived damaged");
        case '2':
            return QStringLiteral("not a command of this family");
        case '3':
            return QStringLiteral("tare refused");
        case '4':
            return QStringLiteral("zero refused");
        case '5':
            return QStringLiteral("span switch off");
        default:
            return QStringLiteral("refused");
    }
}

int weightUnitOf(const ScaleSpec &spec) {
    // The block holds characters, not numbers: the byte '2' gives 2, while a byte of value 2 falls
    // to the default.
    switch (spec.bytes[1]) {
        case '1':
            return 1;
        case '2':
            return 2;
        case '3':
            return 3;
        default:
            return 0;
    }
}

std::optional<int> decimalsOf(const QString &weightText) {
    // Trimmed first, or blanks after the last digit would count as decimals.
    const QString text = weightText.trimmed();
    if (text.isEmpty()) return std::nullopt;
    const qsizetype point = text.indexOf(QLatin1Char('.'));
    // For "1.250" the size is 5 and the point at 1, which leaves 5 - 1 - 1 = 3.
    return point < 0 ? 0 : int(text.size() - point - 1);
}

QString spanWeightText(int value, std::optional<int> decimals, std::optional<int> weightUnit) {
    if (value <= 0) return QString();
    QString text = QString::number(value);
    // Without the display's decimals a unit would name a value a thousand times off.
    if (!decimals) return text;
    if (*decimals > 0) {
        // Zeros on the left guarantee a digit before the point: 5 with three decimals becomes
        // "0005", then "0.005". Unpadded, the insert position would be negative. A longer number
        // is left as it is: 10000 becomes "10.000".
        text = text.rightJustified(*decimals + 1, QLatin1Char('0'));
        text.insert(text.size() - *decimals, QLatin1Char('.'));
    }
    // Reached with zero decimals too, so 1250 in unit 0 reads "1250 g".
    if (weightUnit) text += *weightUnit == 0 ? QStringLiteral(" g") : QStringLiteral(" kg");
    return text;
}

}  // namespace demojol
