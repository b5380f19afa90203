#include "data_exchange.h"

namespace demojol {

std::optional<QString> checkMaxChars(const QString &text, int limit) {
    if (text.size() <= limit) return std::nullopt;
    return QStringLiteral("Enter no more than %1 characters.").arg(limit);
}

}  // namespace demojol
