// Operators for tests: they record what the program tells and asks, and answer questions
// from a script, so no real message box ever opens.
#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <functional>

#include "core/display_interface.h"
#include "core/operator_interface.h"

namespace demojol::test {

struct Told {
    QString text;
    OperatorInterface::Icon icon;
};

// What a scripted operator has seen, and how it answers.
struct OperatorScript {
    QList<Told> told;
    QList<QString> asked;
    QList<OperatorInterface::Answer> answers;  // taken in order; Yes when none is left
    QList<bool> zeroInitBox;                   // every show (true) and hide (false)
    QStringList zeroInitTexts;                 // every text the box was given
    QList<bool> waitBox;
    QList<QString> files;  // the files chosen, in order; cancelled when none is left
    // What the operator does before closing a box, e.g. put a weight on the platter.
    std::function<void(const QString &text)> beforeOk;

    void tell(const QString &text, OperatorInterface::Icon icon) {
        told.append({text, icon});
        if (beforeOk) beforeOk(text);
    }
    QString chooseFile() { return files.isEmpty() ? QString() : files.takeFirst(); }
    QStringList toldTexts() const {
        QStringList texts;
        for (const Told &one : told) texts.append(one.text);
        return texts;
    }
    OperatorInterface::Answer ask(const QString &text) {
        asked.append(text);
        return answers.isEmpty() ? OperatorInterface::Answer::Yes : answers.takeFirst();
    }
    bool zeroInitBoxShown() const { return !zeroInitBox.isEmpty() && zeroInitBox.last(); }
};

// For the core alone: the boxes are only recorded.
class ScriptedOperator : public OperatorInterface {
  public:
    void tell(const QString &text, Icon icon) override { script.tell(text, icon); }
    Answer ask(const QString &text, Icon) override { return script.ask(text); }
    void setWaitBoxVisible(bool visible) override { script.waitBox.append(visible); }
    void setZeroInitBoxVisible(bool visible) override { script.zeroInitBox.append(visible); }
    void setZeroInitBoxText(const QString &text) override { script.zeroInitTexts.append(text); }
    QString chooseFileToWrite() override { return script.chooseFile(); }
    QString chooseFileToRead() override { return script.chooseFile(); }

    OperatorScript script;
};

// A display that keeps its texts, with the main dialog's texts at start.
class RecordingDisplay : public DisplayInterface {
  public:
    void showWeightAndTare(const QString &weightText, const QString &tareText) override {
        weight = weightText;
        tare = tareText;
        ++refreshes;
    }
    QString caption(Caption which) const override {
        return which == Caption::Tare ? tareCaption : weightCaption;
    }
    void setCaption(Caption which, const QString &text) override {
        (which == Caption::Tare ? tareCaption : weightCaption) = text;
        ++captionWrites;
    }
    void setFlag(Flag flag, const QString &text) override { flags[int(flag)] = text; }
    QString statusLine() const override { return status; }
    void setStatusLine(const QString &text) override { status = text; }
    void setMessageArea(const QString &text) override { messageArea = text; }
    void showAdVersion(const QString &text) override { adVersion = text; }
    void showSpecItem(const QString &label, const QString &bits, bool focus) override {
        specLabel = label;
        specBits = bits;
        specFocus = focus;
    }
    void showSpecText(const QString &text) override { specText = text; }
    void showSpanFields(const SpanData &fields) override { spanFields = fields; }

    QString weight;
    QString tare;
    QString tareCaption = QStringLiteral("TARE g");
    QString weightCaption = QStringLiteral("WEIGHT  g");
    QString flags[7];
    QString status;
    QString messageArea;
    QString adVersion;
    QString specLabel;
    QString specBits;
    bool specFocus = false;
    QString specText;
    SpanData spanFields{};
    int refreshes = 0;
    int captionWrites = 0;
};

}  // namespace demojol::test
