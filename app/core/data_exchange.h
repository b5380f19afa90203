// Checks that the pages apply when they read their fields back, with the messages that
// name the limit.
#pragma once

#include <QString>
#include <optional>

namespace demojol {

// "Enter no more than <limit> characters." when text is longer than limit, else nothing.
std::optional<QString> checkMaxChars(const QString &text, int limit);

}  // namespace demojol
