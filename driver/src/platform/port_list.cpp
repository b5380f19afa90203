/*
 * Sorts port names the way a person reads them and turns a list of them into text for a caller's
 * buffer. The comparison walks both names together, taking a run of digits as one number wherever
 * both have one and single characters elsewhere.
 */
#include "platform/port_list.h"

#include <algorithm>
#include <cstring>

namespace pondus {
namespace {

bool isDigit(char c) {
    return c >= '0' && c <= '9';
}

}  // namespace

bool naturalLess(std::string_view a, std::string_view b) {
    size_t i = 0;
    size_t j = 0;
    while (i < a.size() && j < b.size()) {
        if (isDigit(a[i]) && isDigit(b[j])) {
            size_t endA = i;
            size_t endB = j;
            while (endA < a.size() && isDigit(a[endA])) ++endA;
            while (endB < b.size() && isDigit(b[endB])) ++endB;
            // Compare the numbers without their leading zeros: first by length, then digits.
            size_t startA = i;
            size_t startB = j;
            while (startA + 1 < endA && a[startA] == '0') ++startA;
            while (startB + 1 < endB && b[startB] == '0') ++startB;
            const std::string_view numberA = a.substr(startA, endA - startA);
            const std::string_view numberB = b.substr(startB, endB - startB);
            // Without leading zeros the longer number is the larger, so "ttyS9" comes before
            // "ttyS10", and numbers of any length compare without overflow.
            if (numberA.size() != numberB.size()) return numberA.size() < numberB.size();
            if (numberA != numberB) return numberA < numberB;
            i = endA;
            j = endB;
            continue;
        }
        if (a[i] != b[j]) return a[i] < b[j];
        ++i;
        ++j;
    }
    // What is left counts, not the whole length, as skipped zeros make equal names differ in
    // length. "ttyS" comes before "ttyS1".
    if (a.size() - i != b.size() - j) return a.size() - i < b.size() - j;
    return a < b;  // equal as numbers ("ttyS01", "ttyS1"): any fixed order
}

std::string portListText(const std::vector<std::string> &ports) {
    std::string text;
    for (const std::string &port : ports) text += port + "\n";
    return text;
}

int copyPortListText(const std::string &text, char *buffer, int size) {
    if (buffer && size >= 1) {
        const size_t copied = std::min(text.size(), static_cast<size_t>(size) - 1);
        std::memcpy(buffer, text.data(), copied);
        buffer[copied] = '\0';
    }
    // The full size is returned even when the text was cut or buffer is null, so a caller can ask
    // first and allocate then.
    return static_cast<int>(text.size()) + 1;
}

}  // namespace pondus
