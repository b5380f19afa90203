#include "command_runs.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "board_values.h"
#include "console.h"
#include "exit_codes.h"
#include "family_detection.h"
#include "output_format.h"
#include "pondus.h"
#include "scale_session.h"
#include "secret_input.h"
#include "unit_note.h"
#include "wrong_family.h"

namespace pondus::cli {
namespace {

constexpr int kXon = 17;
constexpr int kXoff = 19;

std::string named(const CommandContext &context, const std::string &text) {
    return std::string(context.command.name) + ": " + text;
}

const CommandArguments &arguments(const CommandContext &context) {
    return context.invocation.arguments;
}

// A command's result: its line, or with --json its object.
void showResult(const CommandContext &context, const std::string &line,
                const nlohmann::json &json) {
    printResult(arguments(context).json ? jsonLine(json) : named(context, line));
}

// {"command":"tare","accepted":true}: what a command without a value of its own reports.
nlohmann::json doneJson(const CommandContext &context, const char *key) {
    nlohmann::json json = commandJson(context.command.name);
    json[key] = true;
    return json;
}

// An operand that does not go with the other words given (spec-write's items beside --file);
// the command line itself refuses the words a command never takes.
int unexpected(const CommandContext &context, const std::string &word) {
    return usageError(context, "unexpected argument '" + word + "'");
}

// A driver call that returned an error: the exit status and the line that says why.
struct CallFailure {
    int exitCode;
    std::string reason;
};
using Explain = std::function<CallFailure(int result)>;

CallFailure notWritten(int result) {
    return {kExitFailed, "the command could not be written to the port (driver result " +
                             std::to_string(result) + ")"};
}

CallFailure notStored() {
    return {kExitFailed,
            "the checksum number could not be stored in ./pondus.ini; nothing was sent"};
}

// "; the board's answers do not fit the Zantor family: ..." when they do not.
std::string familyHintIf(const CommandContext &context, bool anotherFamily) {
    return anotherFamily ? "; " + anotherFamilyHint(familyName(context.invocation.family)) : "";
}

// awaitingReply: a read request waits for its reply (else a write its acknowledgement).
int noAnswer(const CommandContext &context, bool awaitingReply) {
    PondusLineStatistics statistics{};
    getLineStatistics(&statistics);
    printError(named(
        context, "no answer from the board within " + std::to_string(context.invocation.timeoutMs) +
                     " ms" +
                     familyHintIf(context, linePointsToAnotherFamily(statistics, awaitingReply))));
    return kExitNoAnswer;
}

int reportStatus(const CommandContext &context, uint8_t status, const std::string &accepted) {
    if (status == '0') {
        showResult(context, accepted, doneJson(context, "accepted"));
        return kExitSuccess;
    }
    // A verification answers "1" for a number that does not match; any other command only
    // for a block check that is not the board's own.
    const std::string_view name = context.command.name;
    const bool verification = name == "checksum-verify" || name == "orvel-verify";
    printError(named(context,
                     "refused: " + statusText(status) +
                         familyHintIf(context, statusPointsToAnotherFamily(status, verification))));
    return kExitFailed;
}

// Sends a write command and waits for the board's acknowledgement. The time-out counts from
// the moment the command is handed to the driver: several exports pause a second after the
// frame, and the acknowledgement that arrives during that pause is already queued.
int acknowledged(const CommandContext &context, const std::function<int()> &send,
                 const Explain &explain = notWritten,
                 StreamAtEnd streamAtEnd = StreamAtEnd::Running) {
    ScaleSession session(context.invocation, context.command.name);
    if (!session.open()) return kExitCannotOpen;
    if (!session.listen()) return kExitFailed;
    session.setStreamAtEnd(streamAtEnd);
    const Clock::time_point deadline = session.answerDeadline();
    if (const int result = send(); result != 0) {
        const CallFailure failure = explain(result);
        printError(named(context, failure.reason));
        return failure.exitCode;
    }
    const std::optional<Notification> ack = session.waiter().nextOf(WM_SCALE_WRITEACK, deadline);
    if (!ack) return noAnswer(context, false);
    return reportStatus(context, ack->payload.at(0), "accepted");
}

// Sends a read request and waits for its reply, which show prints.
int replied(const CommandContext &context, int (*send)(), unsigned message,
            const std::function<int(const Notification &)> &show) {
    ScaleSession session(context.invocation, context.command.name);
    if (!session.open()) return kExitCannotOpen;
    if (!session.listen()) return kExitFailed;
    const Clock::time_point deadline = session.answerDeadline();
    if (const int result = send(); result != 0) {
        printError(named(context, notWritten(result).reason));
        return kExitFailed;
    }
    const std::optional<Notification> reply = session.waiter().nextOf(message, deadline);
    if (!reply) return noAnswer(context, true);
    // A Zantor board answers a Telvo request as its own: only the stream shows the mistake.
    if (framesAreAnotherFamilys(session)) {
        const std::string port = openPortName();
        session.close();
        if (const int status = reportAnotherFamily(context.invocation, port); status != 0) {
            return status;
        }
    }
    return show(*reply);
}

// The SPEC file of --file, when it was given; false after a usage error.
bool specFile(const CommandContext &context, std::optional<std::string> *file, int *status) {
    *file = arguments(context).file;
    if (!*file || !(*file)->empty()) return true;
    *status = usageError(context, "--file needs a file name");
    return false;
}

// The value of a tare field: 8 digits, of which a Telvo board takes the last 6. A value
// with more digits would be cut by the driver, so it is refused here.
bool tareArgument(const CommandContext &context, int digits, int *value, int *status) {
    const std::vector<std::string> &args = arguments(context).operands;
    if (args.empty()) {
        *status = usageError(context, "needs the tare value");
        return false;
    }
    long long largest = 1;
    for (int i = 0; i < digits; ++i) largest *= 10;
    --largest;
    const std::optional<long long> parsed = parseInteger(args[0], 0, largest);
    if (!parsed) {
        *status = usageError(context,
                             "the tare '" + args[0] + "' must be a whole number from 0 to " +
                                 std::to_string(largest) + " in the board's smallest weight unit" +
                                 (digits == 6 ? "; a Telvo board takes 6 digits" : ""));
        return false;
    }
    *value = static_cast<int>(*parsed);
    return true;
}

bool scaleArgument(const CommandContext &context, int *scale, int *status) {
    const std::vector<std::string> &args = arguments(context).operands;
    if (args.empty() || (args[0] != "0" && args[0] != "1")) {
        *status = usageError(context, "needs the scale: 0 or 1");
        return false;
    }
    *scale = args[0][0] - '0';
    return true;
}

bool writeWholeFile(const std::string &path, const void *data, size_t size, std::string *error) {
    FILE *file = std::fopen(path.c_str(), "wb");
    if (!file) {
        *error = "cannot create " + path + ": " + std::strerror(errno);
        return false;
    }
    const bool written = std::fwrite(data, 1, size, file) == size;
    const int writeErrno = errno;
    const bool closed = std::fclose(file) == 0;
    if (!written || !closed) {
        *error = "cannot write " + path + ": " + std::strerror(written ? errno : writeErrno);
        return false;
    }
    return true;
}

std::optional<std::string> readSmallFile(const std::string &path, size_t limit,
                                         std::string *error) {
    FILE *file = std::fopen(path.c_str(), "rb");
    if (!file) {
        *error = "cannot open " + path + ": " + std::strerror(errno);
        return std::nullopt;
    }
    std::string contents(limit + 1, '\0');
    contents.resize(std::fread(contents.data(), 1, contents.size(), file));
    const bool failed = std::ferror(file) != 0;
    std::fclose(file);
    if (failed) {
        *error = "cannot read " + path;
        return std::nullopt;
    }
    return contents;
}

// Where checksum-write and checksum-verify take the number from: --from-file, else standard
// input; checksum-verify --stored sends none (the driver's stored one). False after a usage
// error.
bool secretSource(const CommandContext &context, int *status) {
    const CommandArguments &args = arguments(context);
    if (args.fromFile && args.fromFile->empty()) {
        *status = usageError(context, "--from-file needs a file name");
        return false;
    }
    if (args.stored && args.fromFile) {
        *status = usageError(context, "--stored and --from-file exclude each other");
        return false;
    }
    return true;
}

// Reads the number from the file or standard input and checks it for the family; on
// failure prints why (exit status 2). The number itself is never printed.
bool takeChecksumNumber(const CommandContext &context, bool writing, SecretText *number,
                        int *status) {
    const std::optional<std::string> &file = arguments(context).fromFile;
    std::string problem;
    const bool read =
        file ? readSecretFromFile(*file, number, &problem)
             : readSecretFromStandardInput("pondus-cli: " + std::string(context.command.name) +
                                               ": checksum number (typing is not shown): ",
                                           number, &problem);
    if (read && number->size() == 0) {
        problem = file ? "no checksum number in " + *file + ": its first line is empty"
                       : std::string("no checksum number on standard input") +
                             (writing ? "" : "; --stored verifies the stored one");
    } else if (read) {
        problem = checksumNumberProblem(context.invocation.family, writing, number->view());
    }
    if (problem.empty()) return true;
    *status = usageError(context, problem);
    return false;
}

}  // namespace

std::string driverVersionText() {
    char text[32] = {};  // showVersion writes 15 bytes and no terminator
    showVersion(text);
    return text;
}

int usageError(const CommandContext &context, const std::string &problem) {
    printError(named(context, problem + " (usage: pondus-cli " + context.command.synopsis + ")"));
    return kExitUsage;
}

int runAcknowledged(const CommandContext &context, int (*send)()) {
    return acknowledged(context, send);
}

int runUnitCommand(const CommandContext &context, int (*send)(), const char *unit) {
    std::string port;
    const int status = acknowledged(context, [&port, send] {
        port = openPortName();
        return send();
    });
    if (status == kExitSuccess) rememberUnit(port, unit);
    return status;
}

int runDigitalTare(const CommandContext &context) {
    int value = 0;
    int status = kExitSuccess;
    const int digits = context.invocation.family == AD_TYPE_TELVO ? 6 : 8;
    if (!tareArgument(context, digits, &value, &status)) return status;
    return acknowledged(context, [value] { return setDigitalTare(value); });
}

int runPresetTare(const CommandContext &context) {
    int value = 0;
    int status = kExitSuccess;
    if (!tareArgument(context, 8, &value, &status)) return status;
    return acknowledged(context, [value] { return setPresetTare(value); });
}

int runSwitch(const CommandContext &context) {
    int scale = 0;
    int status = kExitSuccess;
    if (!scaleArgument(context, &scale, &status)) return status;
    return acknowledged(context, [scale] { return switchScale(scale); });
}

int runOrvelSwitch(const CommandContext &context) {
    int scale = 0;
    int status = kExitSuccess;
    if (!scaleArgument(context, &scale, &status)) return status;
    return acknowledged(context, [scale] { return switchScaleOrvel(scale); });
}

int runSpecRead(const CommandContext &context) {
    std::optional<std::string> file;
    int status = kExitSuccess;
    if (!specFile(context, &file, &status)) return status;
    return replied(
        context, readScaleConfiguration, WM_SCALE_SPEC, [&](const Notification &reply) -> int {
            const uint8_t *spec = reply.payload.data() + 1;
            if (reply.payload[0] != '0') {
                return reportStatus(context, reply.payload[0], "");
            }
            nlohmann::json json = commandJson(context.command.name);
            json["spec"] = printable(
                std::string_view(reinterpret_cast<const char *>(spec), sizeof(ScaleSpec)));
            if (!file) {
                showResult(context, specItems(spec), json);
                return kExitSuccess;
            }
            std::string error;
            if (!writeWholeFile(*file, spec, sizeof(ScaleSpec), &error)) {
                printError(named(context, error));
                return kExitFailed;
            }
            json["file"] = *file;
            showResult(context, "saved the 40 bytes to " + *file, json);
            return kExitSuccess;
        });
}

int runSpecWrite(const CommandContext &context) {
    const std::vector<std::string> &args = arguments(context).operands;
    std::optional<std::string> file;
    int status = kExitSuccess;
    if (!specFile(context, &file, &status)) return status;
    if (file && !args.empty()) return unexpected(context, args[0]);
    if (!file && args.empty()) {
        return usageError(context, "needs the block: 40 hexadecimal digits or --file F");
    }
    std::optional<std::string> digits;
    if (file) {
        std::string error;
        const std::optional<std::string> contents = readSmallFile(*file, sizeof(ScaleSpec), &error);
        if (!contents) return usageError(context, error);
        // A SPEC file is the block itself: 40 bytes, no header, no line end.
        if (contents->size() != sizeof(ScaleSpec)) {
            return usageError(context, *file + " is not a SPEC file: it holds " +
                                           (contents->size() > sizeof(ScaleSpec)
                                                ? std::string("more than 40")
                                                : std::to_string(contents->size())) +
                                           " bytes, a SPEC file exactly 40");
        }
        digits = parseSpecDigits(*contents);
        if (!digits || digits->size() != contents->size()) {
            return usageError(context, *file +
                                           " is not a SPEC file: it holds other characters "
                                           "than hexadecimal digits");
        }
    } else {
        std::string joined;  // the items may stand as separate words
        for (const std::string &item : args) joined += item;
        digits = parseSpecDigits(joined);
        if (!digits) {
            return usageError(context,
                              "the block must be 40 hexadecimal digits (20 items of two, "
                              "blanks allowed between them)");
        }
    }
    ScaleSpec spec;
    std::memcpy(spec.bytes, digits->data(), sizeof spec.bytes);
    return acknowledged(context, [spec] { return setScaleConfiguration(&spec); });
}

int runSpanRead(const CommandContext &context) {
    return replied(context, readSpanData, WM_SCALE_SPAN, [&](const Notification &reply) -> int {
        SpanData span;
        std::memcpy(&span, reply.payload.data(), sizeof span);
        showResult(context, spanText(span), spanJson(span));
        return kExitSuccess;
    });
}

int runSpanWrite(const CommandContext &context) {
    const std::vector<std::string> &args = arguments(context).operands;
    if (args.size() < 5) return usageError(context, "needs five values");
    const char *names[] = {"FULL", "CALIBRATE", "SECOND", "E2", "E1"};
    int32_t values[5];
    for (int i = 0; i < 5; ++i) {
        const std::optional<long long> value = parseInteger(args[i], INT32_MIN, INT32_MAX);
        if (!value) {
            return usageError(context,
                              std::string(names[i]) + " '" + args[i] + "' is not a whole number");
        }
        values[i] = static_cast<int32_t>(*value);
    }
    const SpanData span{values[0], values[1], values[2], values[3], values[4]};
    const int family = context.invocation.family;
    // The driver refuses a value that does not fit its field instead of cutting it; the
    // reason is worked out here, because the driver only says -1.
    const Explain explain = [span, family](int result) {
        const std::string problem = spanFieldProblem(family, span);
        if (problem.empty()) return notWritten(result);
        return CallFailure{kExitFailed, "the driver refused the span data: " + problem};
    };
    return acknowledged(
        context, [span] { return sendDCmd(&span); }, explain);
}

int runVersion(const CommandContext &context) {
    return replied(context, readAdVersion, WM_SCALE_ADVERSION,
                   [&](const Notification &reply) -> int {
                       if (reply.payload[0] != '0')
                           return reportStatus(context, reply.payload[0], "");
                       // The driver's version text names one family whatever the family in use, so
                       // it is labelled as the driver's, apart from the family set for this run.
                       const char *family = familyName(context.invocation.family);
                       const uint8_t *bytes = reply.payload.data() + 1;
                       showResult(context,
                                  "A/D board " + versionBytes(bytes) + ", family " + family +
                                      "; driver version " + driverVersionText() +
                                      " (the same text for every family)",
                                  versionJson(bytes, family, driverVersionText()));
                       return kExitSuccess;
                   });
}

int runSession(const CommandContext &context) {
    ScaleSession session(context.invocation, context.command.name);
    if (!session.open()) return kExitCannotOpen;
    if (!session.listen()) return kExitFailed;  // the receive thread captures the number
    if (const int result = readSessionNumber(); result != 0) {
        printError(named(context, notWritten(result).reason));
        return kExitFailed;
    }
    // The Orvel link passes the board's read replies on to no one, so there the number is
    // asked for but not kept.
    showResult(context,
               context.invocation.family == AD_TYPE_ORVEL
                   ? "requested; the Orvel link does not keep the board's session number"
                   : "requested; the board draws a new session number (checksum-write and "
                     "checksum-verify ask for their own)",
               doneJson(context, "requested"));
    return kExitSuccess;
}

int runChecksumWrite(const CommandContext &context) {
    int status = kExitSuccess;
    if (!secretSource(context, &status)) return status;
    SecretText number;
    if (!takeChecksumNumber(context, true, &number, &status)) return status;
    const bool quavin = context.invocation.family == AD_TYPE_QUAVIN;
    const Explain explain = [quavin](int result) {
        if (result == PONDUS_NOT_STORED) return notStored();
        // The number was checked above: -2 here is the board's missing session number.
        if (result == -2 && !quavin) {
            return CallFailure{kExitNoAnswer, "the board sent no session number in time"};
        }
        return notWritten(result);
    };
    return acknowledged(
        context,
        [&number, quavin] {
            const int size = static_cast<int>(number.size());
            return quavin ? writeCheckSumToQuavin(number.c_str(), size)
                          : writeCheckSumToAD(number.c_str(), size);
        },
        explain);
}

int runChecksumVerify(const CommandContext &context) {
    int status = kExitSuccess;
    if (!secretSource(context, &status)) return status;
    const bool stored = arguments(context).stored;
    const bool quavin = context.invocation.family == AD_TYPE_QUAVIN;
    // For --stored the driver sends a Quavin board eight zero bytes, which never match the
    // number the board holds: there is no stored number to fall back on as for Telvo.
    if (stored && quavin) {
        return usageError(context,
                          "a Quavin board checks the number it is sent: give it on standard "
                          "input or with --from-file, not --stored");
    }
    SecretText number;  // stays empty for --stored: the driver then sends the stored one
    if (!stored && !takeChecksumNumber(context, false, &number, &status)) {
        return status;
    }
    const Explain explain = [quavin, stored](int result) {
        if (result == PONDUS_NOT_STORED) return notStored();
        if (result == -2 && !quavin) {
            return stored ? CallFailure{kExitFailed,
                                        "no session number from the board in time, or no stored "
                                        "checksum number (CheckSumNum, else DefaultCheckSumNum "
                                        "of 8 hexadecimal digits, in section [config] of "
                                        "pondus.ini)"}
                          : CallFailure{kExitNoAnswer, "the board sent no session number in time"};
        }
        return notWritten(result);
    };
    return acknowledged(
        context,
        [&number, quavin] {
            return quavin ? checkSumVerifyQuavin(number.c_str()) : checkSumVerify(number.c_str());
        },
        explain);
}

int runOrvelVerify(const CommandContext &context) {
    const Explain explain = [](int result) {
        if (result == -2) {
            return CallFailure{kExitFailed,
                               "no usable Orvel verification code: OrvelVerifyCode in section "
                               "[config] of pondus.ini must be 8 hexadecimal digits"};
        }
        return notWritten(result);
    };
    return acknowledged(context, checkSumVerifyOrvel, explain);
}

int runOrvelStop(const CommandContext &context) {
    // The board was told to stop streaming: no XON at the end to undo it.
    return acknowledged(context, stopOrvel, notWritten, StreamAtEnd::AsItIs);
}

int runOrvelStatus(const CommandContext &context) {
    ScaleSession session(context.invocation, context.command.name);
    if (!session.open()) return kExitCannotOpen;
    if (!session.listen()) return kExitFailed;
    const Clock::time_point deadline = session.answerDeadline();
    if (const int result = readStatusOrvel(); result != 0) {
        printError(named(context, notWritten(result).reason));
        return kExitFailed;
    }
    // The driver hands the status reply itself to no one; the same flags come with every
    // weight frame, so the first reading after the request shows them.
    if (!session.resumeStream()) return kExitFailed;
    session.waiter().discard();
    const std::optional<Notification> reading = session.waiter().nextOf(WM_SCALE_WEIGHT, deadline);
    if (!reading) return noAnswer(context, false);
    ScaleData data;
    std::memcpy(&data, reading->payload.data(), sizeof data);
    showResult(context, readingLine(data), readingResultJson(context, data));
    return kExitSuccess;
}

namespace {

// xon and xoff: the one flow-control byte, and the stream left as that byte leaves it.
int sendFlowControl(const CommandContext &context, int byte, const char *name, const char *effect) {
    ScaleSession session(context.invocation, context.command.name);
    if (!session.open()) return kExitCannotOpen;
    session.setStreamAtEnd(StreamAtEnd::AsItIs);
    if (ScaleXonOff(byte) != 0) {
        printError(named(context, std::string(name) + " could not be written to the port"));
        return kExitFailed;
    }
    showResult(context, std::string("sent; ") + effect, doneJson(context, "sent"));
    return kExitSuccess;
}

}  // namespace

int runXon(const CommandContext &context) {
    return sendFlowControl(context, kXon, "XON", "the board streams its readings");
}

int runXoff(const CommandContext &context) {
    return sendFlowControl(context, kXoff, "XOFF", "the board holds its readings until xon");
}

int runPorts(const CommandContext &context) {
    // Asked twice: once for the size, once for the text; a port that appears in between
    // makes the list longer, so ask again until it fits.
    std::vector<char> buffer(1);
    for (int needed = listPorts(nullptr, 0); needed > static_cast<int>(buffer.size());) {
        buffer.assign(static_cast<size_t>(needed), '\0');
        needed = listPorts(buffer.data(), static_cast<int>(buffer.size()));
    }
    const std::string text(buffer.data());
    if (arguments(context).json) {
        printResult(jsonLine(portsJson(text)));
        return kExitSuccess;
    }
    if (text.empty()) {
        printError(named(context, "no serial ports found"));
        return kExitSuccess;
    }
    printText(text);
    return kExitSuccess;
}

int runDetect(const CommandContext &context) {
    const FamilyDetection detection = detectFamily(context.invocation, context.command.name);
    if (detection.exitCode != kExitSuccess) {
        if (!detection.problem.empty()) printError(named(context, detection.problem));
        return detection.exitCode;
    }
    showResult(context, detectionText(detection), detectionJson(detection));
    return kExitSuccess;
}

}  // namespace pondus::cli
