/*
 * Field checks that return a finished refusal message instead of failing, and keep nothing between
 * calls.
 */
#include "data_exchange.h"

namespace demojol {

std::optional<QString> checkMaxChars(const QString &text, int limit) {
    if (text.size() <= limit) return std::nullopt;
    return QStringLiteral("Enter no more than %1 characters.").arg(limit);
}

QString outOfRangeText(long long min, long long max) {
    return QStringLiteral("Please enter an integer between %1 and %2.").arg(min).arg(max);
}

IntField readIntField(const QString &text, int min, int max) {
    bool isNumber = false;
    // Parsed in 64 bits, so that 3000000000, too large for an int, still gets the message naming
    // the range.
    const qlonglong value = text.trimmed().toLongLong(&isNumber);
    if (!isNumber) return {std::nullopt, QStringLiteral("Please enter an integer.")};
    if (value < min || value > max) {
        return {std::nullopt, outOfRangeText(min, max)};
    }
    return {int(value), QString()};
}

}  // namespace demojol
