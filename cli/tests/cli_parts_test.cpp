// The pure parts of pondus-cli: the command line, the value checks and the formatting.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>

#include "arguments.h"
#include "board_values.h"
#include "command_line.h"
#include "live_line.h"
#include "output_format.h"
#include "settings_notes.h"
#include "traffic_format.h"

namespace pondus::cli {
namespace {

// A few commands, declared as pondus-cli declares them.
ProgramSpec someCommands() {
    ProgramSpec program{"COMMAND", "", "", "pondus-cli 0", {}};
    // monitor and digital-tare each bring a function that declares what they take besides the
    // global options, tare and stable pass nullptr. The parse tests below name just these four
    // commands, so a row for another command needs its entry here first.
    program.commands = {
        {"tare", "", "tare", "", "", nullptr, false, "one object"},
        {"stable", "", "stable", "", "", nullptr, false, "one object"},
        {"monitor", "", "monitor", "", "", declareMonitor, false, "objects"},
        {"digital-tare", "", "digital-tare N", "", "", declareTareValue, false, "one object"}};
    return program;
}

// Takes the value of PONDUS_FAMILY as an argument, with nullptr for a variable that is not set, so
// the tests do not depend on the environment they run in. The ProgramSpec is built anew for each
// call and no row can affect the next.
ParsedCommandLine parse(const std::vector<std::string> &words, const char *environment) {
    return parseCommandLine(someCommands(), words, environment);
}

// Three parts: lines that must parse, lines that must be refused, and the rules for where the
// family comes from. The option beats the environment: --family=2 gives Orvel although the
// environment says sivra. Without the option the environment decides, and without either the
// family is Zantor.
TEST(CommandLine, GlobalOptionsAnywhereAndTheFamilyFromTheEnvironment) {
    struct Row {
        std::vector<std::string> words;
        const char *environment;
        int family;
        // Also decides what timeoutGiven must be: the loop expects it to be true when this differs
        // from kDefaultTimeoutMs. A row that passes --timeout with the default value itself would
        // therefore fail, so give another number, as the 250 below.
        int timeoutMs;
        std::string command;
        std::vector<std::string> operands;
        bool json;
    };
    const Row rows[] = {
        {{"tare"}, nullptr, AD_TYPE_ZANTOR, kDefaultTimeoutMs, "tare", {}, false},
        {{"--family", "Telvo", "tare"},
         nullptr,
         AD_TYPE_TELVO,
         kDefaultTimeoutMs,
         "tare",
         {},
         false},
        {{"stable", "--timeout=250"}, "quavin", AD_TYPE_QUAVIN, 250, "stable", {}, false},
        {{"--family=2", "monitor", "--json"},
         "sivra",
         AD_TYPE_ORVEL,
         kDefaultTimeoutMs,
         "monitor",
         {},
         true},
        // "--" ends the options: what follows is the command's, even when it looks like one.
        {{"digital-tare", "--", "--timeout"},
         nullptr,
         AD_TYPE_ZANTOR,
         kDefaultTimeoutMs,
         "digital-tare",
         {"--timeout"},
         false},
    };
    for (const Row &row : rows) {
        const ParsedCommandLine parsed = parse(row.words, row.environment);
        // An ASSERT, because the invocation is compared next and a refused line has none worth
        // comparing. The message shows the parser's own text.
        ASSERT_EQ(parsed.outcome, ParsedCommandLine::Outcome::Run) << parsed.text;
        EXPECT_EQ(parsed.invocation.family, row.family) << row.words[0];
        EXPECT_EQ(parsed.invocation.timeoutMs, row.timeoutMs) << row.words[0];
        // stats listens for a second unless --timeout was given.
        EXPECT_EQ(parsed.invocation.timeoutGiven, row.timeoutMs != kDefaultTimeoutMs)
            << row.words[0];
        EXPECT_EQ(parsed.invocation.command, row.command) << row.words[0];
        EXPECT_EQ(parsed.invocation.arguments.operands, row.operands) << row.words[0];
        EXPECT_EQ(parsed.invocation.arguments.json, row.json) << row.words[0];
    }

    // In turn: an unknown family, a timeout of zero, a number with a unit behind it, an option
    // whose value is missing at the end of the line, and an unknown option. Each entry needs at
    // least two words, since the failure message below reads words[0] and words[1].
    const std::vector<std::string> wrong[] = {
        {"--family", "scaleco", "tare"}, {"--timeout", "0", "tare"},
        {"--timeout", "5s", "tare"},     {"tare", "--family"},
        {"--verbose", "tare"},
    };
    for (const auto &words : wrong) {
        const ParsedCommandLine parsed = parse(words, nullptr);
        EXPECT_EQ(parsed.outcome, ParsedCommandLine::Outcome::Refused) << words[0] << words[1];
        EXPECT_FALSE(parsed.text.empty());
    }
    // The leading 3 alone would be a valid type digit, so this shows that the whole value is
    // judged and not just its start.
    EXPECT_EQ(parse({"tare"}, "3kg").outcome, ParsedCommandLine::Outcome::Refused)
        << "a wrong PONDUS_FAMILY";

    // auto leaves the family to the board; a wrong digit is told which ones there are.
    EXPECT_TRUE(parse({"--family", "Auto", "tare"}, nullptr).invocation.familyAuto);
    EXPECT_TRUE(parse({"tare"}, "auto").invocation.familyAuto);
    // A family named on the command line also switches off an auto from the environment.
    EXPECT_FALSE(parse({"--family", "zantor", "tare"}, "auto").invocation.familyAuto);
    // Compares the whole message, the hint at its end included, so a new family or other wording
    // must be carried over here.
    EXPECT_EQ(parse({"--family", "7", "tare"}, nullptr).text,
              "--family names no board family: '7' (zantor, telvo, orvel, sivra, quavin, the AD "
              "type digits 0 to 4, or auto) (see pondus-cli --help)");
}

// settingsNotes gets the file's text as an argument, so nothing is read from disk and the path
// serves just to begin each note. The notes are compared as a list, which makes their number and
// order part of what is tested.
TEST(SettingsFile, NotesNameTheFileThePortAndWhy) {
    const std::string file = "/shop/pondus.ini";
    // The end of every note that leaves the driver without a port setting: no file, no section
    // [config], or no com_port in it. A com_port that is there but empty gets a note of its own
    // without this ending.
    const std::string port = ": the driver uses its default port COM1 (/dev/ttyS0)";
    struct Row {
        const char *name;
        std::optional<std::string> text;  // none: no such file
        std::vector<std::string> notes;
    };
    const Row rows[] = {
        {"all well", "[config]\ncom_port=/dev/ttyUSB0\nbaudrate=9600\n", {}},
        {"no file", std::nullopt, {"no " + file + port}},
        {"no section",
         "com_port=/dev/ttyUSB0\n[serial]\nBaudRate=9600\n",
         {file + " has no section [config], only [serial] (com_port stands in no section)" + port}},
        {"misspelt section",
         "[conifg]\r\ncom_port=COM3\r\n",
         {file + " has no section [config], only [conifg] (com_port stands in [conifg])" + port}},
        {"misspelt key",
         "\xEF\xBB\xBF[Config]\n; the scale\ncomport=COM3\n",
         {file + ":3: unknown key 'comport' in [config]: did you mean com_port?",
          file + ": no com_port in [config]" + port}},
        {"part of a key",
         "[config]\nport=COM3\nBAUD=9600\nWeightChecks=on\ncom_port=COM2\n",
         {file + ":2: unknown key 'port' in [config]: did you mean com_port?",
          file + ":3: unknown key 'BAUD' in [config]: did you mean BaudRate?",
          file + ":4: unknown key 'WeightChecks' in [config]: did you mean WeightCheck?"}},
        {"key like no other",
         "[config]\ncom_port=COM2\nspeed=fast\n",
         {file + ":3: unknown key 'speed' in [config] (the driver reads com_port, BaudRate, "
                 "DataBits, Parity, StopBits, LogWrite, WeightCheck, CheckSumNum, SessionNum, "
                 "DefaultCheckSumNum, OrvelVerifyCode)"}},
        {"comment after a value",
         "[config]\ncom_port=COM2 ; the scale\n",
         {file + ":2: the value of com_port holds a ';': a comment stands on a line of its own, "
                 "so the ';' and what follows belong to the value"}},
        {"empty port",
         "[config]\ncom_port=\n",
         {file + ":2: com_port is empty, so no port can be opened (COMn or a device path; "
                 "pondus-cli ports lists them)"}},
    };
    for (const Row &row : rows) {
        EXPECT_EQ(settingsNotes(file, row.text), row.notes) << row.name;
    }
}

// The suggestion has to survive a different case, a dash for an underscore, an added or missing
// separator, two swapped letters and a missing ending. "checksum" and "DefaultChecksum" must each
// find their own key, although CheckSumNum is contained in DefaultCheckSumNum.
TEST(SettingsFile, NearestKnownKey) {
    const std::pair<const char *, const char *> rows[] = {
        {"COMPORT", "com_port"},
        {"com-port", "com_port"},
        {"baud_rate", "BaudRate"},
        {"Partiy", "Parity"},
        {"stopbit", "StopBits"},
        {"checksum", "CheckSumNum"},
        {"OrvelCode", ""},
        {"x", ""},
        {"DefaultChecksum", "DefaultCheckSumNum"},
    };
    for (const auto &[key, nearest] : rows) EXPECT_EQ(nearestSettingsKey(key), nearest) << key;
}

// The limit follows from the number of digits in the family's field: two digits hold 0 to 99, so
// an E2 of 100 is refused for Zantor, while 99999999 just fits Quavin's eight. A negative value
// fits no field.
TEST(BoardValues, SpanValuesAgainstTheFamilysFields) {
    struct Row {
        int family;
        SpanData span;
        std::string problem;
    };
    // The spans are filled by position: FULL stands first, SECOND third and E2 fourth, as the
    // messages show. Another order of the fields in SpanData would still compile and quietly test
    // the wrong ones.
    const Row rows[] = {
        {AD_TYPE_ZANTOR, {15000, 10000, 5000, 99, 1}, ""},
        {AD_TYPE_ZANTOR,
         {15000, 10000, 5000, 100, 1},
         "E2 = 100 does not fit the Zantor board's 2-digit field (0 to 99)"},
        {AD_TYPE_QUAVIN,
         {99999999, 0, -1, 5, 2},
         "SECOND = -1 does not fit the Quavin board's 8-digit field (0 to 99999999)"},
        {AD_TYPE_TELVO,
         {1000000, 10000, 0, 5, 2},
         "FULL = 1000000 does not fit the Telvo board's 6-digit field (0 to 999999)"},
        // The short layout sends no second weight, so its value does not matter.
        {AD_TYPE_ORVEL, {15000, 10000, 123456789, 9999, 100}, ""},
    };
    for (const Row &row : rows) {
        EXPECT_EQ(spanFieldProblem(row.family, row.span), row.problem) << row.problem;
    }
}

// Writing has a rule for each family, verifying has one for both. The same number can pass one and
// fail the other: ten digits are refused for verifying on a Telvo, while eleven are accepted for
// writing.
TEST(BoardValues, ChecksumNumbersPerFamily) {
    const std::string telvoWrite =
        "the checksum number must be 8 to 16 hexadecimal digits for a Telvo board";
    const std::string quavinWrite =
        "the checksum number must be exactly 8 hexadecimal digits for a Quavin board";
    const std::string verify = "the checksum number must be 8 or 16 hexadecimal digits";
    struct Row {
        int family;
        bool writing;
        const char *number;
        std::string problem;
    };
    // The lengths sit at the edges: for a Telvo write 8, 11 and 16 digits pass, 7 and 17 do not;
    // for Quavin 8 pass and 9 do not. "0123 567", "89ABCDEG" and "0123456-" have the right length
    // of 8 characters, so it is the one character that is no hexadecimal digit that gets them
    // refused.
    const Row rows[] = {
        {AD_TYPE_TELVO, true, "0123abcd", ""},
        {AD_TYPE_TELVO, true, "0123456789ABCDEF", ""},
        {AD_TYPE_TELVO, true, "0123456789A", ""},
        {AD_TYPE_TELVO, true, "0123456", telvoWrite},
        {AD_TYPE_TELVO, true, "0123456789ABCDEF0", telvoWrite},
        {AD_TYPE_TELVO, true, "0123 567", telvoWrite},
        {AD_TYPE_TELVO, true, "", telvoWrite},
        {AD_TYPE_QUAVIN, true, "89ABCDEF", ""},
        {AD_TYPE_QUAVIN, true, "89ABCDEF0", quavinWrite},
        {AD_TYPE_QUAVIN, true, "89ABCDEG", quavinWrite},
        {AD_TYPE_TELVO, false, "01234567", ""},
        {AD_TYPE_QUAVIN, false, "0123456789abcdef", ""},
        {AD_TYPE_TELVO, false, "0123456789", verify},
        {AD_TYPE_QUAVIN, false, "0123456-", verify},
    };
    for (const Row &row : rows) {
        EXPECT_EQ(checksumNumberProblem(row.family, row.writing, row.number), row.problem)
            << row.number;
    }
}

// The blanks between the bytes are dropped and the letters come out in upper case: 0a becomes 0A
// and ff becomes FF.
TEST(BoardValues, SpecDigits) {
    EXPECT_EQ(parseSpecDigits("01 03 0a 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 ff"),
              "01030A000000000000000000000000000000"
              "00FF");
    // The text above begins with the same three bytes and is accepted, so this one fails for its
    // length. The next fails for the letter G, and the last for the digits that run on after the
    // blank.
    EXPECT_FALSE(parseSpecDigits("01030A"));
    EXPECT_FALSE(parseSpecDigits("01030A00000000000000000000000000000000G0"));
    EXPECT_FALSE(parseSpecDigits("01030A0000000000000000000000000000000000 00"));
}

// Builds a reading with the two texts and everything else zero, so a test sets just the flags and
// counts it is about. strncpy stops one short of the field and the zeroed last byte stays, which
// keeps even a text that is too long terminated.
ScaleData reading(const char *weight, const char *tare) {
    ScaleData r{};
    std::strncpy(r.weight, weight, sizeof r.weight - 1);
    std::strncpy(r.tare, tare, sizeof r.tare - 1);
    return r;
}

TEST(OutputFormat, WeightsAsPeopleWriteThem) {
    struct Row {
        const char *text, *shown;
    };
    // Leading blanks, a plus sign and needless zeros go, a minus stays, and one zero is kept
    // before the point: "000.000" becomes "0.000". No zero is added, so ".500" stays as it is. The
    // decimals are untouched, because they show the scale's resolution.
    const Row rows[] = {
        {"001.250", "1.250"},
        {"-01.250", "-1.250"},
        {"000.000", "0.000"},
        {" 0012.50", "12.50"},
        {"+00015", "15"},
        {".500", ".500"},
        {"", ""},
        {"OL  ", "OL"},
        {"00-1", "00-1"},  // not a number: left as the board sent it
    };
    for (const Row &row : rows) {
        const ScaleData r = reading(row.text, "");
        EXPECT_EQ(plainWeight(r.weight, sizeof r.weight), row.shown) << row.text;
    }
}

// Weights are set to the right in eight columns, so that lines printed one below the other stay
// aligned: "-1.250" gets two blanks in front and "0.500" three, besides the one after the label. A
// unit, when given, follows both weights.
TEST(OutputFormat, ReadingAsText) {
    ScaleData r = reading("-01.250", "000.500");
    r.stable = 1;
    r.net = 1;
    r.overflow = 1;
    r.innerCount = 1234;
    r.adCount = -5;
    EXPECT_EQ(readingLine(r),
              "weight   -1.250  tare    0.500  STABLE NET OF  inner count 1234  A/D count -5");
    EXPECT_EQ(
        readingLine(r, "lb"),
        "weight   -1.250 lb  tare    0.500 lb  STABLE NET OF  inner count 1234  A/D count -5");
    // Without any flag a dash stands in their place, so the column is not left blank.
    EXPECT_EQ(flagNames(reading("0", "0")), "-");
}

// The JSON of a reading is pondus-serve's, with the check byte's state beside it.
TEST(OutputFormat, ReadingAsJson) {
    ScaleData r = reading("-01.250", "000.500");
    r.stable = 1;
    r.net = 1;
    r.innerCount = 1234;
    r.adCount = -5;
    const ReadingContext context{"Sivra", "kg"};
    // The expected object starts from readingJson itself, so a key added there needs no change
    // here. What this test pins is that exactly two keys come on top.
    nlohmann::json expected = readingJson(r, context);
    expected["weightCheck"] = "auto";
    expected["weightCheckActive"] = true;
    const nlohmann::json json = readingJsonWithCheck(r, context, {PONDUS_WEIGHT_CHECK_AUTO, true});
    EXPECT_EQ(json, expected);
    // The text keeps the board's zeros, while the number beside it is the parsed value: "-01.250"
    // becomes -1.25.
    EXPECT_EQ(json["weightText"], "-01.250");
    EXPECT_EQ(json["weight"], -1.25);
    EXPECT_EQ(json["net"], true);
    EXPECT_EQ(json["family"], "Sivra");
    // Without a unit the key is still there and holds null.
    EXPECT_TRUE(readingJsonWithCheck(r, {"Telvo", std::nullopt}, {})["unit"].is_null());

    // Whatever the line brings, each object is one line of ASCII that a JSON parser reads.
    ScaleData odd = reading("a\"b\\c\x01\xff", "\xc3\xa9\n");
    // The reading holds a quote, a backslash, a control byte, a byte that is not valid UTF-8, a
    // two-byte letter and a newline. All must leave as printable ASCII, since a raw newline would
    // split the object over two lines.
    const std::string line = jsonLine(readingJsonWithCheck(odd, context, {}));
    EXPECT_TRUE(std::all_of(line.begin(), line.end(), [](char c) { return c >= 0x20 && c < 0x7F; }))
        << line;
    // Parsing the line back proves that the escapes lose nothing: the letter and the newline
    // return as they were. The stray 0xFF cannot, and comes back as U+FFFD, which is EF BF BD in
    // UTF-8.
    const nlohmann::json parsed = nlohmann::json::parse(line);
    EXPECT_EQ(parsed["tareText"], "\xc3\xa9\n");
    EXPECT_EQ(parsed["weightText"], "a\"b\\c\x01\xef\xbf\xbd") << "a byte that is not UTF-8";
    // The literals are split because a \x escape takes in every hexadecimal digit that follows: in
    // one piece, the 1234567 would become part of the escape.
    EXPECT_EQ(nlohmann::json::parse(jsonLine(carNoJson("\xff"
                                                       "1234567"))),
              nlohmann::json({{"carNo",
                               "\xef\xbf\xbd"
                               "1234567"}}));
}

TEST(OutputFormat, TrafficLines) {
    // Makes a frame stamped at 3.5 seconds. The bytes must fit t.bytes, as memcpy copies them all,
    // and a literal with a zero byte in it would end there on its way into the std::string.
    const auto frame = [](int direction, int verdict, std::string bytes, int secret = 0) {
        PondusTraffic t{};
        t.direction = direction;
        t.verdict = verdict;
        t.timeUs = 3'500'000;
        t.length = static_cast<int32_t>(bytes.size());
        t.secret = secret;
        std::memcpy(t.bytes, bytes.data(), bytes.size());
        return t;
    };
    const int sent = PONDUS_TRAFFIC_SENT;
    const int received = PONDUS_TRAFFIC_RECEIVED;
    struct Row {
        PondusTraffic traffic;
        std::string line;
    };
    // Times are relative to the start passed below: 3500000 less 1000000 microseconds prints as
    // 2.500000. In the secret frame the first byte after the W stays readable; the four after it
    // and the one behind the 03 are masked. Malformed and bad-check frames split their literals
    // after \x02, because the 0 or the a that follows would otherwise join the escape. The
    // acknowledgement takes its wording from getScaleErrorMessage, so it follows the driver's
    // text.
    const Row rows[] = {
        {frame(sent, 0, "\x11"), "   2.500000 -> 11  XON"},
        {frame(sent, 0, "\x02WT\x03\x23"), "   2.500000 -> 02 57 54 03 23  write 'T'"},
        {frame(sent, 0, "\x02W*****\x03*", 1),
         "   2.500000 -> 02 57 2A ** ** ** ** 03 **  write '*', secret masked"},
        {frame(sent, 0, "\x02RC\x03\x12"), "   2.500000 -> 02 52 43 03 12  read request 'C'"},
        {frame(received, PONDUS_FRAME_TAKEN, "\x02W1\x03"),
         "   2.500000 <- 02 57 31 03  acknowledgement: 1 " + std::string(getScaleErrorMessage(1))},
        {frame(received, PONDUS_FRAME_MALFORMED, "\x02"
                                                 "0x\x03"),
         "   2.500000 <- 02 30 78 03  weight (dropped: malformed)"},
        {frame(received, PONDUS_FRAME_BAD_CHECK, "\x02"
                                                 "a1\x03"),
         "   2.500000 <- 02 61 31 03  counts (dropped: check byte wrong)"},
    };
    for (const Row &row : rows) {
        EXPECT_EQ(trafficLine(row.traffic, 1'000'000), row.line);
    }
    // rows[4] is the acknowledgement and rows[0] the sent XON, so a row put in above them shifts
    // what is tested here. With a start of 0 the time is the full 3.5 seconds.
    const nlohmann::json json = nlohmann::json::parse(jsonLine(trafficJson(rows[4].traffic, 0)));
    EXPECT_EQ(json["direction"], "received");
    EXPECT_EQ(json["verdict"], "taken");
    EXPECT_EQ(json["bytes"], "02 57 31 03");
    EXPECT_DOUBLE_EQ(json["seconds"].get<double>(), 3.5);
    // A verdict is about a received frame, so a sent one has no such key at all.
    EXPECT_FALSE(trafficJson(rows[0].traffic, 0).contains("verdict"));
}

TEST(OutputFormat, WeightCheckState) {
    struct Row {
        int setting;
        int active;
        const char *line;
        const char *name;
    };
    // The active flag changes the wording just for auto, where it tells whether checking has
    // begun. A setting without a name, here 7, is shown by its number instead of being taken for
    // one of the known three.
    const Row rows[] = {
        {PONDUS_WEIGHT_CHECK_AUTO, 1, "check byte: auto, checking now", "auto"},
        {PONDUS_WEIGHT_CHECK_AUTO, 0,
         "check byte: auto, not yet (the board has not yet shown it follows the rule)", "auto"},
        {PONDUS_WEIGHT_CHECK_ON, 1, "check byte: on", "on"},
        {PONDUS_WEIGHT_CHECK_OFF, 0, "check byte: off", "off"},
        {7, 0, "check byte: setting 7", "setting 7"},
    };
    for (const Row &row : rows) {
        PondusLineStatistics statistics{};
        statistics.weightCheckSetting = row.setting;
        statistics.weightCheckActive = row.active;
        const WeightCheckState check = weightCheckState(statistics);
        EXPECT_EQ(weightCheckLine(check), row.line);
        // The newline in front makes sure that the check byte's text is a whole last line of the
        // statistics and not the tail of a longer one.
        EXPECT_TRUE(lineStatisticsText(statistics, 1000)
                        .ends_with(std::string("\n").append(row.line).append("\n")));
        // Both JSON forms must carry the same two keys, so a script can read the state in the same
        // way from a reading and from the statistics.
        for (const nlohmann::json &json : {readingJsonWithCheck(reading("0", "0"), {}, check),
                                           lineStatisticsJson(statistics, 1000)}) {
            EXPECT_EQ(json["weightCheck"], row.name) << json;
            EXPECT_EQ(json["weightCheckActive"], row.active != 0) << json;
        }
    }
}

// Each counter gets a different number, so two that are swapped in the output show up. The text
// and the JSON are compared whole: a new counter has to be added to both expectations.
TEST(OutputFormat, LineStatistics) {
    PondusLineStatistics s{};
    s.weightFrames = 12;
    s.readReplies = 1;
    s.writeAcks = 2;
    s.otherFrames = 3;
    s.droppedCheckByte = 4;
    s.droppedMalformed = 5;
    s.droppedOverlong = 6;
    s.droppedDamaged = 7;
    s.reconnects = 8;
    s.weightCheckSetting = PONDUS_WEIGHT_CHECK_ON;
    s.weightCheckActive = 1;
    EXPECT_EQ(lineStatisticsText(s, 1000),
              "stats: what the driver saw in 1000 ms\n"
              "weight frames              12\n"
              "read replies               1\n"
              "write acknowledgements     2\n"
              "other frames               3\n"
              "dropped: check byte wrong  4\n"
              "dropped: malformed field   5\n"
              "dropped: no end byte       6\n"
              "dropped: damaged byte      7\n"
              "reconnects                 8\n"
              "check byte: on\n");
    EXPECT_EQ(lineStatisticsJson(s, 950), nlohmann::json({{"ms", 950},
                                                          {"weightFrames", 12},
                                                          {"readReplies", 1},
                                                          {"writeAcks", 2},
                                                          {"otherFrames", 3},
                                                          {"droppedCheckByte", 4},
                                                          {"droppedMalformed", 5},
                                                          {"droppedOverlong", 6},
                                                          {"droppedDamaged", 7},
                                                          {"reconnects", 8},
                                                          {"weightCheck", "on"},
                                                          {"weightCheckActive", true}}));
}

TEST(OutputFormat, ChangesThatMonitorReports) {
    const ScaleData base = reading("001.000", "000.000");
    ScaleData other = base;
    EXPECT_FALSE(reportedStateDiffers(base, other));
    other.adCount = 99;  // counts move all the time: not a change worth a line
    other.net = 1;
    EXPECT_FALSE(reportedStateDiffers(base, other));
    // Goes through the flags by pointer to member. The copy is reset from base each time, so that
    // a single flag differs and each has to be noticed by itself.
    for (int32_t ScaleData::*flag :
         {&ScaleData::stable, &ScaleData::zero, &ScaleData::overflow, &ScaleData::underflow}) {
        other = base;
        other.*flag = 1;
        EXPECT_TRUE(reportedStateDiffers(base, other));
    }
    EXPECT_TRUE(reportedStateDiffers(base, reading("001.005", "000.000")));
}

// Each reading fails for its own reason, and the text must name the one that helps. counts and
// settled are both stable; what tells them apart is that counts has no weight text but an inner
// count of 25000.
TEST(OutputFormat, WhyNoStableReading) {
    ScaleData over = reading("", "");  // an overflowed reading may carry no weight text
    over.overflow = 1;
    ScaleData under = reading("-00.100", "000.000");
    under.underflow = 1;
    ScaleData counts = reading("", "");
    counts.stable = 1;
    counts.innerCount = 25000;
    const ScaleData moving = reading("001.000", "000.000");
    ScaleData settled = moving;
    settled.stable = 1;
    struct Row {
        const ScaleData *last;
        const char *text;
    };
    // A null pointer stands for no reading at all, which changes the beginning of the sentence and
    // not just the reason.
    const Row rows[] = {
        {nullptr, "no reading from the board within 1500 ms"},
        {&over, "no stable reading within 1500 ms: the reading is over the scale's capacity"},
        {&under, "no stable reading within 1500 ms: the reading is below the zero range"},
        {&counts,
         "no stable reading within 1500 ms: the board sends inner counts, not weights "
         "(see weight-output)"},
        {&moving, "no stable reading within 1500 ms: the reading is not stable"},
        {&settled,
         "no stable reading within 1500 ms: the last reading is stable but no weight to sell "
         "by (inner-count output? see weight-output)"},
    };
    for (const Row &row : rows) EXPECT_EQ(noStableReadingText(row.last, false, 1500), row.text);
    // A lost port outranks what the last reading says: the same moving reading gave "not stable"
    // above. It is also named when there was no reading.
    EXPECT_EQ(noStableReadingText(&moving, true, 1500),
              "no stable reading within 1500 ms: the port was lost (the driver tries to reopen "
              "it)");
    EXPECT_EQ(noStableReadingText(nullptr, true, 1500),
              "no reading from the board within 1500 ms: the port was lost (the driver tries to "
              "reopen it)");
}

TEST(OutputFormat, SignsOfAnotherFamily) {
    // "1" is a block check the board could not match, except in answer to a verification.
    EXPECT_TRUE(statusPointsToAnotherFamily('1', false));
    EXPECT_FALSE(statusPointsToAnotherFamily('1', true));
    // These answers are ordinary ones, so they are no sign of a wrong family. 'A' below lies
    // outside them and counts as a sign even in answer to a verification.
    for (const uint8_t status : {'0', '2', '3', '4', '5', '6'}) {
        EXPECT_FALSE(statusPointsToAnotherFamily(status, false)) << status;
    }
    EXPECT_TRUE(statusPointsToAnotherFamily('A', true));

    // The counters build up from step to step, so the order of these checks matters. Three
    // malformed frames alone are a sign; one good weight frame beside them takes it back; a read
    // reply while the request went unanswered is a sign again, in spite of that good frame.
    PondusLineStatistics s{};
    EXPECT_FALSE(linePointsToAnotherFamily(s, true)) << "nothing arrived: another problem";
    s.droppedMalformed = 3;
    EXPECT_TRUE(linePointsToAnotherFamily(s, false));
    s.weightFrames = 1;
    EXPECT_FALSE(linePointsToAnotherFamily(s, false)) << "some frames are the family's";
    s.readReplies = 1;
    EXPECT_TRUE(linePointsToAnotherFamily(s, true)) << "a reply the request did not get";

    // NET and a tare belong together: NET with a tare of zero is a contradiction, and so is a
    // preset tare without NET. With 0.250 of tare and both flags set the reading is consistent.
    ScaleData r = reading("001.000", "000.000");
    EXPECT_FALSE(readingPointsToAnotherFamily(r));
    r.net = 1;
    EXPECT_TRUE(readingPointsToAnotherFamily(r)) << "NET without a tare";
    r = reading("001.000", "000.250");
    r.presetTare = 1;
    EXPECT_TRUE(readingPointsToAnotherFamily(r)) << "a tare kind without NET";
    r.net = 1;
    EXPECT_FALSE(readingPointsToAnotherFamily(r));

    // The block is passed as ASCII digits, not as binary bytes. The two calls differ just in the
    // first pair, so that is what decides the unit: 01 for kg, 00 for g.
    EXPECT_EQ(unitOfSpecBlock(reinterpret_cast<const uint8_t *>("01030A")), "kg");
    EXPECT_EQ(unitOfSpecBlock(reinterpret_cast<const uint8_t *>("00030A")), "g");
}

// monitor's reading line: in place on a terminal (cut to its width, blanks over what is left
// of a longer line), a line for each change elsewhere; never the same reading twice in a row.
TEST(LiveView, InPlaceOrALineForEachChange) {
    struct Row {
        bool inPlace;
        int columns;
        std::vector<std::string> shown;  // "-" releases the line
        const char *output;
    };
    // With 5 columns the text is cut to 4, so "abcdefgh" shows as "abcd", and "ab" then needs two
    // blanks to cover the "cd". A width of 0 means no cut. On a terminal, release ends the line
    // and lets the same reading be shown again, and a second release writes nothing. Elsewhere the
    // last reading is still remembered after a release, so "a 22" is not repeated.
    const Row rows[] = {
        {false, 0, {"a 1", "a 1", "a 22", "-", "a 22", "a 1"}, "a 1\na 22\na 1\n"},
        {true, 0, {"a 1", "a 1", "a 22", "a 1"}, "\ra 1\ra 22\ra 1 \n"},
        {true, 5, {"abcdefgh", "ab"}, "\rabcd\rab  \n"},
        {true, 0, {"a 1", "-", "a 1", "-", "-"}, "\ra 1\n\ra 1\n"},
    };
    for (const Row &row : rows) {
        char *buffer = nullptr;
        size_t size = 0;
        // Collects the output in memory. buffer and size are sure to be up to date only after a
        // flush or fclose, and the buffer is then the caller's to free.
        std::FILE *out = open_memstream(&buffer, &size);
        ASSERT_TRUE(out);
        {
            // Lives in a block of its own, so that its destructor runs while the stream is still
            // open. It writes the last newline of the rows that do not end with a release.
            LiveLine line(out, row.inPlace, row.columns);
            for (const std::string &text : row.shown) {
                if (text == "-") {
                    line.release();
                } else {
                    line.show(text);
                }
            }
        }
        std::fclose(out);
        EXPECT_EQ(std::string(buffer, size), row.output) << row.inPlace << " " << row.columns;
        std::free(buffer);
    }
}

// The status is the character the board sent, '3' and not the number 3. One that cannot be printed
// is shown as an escape, so 0x07 does not ring the terminal's bell.
TEST(OutputFormat, BoardStatus) {
    EXPECT_EQ(statusText('3'), "3 Tare negative response");
    EXPECT_EQ(statusText('5'), "5 Span switch OFF");
    EXPECT_EQ(statusText('9'), "9 Other");
    EXPECT_EQ(statusText(0x07), "\\x07 Other");
}

}  // namespace
}  // namespace pondus::cli
