// What the core asks of the person at the scale: message boxes, questions, the two modeless
// boxes ("Please wait...." and the power-on zero box), and the files of the SPEC page.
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
    // Its text: why the zero is not found yet.
    virtual void setZeroInitBoxText(const QString &text) = 0;
    // The file to write a configuration block to, or to read one from (which must exist);
    // the empty text when the operator cancelled.
    virtual QString chooseFileToWrite() = 0;
    virtual QString chooseFileToRead() = 0;
};

}  // namespace demojol
