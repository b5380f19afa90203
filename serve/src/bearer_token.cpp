/*
 * Loads the command token from a file, checks that it is usable, and compares it with the
 * Authorization header of a request. load reads the file and passes its text to fromText, which
 * alone builds a BearerToken, so each one made from a file has passed the checks. Failures come
 * back as messages that name the file.
 */
#include "bearer_token.h"

#include <cctype>
#include <cstring>

#include "platform/token_file.h"

namespace pondus::serve {
namespace {

constexpr size_t kShortest = 16;
constexpr size_t kLongest = 4096;

// RFC 6750's b64token: what a Bearer header carries unquoted.
bool isTokenCharacter(char c) {
    return std::isalnum(static_cast<unsigned char>(c)) || std::strchr("-._~+/=", c) != nullptr;
}

}  // namespace

bool constantTimeEquals(std::string_view a, std::string_view b) {
    // Every byte of the longer text is looked at, whatever the other holds.
    const size_t length = a.size() > b.size() ? a.size() : b.size();
    // Unequal lengths are recorded at the start, since the padding zeros below could otherwise
    // make "ab" equal to "ab" followed by a zero byte.
    unsigned char difference = a.size() == b.size() ? 0 : 1;
    for (size_t i = 0; i < length; ++i) {
        const unsigned char x = i < a.size() ? static_cast<unsigned char>(a[i]) : 0;
        const unsigned char y = i < b.size() ? static_cast<unsigned char>(b[i]) : 0;
        // Differences are gathered with OR and read only after the loop, so a mismatch does not
        // end it early.
        difference |= static_cast<unsigned char>(x ^ y);
    }
    return difference == 0;
}

std::variant<BearerToken, std::string> BearerToken::fromText(std::string_view text,
                                                             const std::string &path) {
    const size_t first = text.find_first_not_of(" \t\r\n");
    if (first == std::string_view::npos) {
        return "token file " + path + " is empty: " + tokenFileRecipe(path);
    }
    // For " abc\n" first is 1 and the last kept index is 3, so 3 - 1 + 1 = 3 characters remain.
    // Blanks inside the token stay and are refused below.
    text = text.substr(first, text.find_last_not_of(" \t\r\n") - first + 1);
    for (const char c : text) {
        if (!isTokenCharacter(c)) {
            return "token file " + path +
                   " must hold one token of letters, digits and -._~+/= only: " +
                   tokenFileRecipe(path);
        }
    }
    // Counted after trimming, so surrounding blanks do not help a short token.
    if (text.size() < kShortest) {
        return "the token in " + path + " has " + std::to_string(text.size()) +
               " characters; use at least " + std::to_string(kShortest) + ": " +
               tokenFileRecipe(path);
    }
    return BearerToken(std::string(text));
}

std::variant<BearerToken, std::string> BearerToken::load(const std::string &path) {
    const TokenFileContents contents = readTokenFile(path, kLongest);
    if (!contents.refusal.empty()) return contents.refusal;
    if (contents.text.size() > kLongest) return "token file " + path + " is too long for a token";
    return fromText(contents.text, path);
}

bool BearerToken::authorizes(std::string_view authorization) const {
    // The scheme name is case-insensitive (RFC 7235); one space before the token.
    constexpr std::string_view kScheme = "bearer ";
    // Keeps the indexing below in range; a header with the scheme but no token reaches the
    // comparison and fails there.
    if (authorization.size() < kScheme.size()) return false;
    for (size_t i = 0; i < kScheme.size(); ++i) {
        // Leaving early depends only on the scheme name, not on the secret. The blank ending
        // kScheme is compared too.
        if (std::tolower(static_cast<unsigned char>(authorization[i])) != kScheme[i]) return false;
    }
    return constantTimeEquals(authorization.substr(kScheme.size()), token_);
}

}  // namespace pondus::serve
