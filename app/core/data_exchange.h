// Checks that the pages apply when they read their fields back, with the messages that
// name the limit.
#pragma once

#include <QString>
#include <optional>

namespace demojol {

// "Enter no more than <limit> characters." when text is longer than limit, else nothing.
std::optional<QString> checkMaxChars(const QString &text, int limit);

// "Please enter an integer between <min> and <max>.": the refusal of a value outside them.
QString outOfRangeText(long long min, long long max);

// An integer field read back from its control: the value, or the message that refuses the
// text: "Please enter an integer." when it is no whole number (white space around it and a
// sign are fine), "Please enter an integer between <min> and <max>." when it lies outside.
struct IntField {
    std::optional<int> value;
    QString refusal;
};
IntField readIntField(const QString &text, int min, int max);

}  // namespace demojol
