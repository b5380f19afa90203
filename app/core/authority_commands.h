// The Authority page without its widgets: the family and length checks of the session
// number, checksum number and Orvel verification buttons, the confirmation, and the driver
// calls.
//
// A Telvo or Orvel call waits for the board's session number for several seconds, so every
// driver call runs on a thread of its own while the page's buttons are disabled; one call at
// a time. The board's verdict reaches the operator as a write acknowledgement in the main
// dialog's message area, as for every write command.
#pragma once

#include <QObject>
#include <QString>
#include <functional>
#include <thread>

#include "app_state.h"
#include "operator_interface.h"

namespace demojol {

class AuthorityCommands : public QObject {
  public:
    // Told true when a driver call starts and false when it has ended (user-interface thread).
    using BusyChanged = std::function<void(bool busy)>;

    AuthorityCommands(AppState &state, OperatorInterface &operatorInterface,
                      QObject *parent = nullptr);
    // Waits for a call under way.
    ~AuthorityCommands() override;

    void setBusyChanged(BusyChanged busyChanged) { busyChanged_ = std::move(busyChanged); }
    bool busy() const { return busy_; }

    // "RdSessionNum(s)", "WdSessionNum(*)", "CheckSumVerification(d)", "Orvel Verify".
    void readSessionNumber();
    void writeCheckSum(const QString &checksum);
    void verifyCheckSum(const QString &checksum);
    void orvelVerify();

    // The confirmation before a checksum number is written. The number itself is never
    // shown: only as many '*' as it has characters, so the operator can check the length.
    static QString confirmationText(const QString &checksum);

  private:
    // What a refused call tells the operator, by the driver's result; empty: nothing.
    using Refusal = std::function<QString(int result)>;
    // Runs call on a thread of its own; its result goes to finished on this thread.
    void run(std::function<int()> call, Refusal refusal = {});
    void finished(int result, const Refusal &refusal);

    AppState &state_;
    OperatorInterface &operator_;
    BusyChanged busyChanged_;
    bool busy_ = false;
    std::thread thread_;
};

}  // namespace demojol
