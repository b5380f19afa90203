// The widgets' operator for tests: the message boxes are answered by a script, the
// modeless boxes are the dialog's real ones.
#pragma once

#include "support/scripted_operator.h"
#include "ui/qt_operator.h"

namespace demojol::test {

class ScriptedQtOperator : public QtOperator {
  public:
    void tell(const QString &text, Icon icon) override { script.tell(text, icon); }
    Answer ask(const QString &text, Icon) override { return script.ask(text); }
    void setZeroInitBoxVisible(bool visible) override {
        script.zeroInitBox.append(visible);
        QtOperator::setZeroInitBoxVisible(visible);
    }
    void setZeroInitBoxText(const QString &text) override {
        script.zeroInitTexts.append(text);
        QtOperator::setZeroInitBoxText(text);
    }
    void setWaitBoxVisible(bool visible) override {
        script.waitBox.append(visible);
        QtOperator::setWaitBoxVisible(visible);
    }
    QString chooseFileToWrite() override { return script.chooseFile(); }
    QString chooseFileToRead() override { return script.chooseFile(); }

    OperatorScript script;
};

}  // namespace demojol::test
