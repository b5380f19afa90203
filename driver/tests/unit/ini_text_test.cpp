// The INI rules of the settings file on text alone, without a file: the edits the driver and
// DemoJol make, and the names and values they refuse.
#include "settings/ini_text.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace pondus {
namespace {

// Applies each edit, compares the whole text, and then undoes the edit with the former values that
// the edit itself returned.
TEST(IniText, EditsKeepEveryOtherLine) {
    // An entry without a value asks for the key to be removed. The previous list runs parallel to
    // the entries, and no value there means that the section did not hold the key before.
    struct Row {
        const char *what;
        std::string before;
        std::string section;
        std::vector<ProfileEntry> entries;
        std::string after;
        std::vector<std::optional<std::string>> previous;
    };
    // Section and key names match without regard to case or surrounding blanks. A replaced line is
    // written afresh as key=value in the caller's spelling, so " COM_PORT = " becomes "com_port=",
    // while the former value is returned with its quotes.
    const Row rows[] = {
        {"replaced in place, comments and other sections kept",
         "; till 3\n[Config]\n COM_PORT = \"COM1\" \n[other]\ncom_port=x\n",
         "config",
         {{"com_port", "COM2"}},
         "; till 3\n[Config]\ncom_port=COM2\n[other]\ncom_port=x\n",
         {"\"COM1\""}},
        {"added after the last non-blank line of its section",
         "[config]\na=1\n\n[other]\nx=1\n",
         " CONFIG ",
         {{" b ", "2"}},
         "[config]\na=1\nb=2\n\n[other]\nx=1\n",
         {std::nullopt}},
        {"a missing section goes at the end after a blank line",
         "[other]\nx=1",
         "config",
         {{"a", "1"}},
         "[other]\nx=1\n\n[config]\na=1\n",
         {std::nullopt}},
        {"an empty text", "", "config", {{"a", "1"}}, "[config]\na=1\n", {std::nullopt}},
        {"line ends and byte order mark kept",
         "\xEF\xBB\xBF[config]\r\na=1\r\n",
         "config",
         {{"b", "2"}},
         "\xEF\xBB\xBF[config]\r\na=1\r\nb=2\r\n",
         {std::nullopt}},
        {"no value takes the key out; only the first section of the name is edited",
         "[config]\na=1\nb=2\n[config]\nc=3\n",
         "config",
         {{"a", std::nullopt}, {"c", "4"}},
         "[config]\nb=2\nc=4\n[config]\nc=3\n",
         {"1", std::nullopt}},
        {"the first of two lines of a key, the one a reader takes",
         "[config]\na=1\na=2\n",
         "config",
         {{"a", "9"}},
         "[config]\na=9\na=2\n",
         {"1"}},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.what);
        std::vector<ProfileEntry> previous;
        // The text passed in stays as it is; the edited text is returned and the former values go
        // into the last argument.
        const std::string after = ini::withEntries(row.before, row.section, row.entries, &previous);
        EXPECT_EQ(after, row.after);
        // Stops the row on a mismatch, because the loop below uses the same index for three lists.
        ASSERT_EQ(previous.size(), row.entries.size());
        for (size_t i = 0; i < previous.size(); ++i) {
            // The key comes back just as the caller wrote it, so " b " keeps its blanks.
            EXPECT_EQ(previous[i].key, row.entries[i].key);
            EXPECT_EQ(previous[i].value, row.previous[i]) << row.entries[i].key;
        }
        // The edit reads back, and the former values undo it.
        const std::string undone = ini::withEntries(after, row.section, previous);
        // Compares values and not the whole text, since undoing does not restore the layout. A key
        // that was taken out returns at the end of its section: a=1 comes back after b=2, where it
        // stood before it. A section that was added also remains, without the key.
        for (const ProfileEntry &entry : row.entries) {
            EXPECT_EQ(ini::value(after, row.section, entry.key), entry.value) << entry.key;
            EXPECT_EQ(ini::value(undone, row.section, entry.key),
                      ini::value(row.before, row.section, entry.key))
                << entry.key;
        }
    }
}

// A name or value is refused when the line written from it would read back as something else. A
// line break in a value would start a second line, here LogWrite=1; '=' in a key would move the
// split; ';', '#' or '[' at its start would turn the entry into a comment or a section head.
TEST(IniText, RefusesNamesAndValuesThatBreakTheLines) {
    struct Row {
        const char *section, *key, *value;
        bool refused;
    };
    // The same signs are allowed inside a value, because a reader splits at the first '=' and
    // takes the rest as it is.
    const Row rows[] = {
        {"config", "com_port", "/dev/ttyUSB0", false},
        {" config ", " key ", " a = b ; c # [d] ", false},  // blanks and signs inside are kept
        {"config", "CheckSumNum", "12\nLogWrite=1", true},
        {"config", "CheckSumNum", "12\r", true},
        {"config]\n[x", "a", "b", true},
        {"con]fig", "a", "b", true},
        {"config", "a\nb", "c", true},
        {"config", "a=b", "c", true},
        {"config", " ", "c", true},
        {"config", "[x", "y]", true},
        {"config", " ;note", "1", true},
        {"config", "#note", "1", true},
    };
    for (const Row &row : rows) {
        // An empty text means that the entry is accepted; otherwise the text tells the reason and
        // is shown when a row fails.
        const std::string fault = ini::entryFault(row.section, row.key, row.value);
        EXPECT_EQ(!fault.empty(), row.refused) << row.section << "/" << row.key << ": " << fault;
    }
}

// The search covers all sections and ignores case and blanks. In this text the comment in [a] does
// not count, so the match comes from " checksumnum = 2" in [b].
TEST(IniText, FindsAKeyInAnySection) {
    const std::string text = "[a]\nx=1\n; CheckSumNum=1\n[b]\n checksumnum = 2\n";
    EXPECT_TRUE(ini::holdsKey(text, "CheckSumNum"));
    // CheckSumNumber begins with the name sought, so a comparison of the prefix alone would
    // wrongly find it.
    EXPECT_FALSE(ini::holdsKey("[a]\n; CheckSumNum=1\nCheckSumNumber=2\n", "CheckSumNum"))
        << "a comment or another key is not the key";
}

// What Windows editors and PowerShell 5.1 write: UTF-8 with a mark, UTF-16 in either byte
// order with its mark. Read as their characters; an edit keeps the encoding and the mark.
std::string utf16(const std::string &ascii, bool little) {
    std::string text(little ? "\xFF\xFE" : "\xFE\xFF");
    for (const char c : ascii) {
        text += little ? c : '\0';
        text += little ? '\0' : c;
    }
    return text;
}

TEST(IniText, ByteOrderMarksSayTheEncoding) {
    const std::string plain = "[config]\r\ncom_port=COM3\r\n";
    const std::string edited = "[config]\r\ncom_port=COM3\r\nLogWrite=1\r\n";
    struct Row {
        const char *what;
        std::string text;
        std::string afterEdit;
    };
    const Row rows[] = {
        {"UTF-8 with its mark", "\xEF\xBB\xBF" + plain, "\xEF\xBB\xBF" + edited},
        {"UTF-16, little-endian", utf16(plain, true), utf16(edited, true)},
        {"UTF-16, big-endian", utf16(plain, false), utf16(edited, false)},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.what);
        EXPECT_EQ(ini::value(row.text, "config", "com_port"), "COM3");
        EXPECT_EQ(ini::withEntries(row.text, "config", {{"LogWrite", "1"}}), row.afterEdit);
        EXPECT_EQ(ini::encodingFault(row.text), "");
    }
    // Characters beyond ASCII and beyond the 16-bit plane survive the round trip.
    // k=Ł🌀 in UTF-16LE: Ł is U+0141, the cyclone U+1F300 a surrogate pair.
    const char wideBytes[] = "\xFF\xFE[\0c\0]\0\n\0k\0=\0A\x01\x3C\xD8\x00\xDF\n\0";
    const std::string wide(wideBytes, sizeof wideBytes - 1);
    EXPECT_EQ(ini::value(wide, "c", "k"), "\xC5\x81\xF0\x9F\x8C\x80");
    EXPECT_EQ(ini::withEntries(wide, "c", {}), wide);
    // Cut short or a lone surrogate: refused, not silently read in part.
    EXPECT_NE(ini::encodingFault(utf16(plain, true) + "x"), "");
    EXPECT_NE(ini::encodingFault(utf16(plain, false) + std::string("\xDC\x00", 2)), "");
}

}  // namespace
}  // namespace pondus
