/*
 * Runs the operator's text commands against the board model. A line is split into words, the first
 * picks a branch, and the branch checks its arguments before it changes the model, its platter or
 * its faults, so a refused command leaves them as they were. Nothing is written to the line here:
 * bytes to send and changes to the line itself travel back in the ConsoleResult for the caller to
 * carry out.
 */
#include "model/operator_console.h"

#include <charconv>
#include <optional>
#include <sstream>

namespace pondus::board {
namespace {

using Action = ConsoleResult::LineAction;

// Upper bound for one noise command; the usage text spells the number out and has to change with
// it.
constexpr int kMaxNoiseBytes = 4096;

// Success with text only: no bytes for the line and no line action. Branches that send bytes fill
// in output afterwards.
ConsoleResult answer(std::string text) {
    return ConsoleResult{std::move(text), {}, Action::None, true};
}

ConsoleResult failure(std::string text) {
    return ConsoleResult{"error: " + std::move(text), {}, Action::None, false};
}

// Nothing means the words do not fit, which callers must keep apart from a valid off: they test
// the optional first, then its value. With bareMeansOn the verb alone counts as on, so "overload"
// equals "overload on".
std::optional<bool> onOff(const std::vector<std::string> &words, bool bareMeansOn = false) {
    if (words.size() == 1 && bareMeansOn) return true;
    if (words.size() != 2) return std::nullopt;
    if (words[1] == "on") return true;
    if (words[1] == "off") return false;
    return std::nullopt;
}

// Accepts the text only if the conversion uses all of it: "12ms" stops at 'm' and is refused, as
// are "+5", a value too large for int and one outside low to high, both ends included.
std::optional<int> number(const std::string &text, int low, int high) {
    int value = 0;
    const char *end = text.data() + text.size();
    const auto [ptr, ec] = std::from_chars(text.data(), end, value);
    if (ec != std::errc() || ptr != end || value < low || value > high) return std::nullopt;
    return value;
}

const char *onOffText(bool on) {
    return on ? "on" : "off";
}

}  // namespace

// The verbs and limits here are plain text, not derived from the branches of runOperatorCommand(),
// so both have to be kept in step.
std::string operatorHelp() {
    return "commands:\n"
           "  help                  this list\n"
           "  state                 the board's state in one line\n"
           "  load <weight>         put a weight on the platter, in kg (1.250, -0.010)\n"
           "  unload                empty the platter\n"
           "  unstable on|off       keep the reading moving (tare and zero are refused)\n"
           "  settle <ms>           after a load change the reading moves this long\n"
           "  overload [on|off]     force the overload flag\n"
           "  underload [on|off]    force the underload flag\n"
           "  normal                clear unstable, overload and underload\n"
           "  scale 0|1             select a scale as the host's switch command does\n"
           "  span on|off           the span (calibration) switch\n"
           "  form long|short       weight frames with or without the counts block\n"
           "  rate <frames/s>       streaming rate, 1 to 1000\n"
           "  xon | xoff            start or stop the weight stream\n"
           "  silent on|off         ignore every host frame\n"
           "  delay <ms>            answer the host this late (0: at once)\n"
           "  status <c>|auto       answer every write command with status c\n"
           "  badbcc on|off         send wrong block checks\n"
           "  noise <n>             put n random bytes on the line now\n"
           "  noise on|off          random bytes between weight frames\n"
           "  carno [<8 chars>]     send a CAR_NO reply now (optionally set it first)\n"
           "  reboot                power cycle (tare, zero, modes, stream back to power-on)\n"
           "  trace on|off          show each host frame and the answer\n"
           "  drop                  pull the plug: the line is gone, the host sees a hang-up\n"
           "  restore               plug in again: a new line, the link points to it\n"
           "  exclusive [off]       show or clear the line's exclusive-open flag\n"
           "  quit                  end the program";
}

ConsoleResult runOperatorCommand(BoardModel &model, std::string_view line, int64_t nowMs) {
    std::vector<std::string> words;
    {
        // Splitting on whitespace drops leading, trailing and repeated blanks, so no word is empty
        // and words[1][0] below is valid once the count is checked.
        std::istringstream in{std::string(line)};
        for (std::string word; in >> word;) words.push_back(word);
    }
    // A blank line is a success with no text; the test also guards words[0].
    if (words.empty()) return answer("");
    const std::string &verb = words[0];
    Platter &platter = model.platter();
    // A reference into the model: assignments through it take effect without a further call.
    Faults &faults = model.faults();

    if (verb == "help" || verb == "?") return answer(operatorHelp());
    if (verb == "state") return answer(model.describe(nowMs));

    if (verb == "load") {
        if (words.size() != 2) return failure("usage: load <weight>");
        // With three decimals "-0.5" becomes -500 units and is echoed as "-0.500", so the operator
        // sees how the text was understood.
        const std::optional<int64_t> units = model.parseWeight(words[1]);
        if (!units) return failure("not a weight: " + words[1]);
        platter.setLoad(*units, nowMs);
        return answer("load " + model.plainWeight(*units) + " kg");
    }
    if (verb == "unload") {
        platter.setLoad(0, nowMs);
        return answer("load " + model.plainWeight(0) + " kg");
    }
    if (verb == "unstable") {
        const std::optional<bool> on = onOff(words, true);
        if (!on) return failure("usage: unstable on|off");
        platter.setForcedMotion(*on);
        return answer(std::string("unstable ") + onOffText(*on));
    }
    if (verb == "settle") {
        // A wrong word count and a bad number both end up as nothing, so one test covers them.
        const std::optional<int> ms = words.size() == 2 ? number(words[1], 0, 60000) : std::nullopt;
        if (!ms) return failure("usage: settle <ms> (0 to 60000)");
        platter.setSettleMs(*ms);
        return answer("settle " + std::to_string(*ms) + " ms");
    }
    if (verb == "overload" || verb == "underload") {
        const std::optional<bool> on = onOff(words, true);
        if (!on) return failure("usage: " + verb + " [on|off]");
        if (verb == "overload") {
            platter.setForcedOverload(*on);
        } else {
            platter.setForcedUnderload(*on);
        }
        return answer(verb + " " + onOffText(*on));
    }
    // Clears just the three forced flags; the load, the settle time and the communication faults
    // stay.
    if (verb == "normal") {
        platter.setForcedMotion(false);
        platter.setForcedOverload(false);
        platter.setForcedUnderload(false);
        return answer("normal: stable, no overload, no underload");
    }
    if (verb == "scale") {
        if (words.size() != 2 || (words[1] != "0" && words[1] != "1")) {
            return failure("usage: scale 0|1");
        }
        // The check above leaves a single '0' or '1', so subtracting '0' gives the scale index 0
        // or 1.
        platter.setScale(words[1][0] - '0');
        return answer("scale " + words[1] + " (max " + model.plainWeight(platter.capacity()) +
                      ", e " + model.plainWeight(platter.division()) + ")");
    }
    if (verb == "span") {
        const std::optional<bool> on = onOff(words);
        if (!on) return failure("usage: span on|off");
        model.setSpanSwitch(*on);
        return answer(std::string("span switch ") + onOffText(*on));
    }
    if (verb == "form") {
        if (words.size() != 2 || (words[1] != "long" && words[1] != "short")) {
            return failure("usage: form long|short");
        }
        model.setLongForm(words[1] == "long");
        return answer("form " + words[1]);
    }
    if (verb == "rate") {
        const std::optional<int> fps = words.size() == 2 ? number(words[1], 1, 1000) : std::nullopt;
        if (!fps) return failure("usage: rate <frames/s> (1 to 1000)");
        model.setRate(*fps, nowMs);
        return answer("rate " + std::to_string(*fps) + " frames/s");
    }
    if (verb == "xon" || verb == "xoff") {
        model.setStreaming(verb == "xon", nowMs);
        return answer(verb == "xon" ? "streaming (XON)" : "stopped (XOFF)");
    }
    if (verb == "silent") {
        const std::optional<bool> on = onOff(words);
        if (!on) return failure("usage: silent on|off");
        faults.silent = *on;
        return answer(std::string("silent ") + onOffText(*on));
    }
    if (verb == "delay") {
        const std::optional<int> ms = words.size() == 2 ? number(words[1], 0, 60000) : std::nullopt;
        if (!ms) return failure("usage: delay <ms> (0 to 60000)");
        faults.delayMs = *ms;
        return answer("delay " + std::to_string(*ms) + " ms");
    }
    if (verb == "status") {
        // Tested before the one-character rule, which "auto" would fail. The stored 0 means no
        // forced status, so writes get their own answer again.
        if (words.size() == 2 && words[1] == "auto") {
            faults.forcedStatus = 0;
            return answer("status auto");
        }
        // Limits the status to printable ASCII. A byte above 0x7F is refused whether char is
        // signed (negative, so below 0x20) or unsigned (above 0x7E).
        if (words.size() != 2 || words[1].size() != 1 || words[1][0] < 0x20 || words[1][0] > 0x7E) {
            return failure("usage: status <one character>|auto");
        }
        faults.forcedStatus = words[1][0];
        return answer("status " + words[1] + " for every write");
    }
    if (verb == "badbcc") {
        const std::optional<bool> on = onOff(words);
        if (!on) return failure("usage: badbcc on|off");
        faults.badBlockCheck = *on;
        return answer(std::string("bad block checks ") + onOffText(*on));
    }
    if (verb == "noise") {
        // The on/off form is tried first; "noise 20" yields nothing here and goes on to the count.
        // A bare "noise" matches neither and gets the usage text.
        if (const std::optional<bool> on = onOff(words)) {
            faults.noise = *on;
            return answer(std::string("noise ") + onOffText(*on));
        }
        const std::optional<int> count =
            words.size() == 2 ? number(words[1], 1, kMaxNoiseBytes) : std::nullopt;
        if (!count) return failure("usage: noise <n> (1 to 4096) | noise on|off");
        ConsoleResult result = answer("noise: " + std::to_string(*count) + " bytes sent");
        result.output = model.noiseBytes(*count);
        return result;
    }
    if (verb == "carno") {
        if (words.size() > 2) return failure("usage: carno [<8 characters>]");
        if (words.size() == 2) {
            if (words[1].size() != 8) return failure("a CAR_NO has 8 characters");
            // Every character is checked before setCarNo(), so a refused value leaves the stored
            // CAR_NO alone.
            for (char c : words[1]) {
                if (c < 0x21 || c > 0x7E) return failure("a CAR_NO has printable characters");
            }
            model.setCarNo(words[1]);
        }
        // Runs for both forms: without an argument the stored CAR_NO goes out, with one the value
        // just set.
        ConsoleResult result = answer("CAR_NO " + model.carNo() + " sent");
        result.output = model.carNoReply();
        return result;
    }
    if (verb == "reboot") {
        model.reboot(nowMs);
        return answer("rebooted");
    }
    if (verb == "trace") {
        const std::optional<bool> on = onOff(words);
        if (!on) return failure("usage: trace on|off");
        model.setTracing(*on);
        return answer(std::string("trace ") + onOffText(*on));
    }
    // The line belongs to the caller: drop, restore and exclusive leave the model alone and return
    // an action with no text.
    if (verb == "drop") return ConsoleResult{"", {}, Action::Drop, true};
    if (verb == "restore") return ConsoleResult{"", {}, Action::Restore, true};
    if (verb == "exclusive") {
        if (words.size() == 1) return ConsoleResult{"", {}, Action::ShowExclusive, true};
        if (words.size() == 2 && words[1] == "off") {
            return ConsoleResult{"", {}, Action::ClearExclusive, true};
        }
        return failure("usage: exclusive [off]");
    }
    if (verb == "quit" || verb == "exit") return ConsoleResult{"bye", {}, Action::Quit, true};
    return failure("unknown command '" + verb + "' (try help)");
}

}  // namespace pondus::board
