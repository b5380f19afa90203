#include "settings/ini_text.h"

#include <cctype>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <utility>

namespace pondus {
namespace {

// Windows editors start a UTF-8 file with this mark; it is no part of the first line.
constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";
// Windows PowerShell 5.1 writes UTF-16 (its '>' and Out-File), little-endian, with this mark;
// the big-endian mark is read as well.
constexpr std::string_view kUtf16LittleMark = "\xFF\xFE";
constexpr std::string_view kUtf16BigMark = "\xFE\xFF";

enum class Encoding { utf8, utf16Little, utf16Big };

Encoding encodingOf(std::string_view text) {
    if (text.starts_with(kUtf16LittleMark)) return Encoding::utf16Little;
    if (text.starts_with(kUtf16BigMark)) return Encoding::utf16Big;
    return Encoding::utf8;
}

void appendUtf8(std::string &out, uint32_t code) {
    if (code < 0x80) {
        out += static_cast<char>(code);
    } else if (code < 0x800) {
        out += static_cast<char>(0xC0 | (code >> 6));
        out += static_cast<char>(0x80 | (code & 0x3F));
    } else if (code < 0x10000) {
        out += static_cast<char>(0xE0 | (code >> 12));
        out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (code & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (code >> 18));
        out += static_cast<char>(0x80 | ((code >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (code & 0x3F));
    }
}

// The UTF-16 text after its mark as UTF-8; false when it is not well formed (an odd number
// of bytes, a lone surrogate), and then *utf8 holds what came before the fault.
bool decodeUtf16(std::string_view text, Encoding encoding, std::string *utf8) {
    const bool little = encoding == Encoding::utf16Little;
    auto unit = [&](size_t at) {
        const auto first = static_cast<unsigned char>(text[at]);
        const auto second = static_cast<unsigned char>(text[at + 1]);
        return static_cast<uint32_t>(little ? first | (second << 8) : (first << 8) | second);
    };
    for (size_t at = 2; at < text.size(); at += 2) {
        if (at + 1 >= text.size()) return false;
        uint32_t code = unit(at);
        if (code >= 0xDC00 && code < 0xE000) return false;
        if (code >= 0xD800 && code < 0xDC00) {
            if (at + 3 >= text.size()) return false;
            const uint32_t low = unit(at + 2);
            if (low < 0xDC00 || low >= 0xE000) return false;
            code = 0x10000 + ((code - 0xD800) << 10) + (low - 0xDC00);
            at += 2;
        }
        appendUtf8(*utf8, code);
    }
    return true;
}

// UTF-8 as UTF-16 with its mark; a byte that is no part of a UTF-8 character stands for itself.
std::string encodeUtf16(std::string_view utf8, Encoding encoding) {
    const bool little = encoding == Encoding::utf16Little;
    std::string out(little ? kUtf16LittleMark : kUtf16BigMark);
    auto put = [&](uint32_t unit) {
        const char high = static_cast<char>(unit >> 8);
        const char low = static_cast<char>(unit & 0xFF);
        out += little ? low : high;
        out += little ? high : low;
    };
    for (size_t at = 0; at < utf8.size();) {
        const auto lead = static_cast<unsigned char>(utf8[at]);
        const size_t length = lead < 0x80 ? 1 : lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 1;
        uint32_t code = length == 1 ? lead : lead & (0x7F >> length);
        bool whole = at + length <= utf8.size();
        for (size_t i = 1; whole && i < length; ++i) {
            const auto next = static_cast<unsigned char>(utf8[at + i]);
            whole = (next & 0xC0) == 0x80;
            code = (code << 6) | (next & 0x3F);
        }
        if (!whole) {
            code = lead;
            at += 1;
        } else {
            at += length;
        }
        if (code >= 0x10000) {
            put(0xD800 + ((code - 0x10000) >> 10));
            put(0xDC00 + ((code - 0x10000) & 0x3FF));
        } else {
            put(code);
        }
    }
    return out;
}

bool isBlank(char c) {
    return std::isspace(static_cast<unsigned char>(c)) != 0;
}

std::string_view trim(std::string_view text) {
    while (!text.empty() && isBlank(text.front())) text.remove_prefix(1);
    while (!text.empty() && isBlank(text.back())) text.remove_suffix(1);
    return text;
}

bool sameName(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        if (std::tolower(static_cast<unsigned char>(a[i])) !=
            std::tolower(static_cast<unsigned char>(b[i])))
            return false;
    }
    return true;
}

// Hand-edited files quote values, as in com_port="COM3"; the Windows profile functions
// drop a pair of double quotes around the whole value, and so does the driver.
std::string_view unquote(std::string_view value) {
    if (value.size() >= 2 && value.front() == '"' && value.back() == '"') {
        return value.substr(1, value.size() - 2);
    }
    return value;
}

// The lines of a text, and how to write them back the way they came.
struct Lines {
    std::vector<std::string> lines;
    bool crlf = false;
    bool byteOrderMark = false;
    Encoding encoding = Encoding::utf8;
};

Lines split(std::string_view text) {
    Lines result;
    result.encoding = encodingOf(text);
    std::string decoded;
    if (result.encoding != Encoding::utf8) {
        (void)decodeUtf16(text, result.encoding, &decoded);
        text = decoded;
    } else if (text.starts_with(kByteOrderMark)) {
        text.remove_prefix(kByteOrderMark.size());
        result.byteOrderMark = true;
    }
    for (size_t start = 0; start < text.size();) {
        size_t end = text.find('\n', start);
        if (end == std::string_view::npos) end = text.size();
        std::string line(text.substr(start, end - start));
        if (!line.empty() && line.back() == '\r') {
            line.pop_back();
            result.crlf = true;
        }
        result.lines.push_back(std::move(line));
        start = end + 1;
    }
    return result;
}

std::string join(const Lines &lines) {
    std::string text(lines.byteOrderMark ? kByteOrderMark : "");
    const std::string_view newline = lines.crlf ? "\r\n" : "\n";
    for (const std::string &line : lines.lines) text.append(line).append(newline);
    if (lines.encoding != Encoding::utf8) return encodeUtf16(text, lines.encoding);
    return text;
}

// "[name]" gives name; anything else gives nothing.
std::optional<std::string_view> sectionName(std::string_view line) {
    const std::string_view text = trim(line);
    if (text.size() < 2 || text.front() != '[') return std::nullopt;
    const size_t close = text.find(']');
    if (close == std::string_view::npos) return std::nullopt;
    return trim(text.substr(1, close - 1));
}

struct KeyValue {
    std::string_view key;
    std::string_view value;
};

// "key = value" gives key and value; comments and other lines give nothing.
std::optional<KeyValue> keyValue(std::string_view line) {
    const std::string_view text = trim(line);
    if (text.empty() || text.front() == ';' || text.front() == '#') return std::nullopt;
    const size_t equals = text.find('=');
    if (equals == std::string_view::npos) return std::nullopt;
    return KeyValue{trim(text.substr(0, equals)), trim(text.substr(equals + 1))};
}

// Where a key stands in a section: its line (the first of its section that names it, the one
// a reader takes), else where a new key goes, after the last non-blank line of the section.
struct KeyPlace {
    bool sectionFound = false;
    std::optional<size_t> keyLine;
    size_t insertAt = 0;
};

KeyPlace findKey(const std::vector<std::string> &lines, std::string_view section,
                 std::string_view key) {
    KeyPlace place;
    place.insertAt = lines.size();
    bool inSection = false;
    for (size_t i = 0; i < lines.size(); ++i) {
        const std::string &line = lines[i];
        if (const auto name = sectionName(line)) {
            if (inSection) break;  // the section ended without the key
            inSection = sameName(*name, section);
            if (inSection) {
                place.sectionFound = true;
                place.insertAt = i + 1;
            }
        } else if (inSection) {
            const auto entry = keyValue(line);
            if (entry && sameName(entry->key, key)) {
                place.keyLine = i;
                return place;
            }
            if (!trim(line).empty()) place.insertAt = i + 1;
        }
    }
    return place;
}

// Replaces the value of the key, or adds the key at the end of its section, or adds the
// section at the end of the text. Without a value, takes the key's line out.
void setEntry(std::vector<std::string> *lines, std::string_view section, std::string_view key,
              const std::optional<std::string> &value) {
    const KeyPlace place = findKey(*lines, section, key);
    const auto at = [lines](size_t index) {
        return lines->begin() + static_cast<std::ptrdiff_t>(index);
    };
    if (!value) {
        if (place.keyLine) lines->erase(at(*place.keyLine));
        return;
    }
    std::string entry = std::string(key).append("=").append(*value);
    if (place.keyLine) {
        (*lines)[*place.keyLine] = std::move(entry);
    } else if (place.sectionFound) {
        lines->insert(at(place.insertAt), std::move(entry));
    } else {
        if (!lines->empty() && !trim(lines->back()).empty()) lines->emplace_back();
        lines->push_back(std::string("[").append(section).append("]"));
        lines->push_back(std::move(entry));
    }
}

}  // namespace

int leadingDecimal(const std::string &text) {
    size_t i = 0;
    // As atoi reads: the text ends at its first zero byte.
    const auto at = [&text](size_t index) { return index < text.size() ? text[index] : '\0'; };
    while (at(i) == ' ' || (at(i) >= '\t' && at(i) <= '\r')) ++i;
    bool negative = false;
    if (at(i) == '+' || at(i) == '-') negative = at(i++) == '-';
    // Accumulated in 64 bits and no longer grown once past the int range, so that a long run
    // of digits saturates instead of overflowing.
    constexpr int64_t kLimit = int64_t{std::numeric_limits<int>::max()} + 1;
    int64_t value = 0;
    for (; at(i) >= '0' && at(i) <= '9'; ++i) {
        if (value <= kLimit) value = value * 10 + (at(i) - '0');
    }
    if (negative) value = -value;
    if (value > std::numeric_limits<int>::max()) return std::numeric_limits<int>::max();
    if (value < std::numeric_limits<int>::min()) return std::numeric_limits<int>::min();
    return static_cast<int>(value);
}

namespace ini {

std::optional<std::string> value(std::string_view text, std::string_view section,
                                 std::string_view key) {
    // Names in the text are read trimmed, so the requested ones are compared trimmed too.
    section = trim(section);
    key = trim(key);
    bool inSection = false;
    for (const std::string &line : split(text).lines) {
        if (const auto name = sectionName(line)) {
            inSection = sameName(*name, section);
        } else if (const auto entry = inSection ? keyValue(line) : std::nullopt;
                   entry && sameName(entry->key, key)) {
            return std::string(unquote(entry->value));
        }
    }
    return std::nullopt;
}

std::string withEntries(std::string_view text, std::string_view section,
                        const std::vector<ProfileEntry> &entries,
                        std::vector<ProfileEntry> *previous) {
    section = trim(section);
    Lines lines = split(text);
    if (previous) previous->clear();
    for (const ProfileEntry &entry : entries) {
        const std::string_view key = trim(entry.key);
        if (previous) {
            const KeyPlace place = findKey(lines.lines, section, key);
            std::optional<std::string> before;
            if (place.keyLine) before = std::string(keyValue(lines.lines[*place.keyLine])->value);
            previous->push_back({entry.key, std::move(before)});
        }
        setEntry(&lines.lines, section, key, entry.value);
    }
    return join(lines);
}

bool holdsKey(std::string_view text, std::string_view key) {
    for (const std::string &line : split(text).lines) {
        const auto entry = keyValue(line);
        if (entry && sameName(entry->key, key)) return true;
    }
    return false;
}

std::string encodingFault(std::string_view text) {
    const Encoding encoding = encodingOf(text);
    std::string decoded;
    if (encoding == Encoding::utf8 || decodeUtf16(text, encoding, &decoded)) return "";
    return "its UTF-16 text is cut short or not well formed";
}

namespace {

// Well-formed UTF-8: shortest forms only, no surrogates, nothing beyond U+10FFFF.
bool isUtf8(std::string_view text) {
    for (size_t at = 0; at < text.size();) {
        const auto lead = static_cast<unsigned char>(text[at]);
        if (lead < 0x80) {
            ++at;
            continue;
        }
        size_t length = 0;
        uint32_t code = 0;
        uint32_t least = 0;
        if (lead >= 0xC2 && lead <= 0xDF) {
            length = 2, code = lead & 0x1F, least = 0x80;
        } else if (lead >= 0xE0 && lead <= 0xEF) {
            length = 3, code = lead & 0x0F, least = 0x800;
        } else if (lead >= 0xF0 && lead <= 0xF4) {
            length = 4, code = lead & 0x07, least = 0x10000;
        } else {
            return false;
        }
        if (at + length > text.size()) return false;
        for (size_t i = 1; i < length; ++i) {
            const auto next = static_cast<unsigned char>(text[at + i]);
            if ((next & 0xC0) != 0x80) return false;
            code = (code << 6) | (next & 0x3F);
        }
        if (code < least || code > 0x10FFFF || (code >= 0xD800 && code < 0xE000)) return false;
        at += length;
    }
    return true;
}

}  // namespace

std::string encodingFaultOfEntry(std::string_view text, std::string_view entry) {
    if (encodingOf(text) == Encoding::utf8 || isUtf8(entry)) return "";
    return "is UTF-16, and a name or value to write is not UTF-8 text";
}

std::string entryFault(std::string_view section, std::string_view key, std::string_view value) {
    const auto breaksLine = [](std::string_view text) {
        return text.find_first_of("\r\n") != std::string_view::npos;
    };
    if (breaksLine(section)) return "the section name holds a line break";
    if (breaksLine(key)) return "the key name holds a line break";
    if (breaksLine(value)) return "the value of " + std::string(trim(key)) + " holds a line break";
    if (trim(section).find(']') != std::string_view::npos) return "the section name holds ']'";
    const std::string_view name = trim(key);
    if (name.empty()) return "the key name is empty";
    if (name.find('=') != std::string_view::npos) return "the key name holds '='";
    if (name.front() == '[' || name.front() == ';' || name.front() == '#') {
        return "the key name opens with '" + std::string(1, name.front()) + "'";
    }
    return {};
}

}  // namespace ini
}  // namespace pondus
