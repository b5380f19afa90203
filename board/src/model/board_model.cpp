/*
 * Plays the board's side of the link: host bytes enter through receive(), which answers each
 * complete command frame, while tick() releases delayed replies and the timed weight frames.
 * Commands go from handleFrame() to handleWrite() or handleRead(), which change or report the
 * platter, the configuration and the mode flags. All timing rests on the nowMs the caller passes
 * in, so times given to the different methods must come from the same clock. The injected faults
 * are applied at the points where frames are answered, built or queued, and each kind touches only
 * some of those paths.
 */
#include "model/board_model.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cstdio>

#include "model/block_check.h"
#include "model/command_set.h"
#include "model/hex_digits.h"

namespace pondus::board {
namespace {

// Upper limit that send() puts on the injected reply delay.
constexpr int kMaxDelayMs = 60000;

// Three version bytes per family; none of them is a byte the host's framing reacts to.
std::string versionBytes(Family family) {
    // The strings are built from C literals, so a zero byte among them would cut the reply short.
    // A family's version must stay three bytes long to match the length failedRead() uses for 'F'.
    switch (family) {
        case Family::Zantor:
            return "\x21\x04\x10";
        case Family::Telvo:
            return "\x31\x05\x07";
        case Family::Orvel:
            return "\x41\x01\x20";
        case Family::Sivra:
            return "\x51\x06\x01";
        case Family::Quavin:
            return "\x61\x07\x15";
    }
    return "\x01\x01\x01";
}

std::string upper(std::string text) {
    // toupper() is undefined for negative values other than EOF, which a plain char above 0x7F can
    // be, hence the detour through unsigned char.
    for (char &c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return text;
}

// Frame bytes for a trace line: printable characters as they are, others as \xNN.
std::string printable(std::string_view bytes) {
    std::string out;
    // Iterating as unsigned char keeps bytes from 0x80 up positive, so 0x80 prints as \x80 and is
    // not sign-extended to more digits.
    for (unsigned char c : bytes) {
        if (c >= 0x20 && c < 0x7F) {
            out += static_cast<char>(c);
        } else {
            char hex[8];
            std::snprintf(hex, sizeof hex, "\\x%02X", c);
            out += hex;
        }
    }
    return out;
}

// Reads a decimal field, leading zeros included: "00000125" gives 125. The callers pass at most
// eight digits, which fit an int32_t; from_chars would leave the value at 0 for a number too
// large, without an error showing here.
std::optional<int32_t> digitsValue(std::string_view text) {
    if (!isDecimalText(text)) return std::nullopt;
    int32_t value = 0;
    std::from_chars(text.data(), text.data() + text.size(), value);
    return value;
}

const char *tareName(TareKind kind) {
    switch (kind) {
        case TareKind::None:
            return "none";
        case TareKind::OneTouch:
            return "one-touch";
        case TareKind::Digital:
            return "digital";
        case TareKind::Preset:
            return "preset";
    }
    return "none";
}

}  // namespace

// The clamps are preconditions for later code: the frame rate is a divisor in tick() and
// nextDueMs(), so it must not be 0, and parseWeight() indexes by the number of decimals. The
// checksum is stored in upper case, as writeChecksum() does for Quavin.
BoardModel::BoardModel(const BoardOptions &options)
    : family_(options.family),
      orvelCode_(options.orvelCode),
      streamingAtStart_(options.streamingAtStart),
      reader_(options.family),
      platter_(options.seed),
      random_(options.seed),
      decimals_(std::clamp(options.decimals, 0, 4)),
      streaming_(options.streamingAtStart),
      framesPerSecond_(std::clamp(options.framesPerSecond, 1, 1000)),
      longForm_(options.longForm),
      spanSwitch_(options.spanSwitchOn),
      checksum_(upper(options.checksum)) {
    char number[16];
    // The car number follows from the seed alone, so equal seeds give equal numbers. The product
    // is taken in 64 bits before the remainder cuts it to eight digits: seed 1 gives 2654435761
    // and thus "54435761".
    std::snprintf(number, sizeof number, "%08u",
                  static_cast<unsigned>((uint64_t{options.seed} * 2654435761u) % 100000000u));
    carNo_ = number;
}

// Turns a typed weight into units of 10^-decimals without floating point. With two decimals "12.5"
// becomes 1250, "-1.255" becomes -126 and ".5" becomes 50; an empty text, a lone sign or "12."
// gives no value.
std::optional<int64_t> BoardModel::parseWeight(std::string_view text) const {
    bool negative = false;
    if (!text.empty() && (text[0] == '-' || text[0] == '+')) {
        negative = text[0] == '-';
        text.remove_prefix(1);
    }
    const size_t point = text.find('.');
    const std::string_view whole = text.substr(0, point);
    const std::string_view fraction =
        point == std::string_view::npos ? std::string_view{} : text.substr(point + 1);
    // Nine whole digits and at most four decimals stay far within int64_t, so the multiplications
    // below cannot overflow.
    if ((whole.empty() && fraction.empty()) || whole.size() > 9) return std::nullopt;
    if ((!whole.empty() && !isDecimalText(whole)) ||
        (!fraction.empty() && !isDecimalText(fraction))) {
        return std::nullopt;
    }
    if (point != std::string_view::npos && fraction.empty()) return std::nullopt;
    int64_t value = 0;
    for (char c : whole) value = value * 10 + (c - '0');
    // Missing fraction digits count as 0, so the value is scaled by the full number of decimals
    // however short the fraction is.
    for (int i = 0; i < decimals_; ++i) {
        value = value * 10 + (i < static_cast<int>(fraction.size()) ? fraction[i] - '0' : 0);
    }
    // Only the first digit that is dropped decides the rounding. It works on the magnitude, before
    // the sign is applied, so halves move away from zero.
    if (static_cast<int>(fraction.size()) > decimals_ && fraction[decimals_] >= '5') ++value;
    return negative ? -value : value;
}

// Only the change from off to on restarts the frame clock. A repeated XON or 'A' command while
// streaming leaves the schedule alone, so it cannot draw extra frames out of the board.
void BoardModel::setStreaming(bool on, int64_t nowMs) {
    if (on && !streaming_) {
        streamEpochMs_ = nowMs;  // the first frame goes out at once
        framesSinceEpoch_ = 0;
    }
    streaming_ = on;
}

// The old count of frames means nothing at a new rate, so the schedule starts over here. A change
// to 10 frames per second at time 1000 puts the next frame at 1100.
void BoardModel::setRate(int framesPerSecond, int64_t nowMs) {
    framesPerSecond_ = std::clamp(framesPerSecond, 1, 1000);
    streamEpochMs_ = nowMs;
    framesSinceEpoch_ = 1;  // the next frame one new period from now
}

// Feeds the reader byte by byte and acts on each event at once, so several frames or flow-control
// bytes in one call take effect in the order received. Replies without a delay are in the returned
// bytes; delayed ones come later from tick().
std::vector<uint8_t> BoardModel::receive(std::span<const uint8_t> bytes, int64_t nowMs) {
    std::vector<uint8_t> out;
    for (uint8_t byte : bytes) {
        std::optional<HostEvent> event = reader_.feed(byte, nowMs);
        if (!event) continue;
        switch (event->type) {
            case HostEvent::Type::Xon:
                setStreaming(true, nowMs);
                trace("host XON");
                break;
            case HostEvent::Type::Xoff:
                setStreaming(false, nowMs);
                trace("host XOFF");
                break;
            case HostEvent::Type::Frame:
                handleFrame(event->frame, nowMs, out);
                break;
        }
    }
    return out;
}

// Returns what is due by nowMs: first the delayed replies, then at most one weight frame. The
// frame is appended whole after the replies, so the two never mix within one call.
std::vector<uint8_t> BoardModel::tick(int64_t nowMs) {
    std::vector<uint8_t> out;
    while (!pending_.empty() && pending_.front().first <= nowMs) {
        out.insert(out.end(), pending_.front().second.begin(), pending_.front().second.end());
        pending_.pop_front();
    }
    if (streaming_) {
        // The due time is computed from the epoch and the frame count rather than by adding a
        // rounded period, so the integer division does not build up drift. At 30 frames per second
        // the frames fall at 0, 33, 66 and 100 ms.
        const int64_t due = streamEpochMs_ + framesSinceEpoch_ * 1000 / framesPerSecond_;
        if (nowMs >= due) {
            // Noise goes out ahead of a weight frame, never inside it, and the random source
            // decides anew for each frame whether there is any.
            if (faults_.noise && random_.below(2) == 0) {
                const std::vector<uint8_t> noise = noiseBytes(1 + random_.below(3));
                out.insert(out.end(), noise.begin(), noise.end());
            }
            const std::vector<uint8_t> frame = weightFrame(nowMs);
            out.insert(out.end(), frame.begin(), frame.end());
            ++framesSent_;
            ++framesSinceEpoch_;
            // With 10 frames per second, epoch 0 and a first call at 250, one frame goes out and
            // the next would have been due at 100. The epoch moves to 250, and the next frame is
            // due at 350.
            if (streamEpochMs_ + framesSinceEpoch_ * 1000 / framesPerSecond_ <= nowMs) {
                // Far behind (the caller was late): keep the rate instead of sending a burst.
                streamEpochMs_ = nowMs;
                framesSinceEpoch_ = 1;
            }
        }
    }
    return out;
}

// Tells the caller when tick() next has something to send, or nothing if no reply waits and
// streaming is off. The result may lie in the past. The frame formula must stay the same as in
// tick(), or the caller would wake too early or too late.
std::optional<int64_t> BoardModel::nextDueMs() const {
    std::optional<int64_t> due;
    // The front entry is the earliest, because send() never queues a reply with a due time before
    // that of the one ahead of it.
    if (!pending_.empty()) due = pending_.front().first;
    if (streaming_) {
        const int64_t frame = streamEpochMs_ + framesSinceEpoch_ * 1000 / framesPerSecond_;
        due = due ? std::min(*due, frame) : frame;
    }
    return due;
}

// Takes one reading and builds the frame from it, so weight, tare, counts and flags belong to the
// same moment. Weight frames do not pass through send(), which is why the block check fault is
// applied here too and the reply delay has no effect on them.
std::vector<uint8_t> BoardModel::weightFrame(int64_t nowMs) {
    const Reading r = platter_.read(nowMs);
    WeightFrameData d;
    d.weight = weightText(r.weight);
    d.tare = weightText(r.tare);
    d.innerCount = r.innerCount;
    d.adCount = r.adCount;
    d.flags.stable = r.stable;
    d.flags.zero = r.zero;
    d.flags.overflow = r.overflow;
    d.flags.underflow = r.underflow;
    // Any kind of tare makes the weight net; a one-touch tare sets this flag alone, without a flag
    // for its kind.
    d.flags.net = r.tareKind != TareKind::None;
    d.flags.digitalTare = r.tareKind == TareKind::Digital;
    d.flags.presetTare = r.tareKind == TareKind::Preset;
    d.flags.span = spanSwitch_;
    d.longForm = longForm_;
    d.countMode = countMode_;
    d.unitMarker = platter_.pounds() ? 'l' : 'k';
    std::vector<uint8_t> frame = buildWeightFrame(family_, d);
    // The block check is the last byte because sealFrame() appends it after the end byte.
    if (faults_.badBlockCheck) frame.back() = spoilBlockCheck(frame.back());
    return frame;
}

// Delivers a reply now or queues it for tick(). The frame must be sealed already, since its last
// byte is taken for the block check.
void BoardModel::send(std::vector<uint8_t> frame, int64_t nowMs, std::vector<uint8_t> &out) {
    if (faults_.badBlockCheck) frame.back() = spoilBlockCheck(frame.back());
    // Even without a delay a reply has to queue while older ones wait, or it would overtake them.
    // If one is due at 1500 and the delay is switched off, a reply made at 1200 also gets 1500.
    if (faults_.delayMs <= 0 && pending_.empty()) {
        out.insert(out.end(), frame.begin(), frame.end());
        return;
    }
    int64_t due = nowMs + std::clamp(faults_.delayMs, 0, kMaxDelayMs);
    if (!pending_.empty()) due = std::max(due, pending_.back().first);  // keep the order
    pending_.emplace_back(due, std::move(frame));
}

// Answers one host frame and records request and result in the trace. The silent fault returns
// before anything is carried out, so a silenced command changes no state; weight frames keep
// flowing, as tick() does not look at that fault.
void BoardModel::handleFrame(const HostFrame &frame, int64_t nowMs, std::vector<uint8_t> &out) {
    const std::string request =
        std::string(1, static_cast<char>(frame.kind)) + " '" +
        printable(std::string(1, static_cast<char>(frame.command))) + "'" +
        (frame.payload.empty() ? "" : std::string(" ").append(printable(frame.payload))) +
        (frame.blockCheckOk ? "" : " (bad block check)");
    if (faults_.silent) {
        trace("host " + request + " -> no answer (silent)");
        return;
    }
    if (frame.kind == 'W') {
        const char status = handleWrite(frame, nowMs);
        send(buildAck(family_, status), nowMs, out);
        trace("host " + request + " -> W " + std::string(1, status));
    } else if (frame.kind == 'R') {
        std::vector<uint8_t> reply = handleRead(frame, nowMs);
        // Strips the start byte, 'R' and the status in front and the end byte and block check
        // behind. A reply has at least these five bytes, so the range is valid without data too.
        // The text must be taken before the frame is moved into send().
        const std::string data(reply.begin() + 3, reply.end() - 2);
        const std::string shown = std::string(1, static_cast<char>(reply[2])) +
                                  (data.empty() ? "" : std::string(" ").append(printable(data)));
        send(std::move(reply), nowMs, out);
        trace("host " + request + " -> R " + shown);
    } else {
        trace("host frame of unknown kind " +
              printable(std::string(frame.bytes.begin(), frame.bytes.end())) + " ignored");
    }
}

// Finds the status for a write command. The checks run in a fixed order: block check, command
// known to the family, span switch, and only then the payload in carryOut(), so the first failure
// decides what the host sees.
char BoardModel::handleWrite(const HostFrame &frame, int64_t nowMs) {
    const char forced = faults_.forcedStatus;
    // A forced refusal returns before the command is carried out, so the board's state agrees with
    // the refusal. A forced '0' goes on: a valid command still takes effect, but the host is told
    // '0' whatever the real result, even after a bad block check.
    if (forced != 0 && forced != status::kAccepted) return forced;
    if (!frame.blockCheckOk) return forced != 0 ? forced : status::kBlockCheck;
    char result = status::kNotSupported;
    if (writeSupported(family_, frame.command)) {
        if (needsSpanSwitch(frame.command) && !spanSwitch_) {
            result = status::kSpanSwitchOff;
        } else {
            result = carryOut(frame.command, frame.payload, nowMs);
        }
    }
    return forced != 0 ? forced : result;
}

// Carries out a write that has passed the checks in handleWrite() and returns its status. Payloads
// are checked before any state changes, so a malformed one leaves the board as it was.
char BoardModel::carryOut(uint8_t command, const std::string &payload, int64_t nowMs) {
    using namespace status;
    const bool orvel = family_ == Family::Orvel;
    // The host sends these without a payload (Orvel's "L" and "M" excepted): anything else on
    // the line is a fault of the host, not a command.
    static constexpr std::string_view kNoPayload = "TZzPpqQXINGLMKfAB";
    // Orvel uses 'L' to select the scale and 'M' to switch the prepack mode, both with a
    // one-character payload that the cases below check.
    const bool orvelPayload = orvel && (command == 'L' || command == 'M');
    if (kNoPayload.find(static_cast<char>(command)) != std::string_view::npos && !orvelPayload &&
        !payload.empty()) {
        return kOther;
    }
    // The width must match exactly: a shorter or longer number is refused, not padded or cut.
    auto digits = [&](size_t width) -> std::optional<int32_t> {
        if (payload.size() != width) return std::nullopt;
        return digitsValue(payload);
    };
    auto done = [](bool ok, char refusal) { return ok ? kAccepted : refusal; };

    switch (command) {
        case 'U': {
            // Telvo sends the digital tare with six digits, the other families with eight.
            const std::optional<int32_t> value = digits(family_ == Family::Telvo ? 6 : 8);
            if (!value) return kOther;
            return done(platter_.tareValue(*value, TareKind::Digital), kTareRefused);
        }
        case 'u': {
            const std::optional<int32_t> value = digits(8);
            if (!value) return kOther;
            return done(platter_.tareValue(*value, TareKind::Preset), kTareRefused);
        }
        case 'T':
            return done(platter_.tareOneTouch(nowMs), kTareRefused);
        case 'S':
            if (payload != "0" && payload != "1") return kOther;
            platter_.setScale(payload[0] - '0');
            return kAccepted;
        case 'Z':
            return done(platter_.setZero(2, nowMs), kZeroRefused);
        case 'z':
            // The tare is cleared only after zeroing succeeded, so a refused 'z' keeps the tare in
            // force.
            if (!platter_.setZero(10, nowMs)) return kZeroRefused;
            platter_.clearTare();
            return kAccepted;
        case 'C':
            // A new configuration must be as long as the present one, so its length never changes
            // through this command.
            if (payload.size() != configuration_.size()) return kOther;
            configuration_ = payload;
            return kAccepted;
        case 'D':
            return writeSpan(payload);
        case 'P':
            return done(platter_.adjustSpan(false, nowMs), kOther);
        case 'p':
            return done(platter_.adjustSpan(true, nowMs), kOther);
        case 'q':
            return done(platter_.adjustFirstWeight(nowMs), kOther);
        case 'Q':
            return done(platter_.adjustSecondWeight(nowMs), kOther);
        case 'X':
            return done(platter_.adjustZero(nowMs), kOther);
        case 'I':
        case 'N':
            countMode_ = command == 'I';
            return kAccepted;
        case 'G':
            platter_.setPounds(false);
            return kAccepted;
        case 'L':
            // Outside Orvel, 'L' selects pounds and is the counterpart of 'G'.
            if (!orvel) {
                platter_.setPounds(true);
                return kAccepted;
            }
            if (payload != "0" && payload != "1") return kOther;
            platter_.setScale(payload[0] - '0');
            return kAccepted;
        case 'M':
            if (orvel && payload != "0" && payload != "F") return kOther;
            // For the other families the payload is empty at this point, so 'M' always switches
            // prepack off there and 'K' switches it on. Orvel sends "F" for on and "0" for off.
            prepackMode_ = payload == "F";
            return kAccepted;
        case 'K':
            prepackMode_ = true;
            return kAccepted;
        case 'f':
            // Resets configuration, unit and prepack mode only; span data, tare, checksum and
            // count mode stay as they are.
            configuration_ = kFactoryConfiguration;
            platter_.setPounds(false);
            prepackMode_ = false;
            return kAccepted;
        case 'A':
        case 'B':
            setStreaming(command == 'A', nowMs);
            return kAccepted;
        case '*':
            return writeChecksum(payload);
        case 'd':
            return verifyChecksum(payload);
        default:
            return kNotSupported;
    }
}

// Works on a copy of the span data and stores it only when every field has been read and accepted,
// so a refused write never leaves a half-changed span. The long layout has 8+8+8+2+2 = 28 digits,
// the short one 6+6+4+4 = 20.
char BoardModel::writeSpan(const std::string &payload) {
    SpanData span = platter_.span();
    std::optional<int32_t> full, calibrate, second, e2, e1;
    if (hasStatusCharacters(family_)) {
        if (payload.size() != 28) return status::kOther;
        full = digitsValue(std::string_view(payload).substr(0, 8));
        calibrate = digitsValue(std::string_view(payload).substr(8, 8));
        second = digitsValue(std::string_view(payload).substr(16, 8));
        e2 = digitsValue(std::string_view(payload).substr(24, 2));
        e1 = digitsValue(std::string_view(payload).substr(26, 2));
    } else {
        // The host's short layout: calibration weight first, then the full weight, the
        // divisions with four digits, no second weight.
        if (payload.size() != 20) return status::kOther;
        calibrate = digitsValue(std::string_view(payload).substr(0, 6));
        full = digitsValue(std::string_view(payload).substr(6, 6));
        e2 = digitsValue(std::string_view(payload).substr(12, 4));
        e1 = digitsValue(std::string_view(payload).substr(16, 4));
        // The short layout carries no second weight, so the stored one is kept.
        second = span.secondWeight;
    }
    if (!full || !calibrate || !second || !e2 || !e1) return status::kOther;
    // The board reports divisions with two digits, and a scale without capacity weighs nothing.
    if (*full == 0 || *e2 > 99 || *e1 > 99) return status::kOther;
    span.fullWeight = *full;
    span.calibrateWeight = *calibrate;
    span.secondWeight = *second;
    span.e2 = *e2;
    span.e1 = *e1;
    platter_.setSpan(span);
    return status::kAccepted;
}

// Stores a new checksum. Quavin sends eight plain hexadecimal digits; the other path depends on a
// session number, so the host must have read 's' since the last reboot.
char BoardModel::writeChecksum(const std::string &payload) {
    if (family_ == Family::Quavin) {
        if (payload.size() != 8 || !isHexText(payload)) return status::kOther;
        checksum_ = upper(payload);
        return status::kAccepted;
    }
    // Telvo and Orvel: the digits come mixed with the session number handed out last.
    if (payload.size() != 16 || session_.empty()) return status::kOther;
    const std::string plain = mixDigits(payload, session_);
    if (!isHexText(plain)) return status::kOther;
    checksum_ = plain;
    return status::kAccepted;
}

// Compares the host's eight digits with the first eight of the stored checksum. A stored checksum
// shorter than that cannot match, and without a session number the mixed comparison is skipped.
char BoardModel::verifyChecksum(const std::string &payload) {
    if (payload.size() != 8) return status::kOther;
    const std::string stored = checksum_.substr(0, 8);
    bool match = false;
    if (family_ == Family::Quavin) {
        match = stored.size() == 8 && sameDigits(payload, stored);
    } else {
        if (!session_.empty() && stored.size() == 8) {
            match = sameDigits(mixDigits(payload, session_), stored);
        }
        // Orvel also accepts its configured code, compared as sent, so this works before a session
        // number has been handed out. An empty code switches the rule off.
        if (family_ == Family::Orvel && !orvelCode_.empty() && sameDigits(payload, orvelCode_)) {
            match = true;
        }
    }
    return match ? status::kAccepted : status::kBlockCheck;
}

// Builds the reply to a read. A bad block check is reported before the command is looked up, so
// the host sees '1' even for a letter the family does not support.
std::vector<uint8_t> BoardModel::handleRead(const HostFrame &frame, int64_t nowMs) {
    if (!frame.blockCheckOk) return failedRead(frame.command, status::kBlockCheck);
    if (!readSupported(family_, frame.command)) {
        return failedRead(frame.command, status::kNotSupported);
    }
    switch (frame.command) {
        case 'C':
            return buildReply(family_, status::kAccepted, configuration_);
        case 'F':
            return buildReply(family_, status::kAccepted, versionBytes(family_));
        case 'D': {
            const SpanData &s = platter_.span();
            char text[40];
            // The fields add up to 8+8+8+2+2 = 28 characters, in the order that writeSpan()
            // expects for the long layout.
            std::snprintf(text, sizeof text, "%08d%08d%08d%02d%02d", s.fullWeight,
                          s.calibrateWeight, s.secondWeight, s.e2, s.e1);
            return buildReply(family_, status::kAccepted, text);
        }
        case 's':
            // Families with status characters answer 's' with the fixed car number. The others get
            // a new random number on each read, which replaces the session number; digits mixed
            // with the earlier one no longer fit.
            if (hasStatusCharacters(family_)) return buildReply(family_, status::kAccepted, carNo_);
            {
                char text[16];
                std::snprintf(text, sizeof text, "%08X", random_.next());
                session_ = text;
            }
            return buildReply(family_, status::kAccepted, session_);
        case 'S': {
            const Reading r = platter_.read(nowMs);
            WeightFlags flags;
            flags.stable = r.stable;
            flags.zero = r.zero;
            flags.overflow = r.overflow;
            flags.underflow = r.underflow;
            flags.digitalTare = r.tareKind == TareKind::Digital;
            flags.span = spanSwitch_;
            // The four-digit status text has no bits for net or preset tare, so those flags are
            // not filled in.
            return buildReply(family_, status::kAccepted, statusText(family_, flags));
        }
        default:
            return buildReply(family_, status::kNotSupported, "");
    }
}

std::vector<uint8_t> BoardModel::failedRead(uint8_t command, char status) const {
    // A read the board cannot answer keeps the reply's usual length, so that the host sorts it
    // as the reply it asked for and sees the status; the data positions hold '0'. Span data
    // go on to the host without their status, so a failed span read (and a read of a letter
    // the board does not know) has no data: the host takes it for no reply at all, never for
    // a span of zeros.
    size_t size = 0;
    switch (command) {
        case 'C': size = 40; break;
        case 'F': size = 3; break;
        case 's': size = 8; break;
        default: break;
    }
    // A failed 'F' therefore reads 02 'R' status "000" 03 BCC, as long as a good reply.
    return buildReply(family_, status, std::string(size, '0'));
}

// The bytes are not filtered, so framing and flow-control values can occur among them. A negative
// count is taken as 0, since it would otherwise convert to a huge vector size.
std::vector<uint8_t> BoardModel::noiseBytes(int count) {
    std::vector<uint8_t> bytes(std::max(count, 0));
    for (uint8_t &b : bytes) b = static_cast<uint8_t>(random_.below(256));
    return bytes;
}

// Hands the frame straight to the caller without going through send(), so neither the delay nor
// the reply queue applies and the block check fault has to be repeated here.
std::vector<uint8_t> BoardModel::carNoReply() {
    std::vector<uint8_t> frame = buildReply(family_, status::kAccepted, carNo_);
    if (faults_.badBlockCheck) frame.back() = spoilBlockCheck(frame.back());
    return frame;
}

// Brings back the state after power-up: no zero or tare, scale 0, kilograms, weight output, no
// session. Configuration, span data, checksum, frame rate and injected faults are not reset here.
void BoardModel::reboot(int64_t nowMs) {
    platter_.clearZero();
    platter_.clearTare();
    platter_.setScale(0);
    platter_.setPounds(false);
    countMode_ = false;
    prepackMode_ = false;
    session_.clear();
    // Switched off first so that setStreaming() sees a change from off to on and treats it as a
    // fresh start.
    streaming_ = false;
    setStreaming(streamingAtStart_, nowMs);
    lineReplaced(nowMs);
}

// Forgets what belonged to the old connection: a partly received frame and replies still waiting.
// If streaming is on, the next weight frame is due at once.
void BoardModel::lineReplaced(int64_t nowMs) {
    reader_.reset();
    pending_.clear();
    streamEpochMs_ = nowMs;
    framesSinceEpoch_ = 0;
}

// Removes the zero padding for display but keeps one digit before the point: "-01.250" becomes
// "-1.250" and "000.000" becomes "0.000".
std::string BoardModel::plainWeight(int64_t units) const {
    std::string text = weightText(units);
    const size_t sign = text[0] == '-' ? 1 : 0;
    size_t first = text.find_first_not_of('0', sign);
    // Nothing but zeros and no point, as with no decimals: the last zero is kept, so the result is
    // "0" and not empty.
    if (first == std::string::npos) {
        first = text.size() - 1;
    } else if (text[first] == '.') {
        --first;
    }
    return text.substr(0, sign) + text.substr(first);
}

// Puts the board's state on one line of key=value pairs after the family name and XON or XOFF.
// Weights are shown in the current decimals, while the span fields appear as the raw stored
// numbers.
std::string BoardModel::describe(int64_t nowMs) {
    const Reading r = platter_.read(nowMs);
    const Platter &p = platter_;
    const SpanData &s = p.span();
    // Each entry starts with a space, also "none", so the substr(1) at the end can drop the first
    // character without a check.
    std::string faults;
    if (faults_.silent) faults += " silent";
    if (faults_.delayMs > 0) faults += " delay=" + std::to_string(faults_.delayMs);
    if (faults_.forcedStatus != 0) faults += std::string(" status=") + faults_.forcedStatus;
    if (faults_.badBlockCheck) faults += " badbcc";
    if (faults_.noise) faults += " noise";
    if (p.forcedMotion()) faults += " unstable";
    if (p.forcedOverload()) faults += " overload";
    if (p.forcedUnderload()) faults += " underload";
    if (faults.empty()) faults = " none";

    std::string text = std::string(familyName(family_)) + (streaming_ ? " XON" : " XOFF");
    auto add = [&text](const char *key, const std::string &value) {
        text += std::string(" ") + key + "=" + value;
    };
    auto yesNo = [](bool on) { return std::string(on ? "yes" : "no"); };
    add("rate", std::to_string(framesPerSecond_));
    add("form", longForm_ ? "long" : "short");
    add("output", countMode_ ? "counts" : "weight");
    add("load", plainWeight(p.load()));
    add("weight", plainWeight(r.weight));
    add("tare", plainWeight(r.tare));
    add("tare-kind", tareName(r.tareKind));
    add("stable", yesNo(r.stable));
    add("zero", yesNo(r.zero));
    add("over", yesNo(r.overflow));
    add("under", yesNo(r.underflow));
    add("counts", std::to_string(r.innerCount) + "/" + std::to_string(r.adCount));
    add("scale", std::to_string(p.scale()));
    add("max", plainWeight(p.capacity()));
    add("e", plainWeight(p.division()));
    add("unit", p.pounds() ? "lb" : "kg");
    add("mode", prepackMode_ ? "prepack" : "reg");
    add("span-switch", spanSwitch_ ? "on" : "off");
    add("span", std::to_string(s.fullWeight) + "," + std::to_string(s.calibrateWeight) + "," +
                    std::to_string(s.secondWeight) + "," + std::to_string(s.e2) + "," +
                    std::to_string(s.e1));
    add("session", session_.empty() ? "-" : session_);
    add("checksum", checksum_.empty() ? "-" : checksum_);
    add("frames", std::to_string(framesSent_));
    // This value may itself contain spaces and equals signs, as in "silent delay=500", so it has
    // to stay the last key on the line.
    add("faults", faults.substr(1));
    return text;
}

// Lines are dropped while tracing is off. While it is on they pile up until takeTrace() is called.
void BoardModel::trace(std::string line) {
    if (tracing_) traceLines_.push_back(std::move(line));
}

// The swap hands over the collected lines and leaves the store empty, so each line is returned
// once.
std::vector<std::string> BoardModel::takeTrace() {
    std::vector<std::string> lines;
    lines.swap(traceLines_);
    return lines;
}

}  // namespace pondus::board
