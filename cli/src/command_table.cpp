/*
 * Holds the command set of pondus-cli as one constant table and answers the questions the rest of
 * the program asks of it. Each entry ties a name and its help texts to the families it serves and
 * to the function that runs it. programSpec turns the table into what the command line and the
 * help pages need, while findCommand leads from a typed name back to the full entry with its run
 * function. When an entry's family mask lacks the board's family, familyRefusal words the refusal
 * from that same entry. The table is never changed after it is built, so pointers and references
 * into it stay good.
 */
#include "command_table.h"

#include "command_runs.h"
#include "output_format.h"
#include "pondus.h"

namespace pondus::cli {
namespace {

// Limits spec-read. spec-write carries kAllFamilies instead, so on a Telvo or Orvel board the
// block can be written but not read back.
constexpr unsigned kClassic =  // the boards with a SPEC read and the three status characters
    familyBit(AD_TYPE_ZANTOR) | familyBit(AD_TYPE_SIVRA) | familyBit(AD_TYPE_QUAVIN);
// ~ also sets the bits above the five families; the & with kAllFamilies clears them again, so the
// mask holds exactly the other four families and can be compared with kAllFamilies in programSpec.
constexpr unsigned kNotOrvel = kAllFamilies & ~familyBit(AD_TYPE_ORVEL);
// Used by the entries of the section "Orvel boards". orvel-verify is not one of them: it carries
// kAllFamilies and so gets no family paragraph in its help.
constexpr unsigned kOrvelOnly = familyBit(AD_TYPE_ORVEL);
// The notForOthers text that the entries with kOrvelOnly share. It is worded for the families left
// out, because help shows it straight after the list of the families that are served.
constexpr const char *kOrvelCommand = "the other boards do not know the Orvel board's commands";
// Differs from kChecksumFamilies on purpose: Telvo alone is in both. An Orvel board can be asked
// for a session number yet takes no checksum command, and a Quavin board takes its checksum digits
// without a session number.
constexpr unsigned kSessionFamilies = familyBit(AD_TYPE_TELVO) | familyBit(AD_TYPE_ORVEL);
constexpr unsigned kChecksumFamilies = familyBit(AD_TYPE_TELVO) | familyBit(AD_TYPE_QUAVIN);

// Has to account for all three families missing from kChecksumFamilies: Zantor and Sivra for one
// reason, Orvel for another. If that mask changes, this text must change with it. The pieces are
// joined by the compiler with nothing between them, so the blank before each closing quote keeps
// the words apart.
constexpr const char *kChecksumNote =
    "Zantor and Sivra boards have no checksum number, and the driver's Orvel link captures "
    "no session number (Orvel boards: use orvel-verify)";
// Shared by stable and orvel-status, which both end by printing one reading. A field added to that
// object has to be described here once, not in each entry.
constexpr const char *kJsonReading =
    "one JSON object instead of the line: the object pondus-serve sends for a reading, with "
    "\"weightCheck\" and \"weightCheckActive\" beside it, as monitor --json prints it";
// For xon and xoff. It says "sent" where kJsonAccepted says "accepted", so a script is not told
// that the board agreed to something when only the sending is known.
constexpr const char *kJsonSent =
    "one JSON object instead of the line: {\"command\":\"<its name>\",\"sent\":true}";
// The reason given by version and span-read, which both need the content of a read reply. Commands
// that need no more than an acknowledgement are not held back by it.
constexpr const char *kOrvelLink =
    "the driver's Orvel link passes on weights and write acknowledgements only, no read replies";

// The run of a write command without arguments that the board acknowledges.
template <int (*send)()>
int ack(const CommandContext &context) {
    // The driver call is a template argument, not a captured value, so each ack<...> is a plain
    // function that fits the CommandRun pointer. It works for driver calls of the form int f(); a
    // call that takes a value needs a run function of its own, such as runDigitalTare.
    return runAcknowledged(context, send);
}

// Entries are filled by position, in the order of the fields of Command. One that stops after its
// run function takes the defaults: it uses the port, has no arguments, no secret words and
// kJsonAccepted. To set a later field, the ones before it must be spelled out, hence the "true,
// nullptr, false" ahead of a JSON text. The lambdas of kg, lb and factory-default pass
// runUnitCommand its unit; they must capture nothing, or they would not convert to CommandRun. An
// entry with kAllFamilies leaves notForOthers and whatTheyDo empty; one with a narrower mask needs
// both.
const std::vector<Command> kCommands = {
    // Readings
    {"monitor", "Readings", "monitor [--json] [--changes] [--traffic]",
     "show the board's readings until Ctrl-C or SIGTERM",
     "Starts the weight stream (XON) and shows the readings: weight and tare (with the unit\n"
     "when it is known), the flags that are set (STABLE ZERO NET DIGTARE PSTTARE SPAN OF UF),\n"
     "the inner count and the A/D count. The first line names the family, the port and the\n"
     "unit: kg or lb as the last kg or lb command of pondus-cli left the board, else from the\n"
     "board's SPEC block (Zantor, Sivra, Quavin; read C). The next line, and a line whenever\n"
     "it changes, tells whether the driver checks the weight frames' check byte (setting\n"
     "WeightCheck): \"check byte: auto, checking now\", \"check byte: auto, not yet (...)\",\n"
     "\"check byte: on\" or \"check byte: off\". On a terminal the reading is one line,\n"
     "rewritten as it changes; elsewhere a line is written for each change. When the driver\n"
     "says the reading is no longer current (a weight frame dropped, or none in time), the last\n"
     "reading comes again, not stable, marked \"(not current)\" (\"fresh\": false in JSON).\n"
     "--json prints one JSON object per change instead: the object pondus-serve sends for a\n"
     "reading (\"weightText\", \"weight\", ... \"family\"; \"unit\" null when not known), with\n"
     "\"weightCheck\" (auto, on, off) and \"weightCheckActive\" beside it. --changes prints a\n"
     "reading only when the weight or the stable, zero, overflow or underflow state changes.\n"
     "--traffic adds a line for every frame sent and received: seconds since the start, ->\n"
     "sent or <- received, the bytes in hexadecimal and what they are (\"write 'T'\",\n"
     "\"acknowledgement: 0 ...\", \"weight\"), and why a frame was dropped; the payload of a\n"
     "checksum frame shows as **. With --json each is an object with \"direction\".\n"
     "Frames that arrive for 3 s and never read as the family's: the board is asked which\n"
     "family it speaks, and the monitor ends (exit status 5) naming it; when no other family\n"
     "answers, this is reported once, with a hint to check --family. Ends on SIGINT or SIGTERM with exit status 0 and leaves the board\n"
     "streaming. A lost port is reported on standard error and the driver reconnects by\n"
     "itself.",
     kAllFamilies, "", "", runMonitor, true, declareMonitor, false,
     "one JSON object per reading, with the fields of pondus-serve's readings"},
    {"stable", "Readings", "stable [--json] [--timeout MS]",
     "wait for a stable reading and print it",
     "Starts the weight stream and waits up to the time-out for a reading that is stable and\n"
     "neither over- nor underflowed: the weight to sell by. Exit status 4 when none comes;\n"
     "the line then says why, from the last reading: none arrived at all, over the capacity,\n"
     "below the zero range, inner counts instead of weights, or not stable.",
     kAllFamilies, "", "", runStable, true, nullptr, false, kJsonReading},
    {"stats", "Readings", "stats [--json]", "the driver's line statistics after a second of stream",
     "Starts the weight stream, listens for a second (--timeout MS: that long; Ctrl-C: stop\n"
     "early) and prints what the driver's receive path counted since the port was opened:\n"
     "weight frames taken, read replies, write acknowledgements, other frames, frames\n"
     "dropped (check byte wrong, a malformed field, no end byte, a byte the port marked\n"
     "damaged) and reconnects, then the check byte's state as monitor shows it. --json prints\n"
     "one JSON object instead.",
     kAllFamilies, "", "", runStats, true, nullptr, false,
     "one JSON object instead: \"ms\", the counts (\"weightFrames\", ...) and the check byte's "
     "state"},
    {"ports", "Board and port", "ports [--json]", "list the serial ports of this machine",
     "Prints the serial ports, one per line: stable /dev/serial/by-id names with the device\n"
     "they point to, then on-board ports with a UART, then USB adapters and USB modems.\n"
     "Put one of them into pondus.ini as com_port. Needs no board.",
     kAllFamilies, "", "", runPorts, false, nullptr, false,
     "one JSON object instead: \"ports\", a list of objects with \"name\" and \"device\" (the "
     "same for a port that is no link)"},
    {"version", "Board and port", "version [--json]", "the A/D board's version and the driver's",
     "Sends the read request \"F\" and prints the board's three version bytes, the family in\n"
     "use (--family) and the driver's version text, which is the same for every family.",
     kNotOrvel, kOrvelLink, "answer it through the driver", runVersion, true, nullptr, false,
     "one JSON object instead: \"command\", \"adVersion\" (\"0x21 0x04 0x10\"), \"family\" "
     "and \"driverVersion\""},
    {"detect", "Board and port", "detect [--json]",
     "find which family the board on the port speaks",
     "Sends only read requests, which change nothing on the board: the A/D version (read F)\n"
     "framed as each family frames it, and the SPEC read (C), which Zantor boards answer and\n"
     "Telvo boards refuse. A board refuses a request whose block check is not its family's.\n"
     "Prints the family and the version. Sivra and Quavin boards answer every read request\n"
     "alike, so both are named; the driver's Orvel link passes no version on. --family auto\n"
     "does the same before any command. Exit status 4 when no framing gets an answer within\n"
     "--timeout (2000 ms each when not given), 1 when the board refuses them all.",
     kAllFamilies, "", "", runDetect, true, nullptr, false,
     "one JSON object instead: \"command\", \"families\" (the names the answers fit) and "
     "\"adVersion\" (null when not known)"},

    // Tare and zero
    {"tare", "Tare and zero", "tare", "one-touch tare: the load on the platter becomes the tare",
     "Sends \"T\". The board refuses it (status 3) while the reading moves or is out of range.",
     kAllFamilies, "", "", ack<setOneTouchTare>},
    {"digital-tare", "Tare and zero", "digital-tare N", "set the tare to N",
     "Sends \"U\" with N as 8 digits (a Telvo board takes 6), in the board's smallest weight\n"
     "unit: 250 is 0.250 kg on a board that shows three decimals. 0 clears the tare.",
     kAllFamilies, "", "", runDigitalTare, true, declareTareValue},
    {"preset-tare", "Tare and zero", "preset-tare N", "set a preset tare of N",
     "Sends \"u\" with N as 8 digits, in the board's smallest weight unit.", kAllFamilies, "", "",
     runPresetTare, true, declareTareValue},
    {"zero", "Tare and zero", "zero", "set the zero point to the present load",
     "Sends \"Z\". The board refuses it (status 4) when the load is outside its zero range or\n"
     "the reading moves.",
     kAllFamilies, "", "", ack<zeroReset>},
    {"power-on-zero", "Tare and zero", "power-on-zero", "the zero setting of power-on",
     "Sends \"z\": zero within the wider power-on range; also clears the tare.", kAllFamilies, "",
     "", ack<zeroResetPowerOn>},
    {"switch", "Tare and zero", "switch 0|1", "select scale 0 or scale 1 of a dual-range board",
     "Sends \"S\" with the scale.", kNotOrvel, "Orvel boards switch scales with orvel-switch",
     "have it; Orvel boards switch scales with orvel-switch", runSwitch, true, declareScale},

    // SPEC block
    {"spec-read", "SPEC block", "spec-read [--json] [--file F]", "read the 40-byte SPEC block",
     "Sends the read request \"C\" and prints the block as 20 items of two hexadecimal digits,\n"
     "or with --file saves the 40 bytes as they are to the SPEC file F.",
     kClassic, "Telvo and Orvel boards have no SPEC read", "have a SPEC read", runSpecRead, true,
     declareSpecRead, false,
     "one JSON object instead: \"command\", \"spec\" (the 40 characters, as spec-write "
     "takes them) and with --file \"file\""},
    {"spec-write", "SPEC block", "spec-write HEX40 | --file F", "write the SPEC block",
     "Sends \"C\" with the block: 40 hexadecimal digits on the command line (blanks between the\n"
     "items allowed, as spec-read prints them), or the SPEC file F of exactly 40 bytes.",
     kAllFamilies, "", "", runSpecWrite, true, declareSpecWrite},
    {"factory-default", "SPEC block", "factory-default", "restore the board's factory settings",
     "Sends \"f\": the SPEC block and the units go back to the factory setting.", kAllFamilies, "",
     "",
     [](const CommandContext &context) { return runUnitCommand(context, setDefaultSetting, ""); }},

    // Calibration
    {"span-read", "Calibration", "span-read [--json]", "read the span (calibration) data",
     "Sends the read request \"D\" and prints full weight, calibration weight, second weight,\n"
     "e2 and e1, in the order span-write takes them.",
     kNotOrvel, kOrvelLink, "answer it through the driver", runSpanRead, true, nullptr, false,
     "one JSON object instead: \"command\", \"fullWeight\", \"calibrateWeight\", "
     "\"secondWeight\", \"e2\", \"e1\""},
    {"span-write", "Calibration", "span-write FULL CALIBRATE SECOND E2 E1", "write the span data",
     "Sends \"D\" with the five values. Zantor, Sivra, Quavin: 8, 8, 8, 2 and 2 digits.\n"
     "Telvo, Orvel: the calibration weight and the full weight with 6 digits, e2 and e1 with\n"
     "4, and no second weight. A value that does not fit is refused and named. The board\n"
     "takes span data only while its span switch is on (else status 5).",
     kAllFamilies, "", "", runSpanWrite, true, declareSpanWrite},
    {"first-weight", "Calibration", "first-weight", "the first calibration weight is on (q)",
     "Sends \"q\" once the first calibration weight lies on the platter. Needs the span switch.",
     kAllFamilies, "", "", ack<sendqCmd>},
    {"second-weight", "Calibration", "second-weight", "the second calibration weight is on (Q)",
     "Sends \"Q\" once the second calibration weight lies on the platter, after first-weight.",
     kAllFamilies, "", "", ack<sendQCmd>},
    {"span-adjust", "Calibration", "span-adjust", "span adjustment with the calibration weight (P)",
     "Sends \"P\" with the calibration weight on the platter. Needs the span switch.", kAllFamilies,
     "", "", ack<sendPCmd>},
    {"span-adjust-check", "Calibration", "span-adjust-check",
     "span adjustment that the board checks first (p)",
     "Sends \"p\": as span-adjust, but the board refuses a span far from the present one.",
     kAllFamilies, "", "", ack<setAutoSpanWithCheck>},
    {"zero-adjust", "Calibration", "zero-adjust", "zero-point adjustment, platter empty (X)",
     "Sends \"X\" with nothing on the platter. Needs the span switch.", kAllFamilies, "", "",
     ack<sendXCmd>},
    {"inner-count", "Calibration", "inner-count", "switch the output to inner counts (I)",
     "Sends \"I\": the board sends counts instead of weights until weight-output.", kAllFamilies,
     "", "", ack<sendICmd>},
    {"weight-output", "Calibration", "weight-output", "switch the output back to weights (N)",
     "Sends \"N\".", kAllFamilies, "", "", ack<sendNCmd>},

    // Modes
    {"kg", "Modes", "kg", "weigh in kilograms (G)",
     "Sends \"G\". Once the board accepts it, monitor shows the weights in kg.", kNotOrvel,
     "an Orvel board has no unit commands", "have it",
     [](const CommandContext &context) { return runUnitCommand(context, setKgMode, "kg"); }},
    {"lb", "Modes", "lb", "weigh in pounds (L)",
     "Sends \"L\". Once the board accepts it, monitor shows the weights in lb.", kNotOrvel,
     "an Orvel board takes \"L\" as its scale switch (orvel-switch)",
     "have it; on an Orvel board \"L\" switches scales: orvel-switch",
     [](const CommandContext &context) { return runUnitCommand(context, setLbMode, "lb"); }},
    {"reg-mode", "Modes", "reg-mode", "registration mode (M)", "Sends \"M\".", kNotOrvel,
     "Orvel boards use orvel-reg", "have it; Orvel boards use orvel-reg", ack<setRegMode>},
    {"prepack-mode", "Modes", "prepack-mode", "prepack mode (K)", "Sends \"K\".", kNotOrvel,
     "Orvel boards use orvel-pack", "have it; Orvel boards use orvel-pack", ack<setPrepackMode>},

    // Authentication
    {"session", "Authentication", "session", "ask the board for a new session number",
     "Sends the read request \"s\": the board draws a new session number. The driver keeps it\n"
     "only while this run lasts and does not show it; checksum-write and checksum-verify ask\n"
     "for a fresh one themselves. Useful to see that the board takes the request.",
     kSessionFamilies, "the other boards hand out no session numbers", "hand out session numbers",
     runSession, true, nullptr, false,
     "one JSON object instead: {\"command\":\"session\",\"requested\":true}"},
    {"checksum-write", "Authentication", "checksum-write [--from-file PATH]",
     "store a checksum number in the board",
     "Reads the number from the first line of standard input (typed without echo at a\n"
     "terminal, after a prompt on standard error) or of the file PATH, never from the command\n"
     "line, where every user could read it. Sends \"*\" with it: 8 to 16 hexadecimal digits,\n"
     "mixed with a fresh session number (Telvo), or exactly 8 as they are (Quavin). The\n"
     "number is kept as CheckSumNum in pondus.ini; when that file cannot be written nothing\n"
     "is sent (exit status 1). The number is never printed.",
     kChecksumFamilies, kChecksumNote, "take a checksum number", runChecksumWrite, true,
     declareChecksumWrite, true},
    {"checksum-verify", "Authentication", "checksum-verify [--from-file PATH | --stored]",
     "have the board verify a checksum number",
     "Reads the number as checksum-write does (standard input, or the file PATH) and sends\n"
     "\"d\" with it: 8 or 16 hexadecimal digits, of which the first 8 count. --stored reads\n"
     "nothing and sends a Telvo board the stored CheckSumNum of pondus.ini; a Quavin board\n"
     "checks the number it is sent, so there it needs the number. Status 1 means the number\n"
     "does not match.",
     kChecksumFamilies, kChecksumNote, "verify a checksum number", runChecksumVerify, true,
     declareChecksumVerify, true},
    {"orvel-verify", "Authentication", "orvel-verify", "verify with the installation's Orvel code",
     "Sends \"d\" with the code of the setting OrvelVerifyCode in section [config] of\n"
     "pondus.ini.",
     kAllFamilies, "", "", runOrvelVerify},

    // Orvel boards
    {"orvel-start", "Orvel boards", "orvel-start", "start the Orvel board's stream (A)",
     "Sends \"A\".", kOrvelOnly, kOrvelCommand, "have it", ack<startOrvel>},
    {"orvel-stop", "Orvel boards", "orvel-stop", "stop the Orvel board's stream (B)",
     "Sends \"B\" and leaves the stream stopped.", kOrvelOnly, kOrvelCommand, "have it",
     runOrvelStop},
    {"orvel-reg", "Orvel boards", "orvel-reg", "Orvel registration mode (M 0)",
     "Sends \"M\" with \"0\".", kOrvelOnly, kOrvelCommand, "have it", ack<regModeOrvel>},
    {"orvel-pack", "Orvel boards", "orvel-pack", "Orvel prepack mode (M F)",
     "Sends \"M\" with \"F\".", kOrvelOnly, kOrvelCommand, "have it", ack<packModeOrvel>},
    {"orvel-switch", "Orvel boards", "orvel-switch 0|1", "select scale 0 or 1 of an Orvel board",
     "Sends \"L\" with the scale.", kOrvelOnly, kOrvelCommand, "have it", runOrvelSwitch, true,
     declareScale},
    {"orvel-status", "Orvel boards", "orvel-status [--json]", "ask the Orvel board for its status",
     "Sends the read request \"S\". The driver passes the status reply itself on to no one, so\n"
     "the flags are shown from the first reading after it (the board sends the same status\n"
     "bits with every weight frame).",
     kOrvelOnly, kOrvelCommand, "have it", runOrvelStatus, true, nullptr, false, kJsonReading},

    // Flow control
    {"xon", "Flow control", "xon", "let the board stream its readings", "Sends the XON byte (17).",
     kAllFamilies, "", "", runXon, true, nullptr, false, kJsonSent},
    {"xoff", "Flow control", "xoff", "stop the board's stream",
     "Sends the XOFF byte (19) and leaves the stream stopped.", kAllFamilies, "", "", runXoff, true,
     nullptr, false, kJsonSent},
};

// The family names are typed out here, not taken from familyName, so a new family has to be added
// by hand, as it has to kAllFamilies and to the range of the loop in familyList. auto has no bit
// in any mask: it stands for a question to the board, not for a family.
constexpr const char *kSynopsis =
    "[--family zantor|telvo|orvel|sivra|quavin|auto] [--timeout MS] COMMAND [ARGS]";

// Line breaks are set by hand, because this text does not pass through wrapped.
constexpr const char *kDescription =
    "Drives the A/D board of a scale through libpondus. The port is com_port in section\n"
    "[config] of ./pondus.ini (COMn or a device path); without that file, section or key the\n"
    "driver opens its default COM1 (/dev/ttyS0), and a note says so. The board family is\n"
    "--family, else the environment variable PONDUS_FAMILY, else zantor; auto asks the board\n"
    "first (see detect). --timeout is how long to wait for the board's answer (default\n"
    "5000 ms), counted from when the command is sent. After a command the board is left\n"
    "streaming its readings, except after xoff and orvel-stop. With --json a command prints\n"
    "its result as one JSON object on one line (errors stay lines on standard error).\n";

// Repeats the meanings of ExitCode in exit_codes.h in words for the user. The two are kept in step
// by hand, so a new status must be entered in both.
constexpr const char *kExitStatuses =
    "Exit status: 0 done; 1 the board refused (its status is printed) or the driver failed;\n"
    "2 refused before anything was sent (a wrong command line or argument, or a command the\n"
    "family cannot do); 3 the port could not be opened; 4 no answer within the time-out\n"
    "(stable: no stable reading); 5 the board's frames do not read as the family's (the line\n"
    "names the family the board speaks). monitor ends with 0 once its reader closes its output.\n"
    "\"pondus-cli help COMMAND\" tells more about one command.";

// "Telvo, Quavin" as a list, or "Telvo and Quavin" as prose.
std::string familyList(unsigned families, bool prose = false) {
    // The names are collected first because the separator depends on which name is the last, and
    // that is not known while the bits are still being tested.
    std::vector<std::string> names;
    // Relies on AD_TYPE_ZANTOR being the lowest and AD_TYPE_QUAVIN the highest family number. A
    // family numbered outside that range would drop out of the help and refusal texts without an
    // error. The names come out in the order of these numbers, however the mask was put together.
    for (int family = AD_TYPE_ZANTOR; family <= AD_TYPE_QUAVIN; ++family) {
        if (families & familyBit(family)) names.emplace_back(familyName(family));
    }
    std::string list;
    for (size_t i = 0; i < names.size(); ++i) {
        // && binds tighter than ?:, so the condition is "prose and last name". Three names give
        // "A, B and C" as prose and "A, B, C" as a list; a single name gets no separator, and an
        // empty mask gives an empty text.
        if (i > 0) list += prose && i + 1 == names.size() ? " and " : ", ";
        list += names[i];
    }
    return list;
}

// Lines of at most 90 columns, broken at blanks, each ending in a line feed.
std::string wrapped(const std::string &text) {
    constexpr size_t kWidth = 90;
    std::string lines;
    size_t lineStart = 0;
    // npos means that no blank has been seen yet. The test below must rule it out first: npos is
    // greater than any lineStart, and substr would then take the whole text as one line.
    size_t lastBlank = std::string::npos;
    // Line feeds in the text count as ordinary characters and do not start a new line here, so the
    // text passed in should hold none.
    for (size_t i = 0; i < text.size(); ++i) {
        // Noted before the width is tested, so that a blank just past the last column can itself
        // be the break. With the blank at index 90 of the first line, characters 0 to 89 are
        // written, a full 90 columns.
        if (text[i] == ' ') lastBlank = i;
        // With blanks at 85 and 92, nothing happens until i is 90; the line then ends at 85 and
        // the next one starts at 86. After a break lastBlank lies before lineStart, so the last
        // condition keeps the same blank from being used twice. A word longer than 90 characters
        // is not cut: its line runs on to the next blank.
        if (i - lineStart >= kWidth && lastBlank != std::string::npos && lastBlank > lineStart) {
            lines += text.substr(lineStart, lastBlank - lineStart) + "\n";
            // Skips the blank, which the line feed replaces. i need not go back: lastBlank was the
            // latest blank, so there is none between the new lineStart and i.
            lineStart = lastBlank + 1;
        }
    }
    // The rest is never longer than the width unless it is one long word, since the loop has
    // tested it up to its last character. An empty text still gives one line feed, so the result
    // can never be empty, which the pop_back in programSpec relies on.
    return lines + text.substr(lineStart) + "\n";
}

}  // namespace

// The vector is built when the program starts, before main. Code that runs in the initialisation
// of a global in another source file may come earlier and must not call this or the functions
// below.
const std::vector<Command> &commandTable() {
    return kCommands;
}

// Compares the whole name and its case: "KG" or "span" finds nothing. The pointer leads into the
// table, so the caller must not delete it and may keep it.
const Command *findCommand(std::string_view name) {
    for (const Command &command : kCommands) {
        // The first match wins. A second entry with the same name would be listed in the help but
        // could not be reached from here.
        if (name == command.name) return &command;
    }
    // An unknown name is an ordinary result, not an error, so the caller has to test for null
    // before using the entry.
    return nullptr;
}

// Meant for a family whose bit is missing from command.families; it does not test this itself.
// With an entry for all families whatTheyDo is empty, and the bracket would have nothing to say.
std::string familyRefusal(const Command &command, int family) {
    // The first operand is made a std::string because two character pointers cannot be added. For
    // spec-read and Telvo the result reads "spec-read: not available for the Telvo family (Zantor,
    // Sivra and Quavin boards have a SPEC read)", so whatTheyDo must be a plural verb phrase that
    // follows "boards".
    return std::string(command.name) + ": not available for the " + familyName(family) +
           " family (" + familyList(command.families, true) + " boards " + command.whatTheyDo + ")";
}

// Hands over what parsing and help need. run, families and usesPort are left out; whoever carries
// a command out gets them from the entry that findCommand returns.
ProgramSpec programSpec(const std::string &version) {
    ProgramSpec program{kSynopsis, kDescription, kExitStatuses, version, {}};
    // Keeps the order of the table, so the place of an entry there decides its place in the list
    // of commands. Entries of one section stand together for that reason.
    for (const Command &command : kCommands) {
        // A copy, because the family paragraph may be added to it while the table stays as it is.
        std::string details = command.details;
        // An exact comparison with the full mask: one missing family is enough for the paragraph,
        // and a command for all families gets none, so its empty notForOthers is never shown.
        if (command.families != kAllFamilies) {
            // Appended piece by piece: GCC 12 at -O3 takes "text" + std::string for an
            // overlapping copy (-Wrestrict), and a Release build must stay free of warnings.
            std::string families =
                std::string("Board families: ").append(familyList(command.families));
            // For checksum-write the text now starts "Board families: Telvo, Quavin. ", the list
            // form without "and", and the reason why the other families are left out follows it.
            families.append(". ").append(sentence(command.notForOthers));
            // The details end without a line feed, so the first one here closes their last line
            // and the second leaves an empty line. Only the new paragraph is wrapped: the details
            // already have their line breaks, which wrapped would not recognise.
            details.append("\n\n").append(wrapped(families));
            details.pop_back();  // the page ends the footer's line
        }
        // Also filled by position, and the order is not that of Command: declare follows details
        // directly here, and secretWords follows declare. Passing secretWords on tells the command
        // line which commands may have a checksum number among their words.
        program.commands.push_back({command.name, command.section, command.synopsis,
                                    command.summary, details, command.declare, command.secretWords,
                                    command.json});
    }
    return program;
}

}  // namespace pondus::cli
