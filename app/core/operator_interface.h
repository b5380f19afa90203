// What the core asks of the person at the scale: message boxes, questions, and the two
// modeless boxes ("Please wait...." and the power-on zero box).
//
// The program shows Qt message boxes; the tests answer through the same interface. The
// core calls it on the user-interface thread only: threads hand their calls over first.
#pragma once

#include <QString>

namespace demojol {

class OperatorInterface {
  public:
    enum class Icon { None, Information, Warning, Error };
    enum class Answer { Yes, No };

    virtual ~OperatorInterface() = default;

    // A box with an OK button; returns when the operator has closed it.
    virtual void tell(const QString &text, Icon icon) = 0;
    // A box with Yes and No buttons.
    virtual Answer ask(const QString &text, Icon icon) = 0;
    // The modeless "Please wait...." box.
    virtual void setWaitBoxVisible(bool visible) = 0;
    // The modeless box that asks to empty the platter while the power-on zero is sought.
    virtual void setZeroInitBoxVisible(bool visible) = 0;
};

}  // namespace demojol
