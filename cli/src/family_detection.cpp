#include "family_detection.h"

#include <chrono>
#include <optional>
#include <thread>
#include <vector>

#include "command_table.h"
#include "exit_codes.h"
#include "output_format.h"
#include "pondus.h"
#include "scale_session.h"

namespace pondus::cli {
namespace {

// A board answers a read request within a few frame times; a probe that waits longer only
// delays the verdict on a board that keeps silent to another family's framing.
constexpr int kProbeTimeoutMs = 2000;

enum class Answer { Fits, Refused, None };

struct Probe {
    Answer answer = Answer::None;
    std::vector<uint8_t> payload;  // the reply: status, then its data
    bool portOpened = true;
};

// One read request in the framing of family, on the port opened for that family. The
// driver's read calls pause a second before they let the stream run again; the probe ends
// that pause by closing its session as soon as the answer is in.
Probe ask(const Invocation &base, int family, int (*request)(), unsigned reply, int timeoutMs,
          const char *commandName) {
    Invocation invocation = base;
    invocation.family = family;
    ScaleSession session(invocation, commandName);
    Probe probe;
    if (!session.open()) {
        probe.portOpened = false;
        return probe;
    }
    if (!session.listen()) return probe;
    const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    std::thread asker(request);
    if (family == AD_TYPE_ORVEL) {
        // The Orvel link passes no read reply on; it counts those whose block check follows
        // the Orvel rule, and posts a weight notification after whatever arrives.
        for (;;) {
            PondusLineStatistics statistics{};
            getLineStatistics(&statistics);
            if (statistics.readReplies > 0) {
                probe.answer = Answer::Fits;
                break;
            }
            if (!session.waiter().next(deadline)) break;
        }
    } else if (const std::optional<Notification> answer =
                   session.waiter().nextOf(reply, deadline)) {
        probe.payload = answer->payload;
        probe.answer = probe.payload.at(0) == '0' ? Answer::Fits : Answer::Refused;
    }
    session.close();
    asker.join();
    return probe;
}

}  // namespace

FamilyDetection detectFamily(const Invocation &invocation, const char *commandName) {
    const int timeoutMs = invocation.timeoutGiven ? invocation.timeoutMs : kProbeTimeoutMs;
    FamilyDetection found;
    bool answered = false;  // the board answered some framing, if with a refusal
    const auto probe = [&](int family, int (*request)(), unsigned reply) {
        Probe result = ask(invocation, family, request, reply, timeoutMs, commandName);
        answered = answered || result.answer != Answer::None;
        if (!result.portOpened) found.exitCode = kExitCannotOpen;
        return result;
    };
    const auto takeVersion = [&found](const Probe &version) {
        found.versionKnown = true;
        for (int i = 0; i < 3; ++i) found.version[i] = version.payload.at(1 + i);
    };

    const Probe zantor = probe(AD_TYPE_ZANTOR, readAdVersion, WM_SCALE_ADVERSION);
    if (found.exitCode != 0) return found;
    if (zantor.answer == Answer::Fits) {
        takeVersion(zantor);
        // Zantor boards answer the SPEC read; Telvo boards have none and answer "2".
        const Probe spec = probe(AD_TYPE_ZANTOR, readScaleConfiguration, WM_SCALE_SPEC);
        if (spec.answer == Answer::Fits) {
            found.families = familyBit(AD_TYPE_ZANTOR);
        } else if (spec.answer == Answer::Refused && spec.payload.at(0) == '2') {
            found.families = familyBit(AD_TYPE_TELVO);
        } else {
            found.families = familyBit(AD_TYPE_ZANTOR) | familyBit(AD_TYPE_TELVO);
        }
        return found;
    }
    const Probe sivra = probe(AD_TYPE_SIVRA, readAdVersion, WM_SCALE_ADVERSION);
    if (found.exitCode != 0) return found;
    if (sivra.answer == Answer::Fits) {
        takeVersion(sivra);
        found.families = familyBit(AD_TYPE_SIVRA) | familyBit(AD_TYPE_QUAVIN);
        return found;
    }
    const Probe orvel = probe(AD_TYPE_ORVEL, readAdVersion, 0);
    if (found.exitCode != 0) return found;
    if (orvel.answer == Answer::Fits) {
        found.families = familyBit(AD_TYPE_ORVEL);
        return found;
    }
    const std::string within = std::to_string(timeoutMs) + " ms";
    if (answered) {
        found.exitCode = kExitFailed;
        found.problem =
            "the board answers, but refuses the read requests of every family "
            "(status \"1\": their block check is not the one it expects)";
    } else {
        found.exitCode = kExitNoAnswer;
        found.problem = "no answer from the board within " + within +
                        " to the read requests of any family: is it connected to the port of "
                        "./pondus.ini and powered, and do BaudRate and Parity match it?";
    }
    return found;
}

std::string detectionText(const FamilyDetection &detection) {
    std::string text;
    switch (detection.families) {
        case familyBit(AD_TYPE_ZANTOR) | familyBit(AD_TYPE_TELVO):
            text = "Zantor or Telvo board (it did not answer the SPEC read that tells them apart)";
            break;
        case familyBit(AD_TYPE_SIVRA) | familyBit(AD_TYPE_QUAVIN):
            text = "Sivra or Quavin board (the two answer every read request alike)";
            break;
        default:
            for (int family = AD_TYPE_ZANTOR; family <= AD_TYPE_QUAVIN; ++family) {
                if (detection.families == familyBit(family)) {
                    text = std::string(familyName(family)) + " board";
                }
            }
            break;
    }
    if (detection.versionKnown) return text + ", A/D version " + versionBytes(detection.version);
    return text + " (the driver's Orvel link passes its version reply on to no one)";
}

nlohmann::json detectionJson(const FamilyDetection &detection) {
    nlohmann::json json = commandJson("detect");
    nlohmann::json families = nlohmann::json::array();
    for (int family = AD_TYPE_ZANTOR; family <= AD_TYPE_QUAVIN; ++family) {
        if (detection.families & familyBit(family)) families.push_back(familyName(family));
    }
    json["families"] = families;
    json["adVersion"] =
        detection.versionKnown ? nlohmann::json(versionBytes(detection.version)) : nullptr;
    return json;
}

}  // namespace pondus::cli
