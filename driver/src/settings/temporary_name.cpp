/*
 * Builds and recognises temporary file names; the check takes a name apart in the order the
 * builder joins it, so the two must change together.
 */
#include "settings/temporary_name.h"

#include <algorithm>

namespace pondus {
namespace {

constexpr std::string_view kInfix = ".tmp.";

// The empty test is needed because all_of is true for no digits.
bool decimal(std::string_view digits) {
    return !digits.empty() &&
           std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; });
}

}  // namespace

std::string temporaryName(const std::string &target, unsigned long process, unsigned serial) {
    return std::string(target)
        .append(kInfix)
        .append(std::to_string(process))
        .append(".")
        .append(std::to_string(serial));
}

bool isTemporaryName(std::string_view name, std::string_view base) {
    if (!name.starts_with(base)) return false;
    name.remove_prefix(base.size());
    if (!name.starts_with(kInfix)) return false;
    name.remove_prefix(kInfix.size());
    // Splits at the first dot: "12.3" passes, while "12.3.4" leaves "3.4", which fails the digit
    // test.
    const size_t dot = name.find('.');
    return dot != std::string_view::npos && decimal(name.substr(0, dot)) &&
           decimal(name.substr(dot + 1));
}

}  // namespace pondus
