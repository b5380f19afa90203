// The Main page's board commands: flow control, re-zero, tares, scale switches, the A/D
// version and the Orvel commands, each on the user-interface thread.
#pragma once

#include <QString>
#include <cstdint>
#include <functional>

#include "app_state.h"
#include "operator_interface.h"

namespace demojol {

// The tare entry field takes at most this many characters.
inline constexpr int kTareEntryLimit = 13;

// The tare entry as a number, read the way strtol reads base 10: leading white space, an
// optional sign, digits up to the first other character; no digits give 0, and a number
// beyond the 32-bit range gives the largest or smallest 32-bit value.
std::int32_t tareEntryValue(const QString &entry);

// The largest digital tare the family's frame field holds: 6 digits for Telvo, 8 for the
// others.
std::int32_t digitalTareLimit(int adType);

// The guard of the commands that need a running scale: true when it runs, otherwise the
// operator is told "Must start scale first".
bool scaleStarted(const AppState &state, OperatorInterface &operatorInterface);

// The guard of the reads an Orvel board does not answer: false, after telling the operator,
// for such a family.
bool familyAnswersReads(const AppState &state, OperatorInterface &operatorInterface);

class MainPageCommands {
  public:
    // Carries out a driver call, off the user-interface thread and in the order of the
    // calls, and hands its result to done there.
    using Runner = std::function<void(std::function<int()> call, std::function<void(int)> done)>;

    MainPageCommands(AppState &state, OperatorInterface &operatorInterface);
    // Without a runner the calls are made at once, on the caller's thread.
    void setRunner(Runner runner) { runner_ = std::move(runner); }

    void xon();
    void xoff();
    void reZero();
    void oneTouchTare();
    // The value keyed in (tareEntry, as read back from the field) as a digital tare; one that
    // does not fit the family's field is refused, not sent.
    void digitTare(const QString &tareEntry);
    void switchScale(int selector);
    void getAdVersion();
    void orvelStart();
    void orvelSwitch();  // sends 0, 1, 0, 1, ... on successive presses
    void orvelRegMode();
    void orvelStop();
    void orvelPackMode();
    void orvelReadStatus();

    // What a command says while the driver reconnects the lost port.
    static QString lineLostText();

  private:
    bool scaleStarted() { return demojol::scaleStarted(state_, operator_); }
    // False, after telling the operator, while the line to the board is lost: the command
    // would go nowhere, and the driver's code for it says only "Other".
    bool lineUp();
    // The guards have passed: call goes to the board; a failure's result is told with prefix.
    void send(std::function<int()> call, const char *failurePrefix = nullptr);

    AppState &state_;
    OperatorInterface &operator_;
    Runner runner_;
};

}  // namespace demojol
