// The text of the settings file and its INI rules, on strings only: the driver and DemoJol
// read and edit the file through these, and the platform's store only moves the text in and
// out of the file.
//
// Section and key names compare without case and are trimmed, in the file as in a request.
// A value is trimmed and loses a pair of double quotes around it. A UTF-8 byte order mark at
// the start of the text is no part of the first line. A text that starts with a UTF-16 byte
// order mark (little- or big-endian, as Windows PowerShell writes) is UTF-16: it is read as its
// characters, and an edit of it stays UTF-16 in the same byte order. Lines are "[section]", "key = value",
// comments (';' or '#' first) and anything else, which is kept as it stands.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace pondus {

// One key of an edit: its new value, or none to take the key out of the section.
struct ProfileEntry {
    std::string key;
    std::optional<std::string> value;
};

// The leading decimal number of a text (leading blanks skipped, an optional sign, then
// digits); 0 when the text does not start with a number. Saturates at the int range.
int leadingDecimal(const std::string &text);

namespace ini {

// The value of the key (trimmed, a pair of quotes removed): the first line that names it in a
// section of that name. Nothing when the section or key is missing.
std::optional<std::string> value(std::string_view text, std::string_view section,
                                 std::string_view key);

// The text with the entries applied in order, within the first section of that name: a key's
// first line there is replaced ("key=value", the key as given, trimmed), a missing key goes
// after the last non-blank line of the section, a missing section is added at the end after a
// blank line, and a key without a value loses its line. Every other line, the line ends (CR LF
// when the text has any) and a byte order mark are kept; every line ends with a line end.
// When previous is not null it receives, for each entry in order, the value the key held
// before (as the text holds it, quotes kept; none for a missing key): applying those undoes
// the edit.
std::string withEntries(std::string_view text, std::string_view section,
                        const std::vector<ProfileEntry> &entries,
                        std::vector<ProfileEntry> *previous = nullptr);

// Why the text cannot be read whole as a settings file (UTF-16 that is cut short or holds a
// lone surrogate, of which only the part before the fault is read); empty when it can.
std::string encodingFault(std::string_view text);

// Why a name or value cannot be written into the text as it is encoded: a UTF-16 file takes
// only well-formed UTF-8 (no stray bytes, no surrogates), which is what it reads back;
// empty when it can.
std::string encodingFaultOfEntry(std::string_view text, std::string_view entry);

// Whether a key of that name stands in any section of the text.
bool holdsKey(std::string_view text, std::string_view key);

// Why writing the entry would break the text's structure; empty when it would not. A line
// break anywhere would let the rest read as other keys or sections; a ']' in the section name
// would end its header early; a key that is empty, holds '=' or opens with '[', ';' or '#'
// would not read back as that key.
std::string entryFault(std::string_view section, std::string_view key, std::string_view value);

}  // namespace ini
}  // namespace pondus
