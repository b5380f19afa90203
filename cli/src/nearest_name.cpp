#include "nearest_name.h"

#include <algorithm>
#include <cctype>

namespace pondus::cli {
namespace {

std::string lowered(std::string_view text) {
    std::string lower(text);
    for (char &c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return lower;
}

// Edits (insert, delete, replace, swap two neighbours) that turn a into b.
size_t editDistance(const std::string &a, const std::string &b) {
    std::vector<std::vector<size_t>> d(a.size() + 1, std::vector<size_t>(b.size() + 1));
    for (size_t i = 0; i <= a.size(); ++i) d[i][0] = i;
    for (size_t j = 0; j <= b.size(); ++j) d[0][j] = j;
    for (size_t i = 1; i <= a.size(); ++i) {
        for (size_t j = 1; j <= b.size(); ++j) {
            const size_t replace = d[i - 1][j - 1] + (a[i - 1] == b[j - 1] ? 0 : 1);
            d[i][j] = std::min({d[i - 1][j] + 1, d[i][j - 1] + 1, replace});
            if (i > 1 && j > 1 && a[i - 1] == b[j - 2] && a[i - 2] == b[j - 1]) {
                d[i][j] = std::min(d[i][j], d[i - 2][j - 2] + 1);
            }
        }
    }
    return d[a.size()][b.size()];
}

// The same letters in another order, as fingers ahead of each other type them ("tear" for
// "tare"): two edits apart, too many for a short word by distance alone. Three letters at least,
// so that two letters swapped stay a single edit.
bool sameLetters(std::string a, std::string b) {
    if (a.size() < 3 || a.size() != b.size()) return false;
    std::sort(a.begin(), a.end());
    std::sort(b.begin(), b.end());
    return a == b;
}

}  // namespace

std::string nearestName(std::string_view word, const std::vector<std::string> &candidates) {
    const std::string wanted = lowered(word);
    std::string nearest;
    size_t nearestDistance = 0;
    for (const std::string &name : candidates) {
        const std::string candidate = lowered(name);
        const size_t distance = editDistance(wanted, candidate);
        const bool close = distance <= std::max<size_t>(1, candidate.size() / 4) ||
                           (wanted.size() >= 4 && candidate.find(wanted) != std::string::npos) ||
                           sameLetters(wanted, candidate);
        if (close && (nearest.empty() || distance < nearestDistance)) {
            nearest = name;
            nearestDistance = distance;
        }
    }
    return nearest;
}

}  // namespace pondus::cli
