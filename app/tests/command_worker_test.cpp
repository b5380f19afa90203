// The command worker's runs against a virtual board, without widgets: the span adjustments
// with their prompts and the wait box, a refused step, a board that never answers, runs
// requested while another is under way, and the read of the configuration block that ends
// the power-on phase.
#include <QtTest>

#include "support/core_rig.h"

using namespace demojol;
using demojol::test::kWait;
using Rig = demojol::test::CoreRig;
using Family = pondus::board::Family;
using Icon = OperatorInterface::Icon;

namespace {

const QString kFirstWeight = QStringLiteral("Please UPLOAD 1st scale WEIGHT and press [OK]");
const QString kSecondWeight = QStringLiteral("Please UPLOAD 2nd scale WEIGHT and press [OK]");
const QString kEmptyPlatter =
    QStringLiteral("Please remove everything from the platter and press [OK].");
const QString kCalibrationWeight =
    QStringLiteral("Please upload calibration weight on the scale and press [OK].");
const QString kAdjusted = QStringLiteral("Congratulations,SPAN ADJUST Successful!!");

// The command letters of the write frames the host sent, in order.
QByteArray writeCommands(const QByteArray &bytes) {
    QByteArray letters;
    for (qsizetype at = bytes.indexOf("\x02W"); at >= 0; at = bytes.indexOf("\x02W", at + 1)) {
        if (at + 2 < bytes.size()) letters += bytes[at + 2];
    }
    return letters;
}

}  // namespace

class CommandWorkerTest : public QObject {
    Q_OBJECT

  private slots:
    void twoWeightSpanAdjustment() {
        Rig rig;
        QVERIFY2(rig.session.ready(), qPrintable(rig.session.error()));
        QVERIFY(rig.startAndRun());
        rig.session.command("span on");
        // The operator puts each weight on before closing its prompt.
        rig.script().beforeOk = [&](const QString &text) {
            if (text == kFirstWeight) rig.session.command("load 10.000");
            if (text == kSecondWeight) rig.session.command("load 20.000");
        };
        const qsizetype before = rig.session.received().size();
        rig.request(WM_APP_CALIBRATE);
        QCOMPARE(rig.core.lastRunLetters(), std::string("IqQ"));
        QVERIFY(rig.waitForWorker());

        QCOMPARE(rig.script().toldTexts(), QStringList({kFirstWeight, kSecondWeight, kAdjusted}));
        QCOMPARE(rig.script().told[0].icon, Icon::Information);
        QCOMPARE(rig.script().told[2].icon, Icon::Information);
        QCOMPARE(rig.script().waitBox, QList<bool>({true, false, true, false}));
        // The run resumes the stream last.
        QTRY_VERIFY_WITH_TIMEOUT(rig.session.received().endsWith('\x11'), kWait);
        QCOMPARE(writeCommands(rig.session.received().mid(before)), QByteArray("IqQ"));
        // The display stays in counts until the operator switches back.
        QCOMPARE(rig.display.tareCaption, QStringLiteral("AD COUNT"));
        QCOMPARE(rig.display.weightCaption, QStringLiteral("INNER COUNT"));
        QCOMPARE(rig.core.innerCountMode(), 1);
        QTRY_VERIFY_WITH_TIMEOUT(rig.display.weight.toInt() > 0, kWait);  // an inner count
        QCOMPARE(rig.core.logLines().back(), QStringLiteral("[3] W Command SUCCESSFUL..."));
    }

    void spanSwitchOffEndsTheAdjustment() {
        Rig rig;
        QVERIFY2(rig.session.ready(), qPrintable(rig.session.error()));
        QVERIFY(rig.startAndRun());
        const qsizetype before = rig.session.received().size();
        rig.request(WM_APP_CALIBRATE);
        QVERIFY(rig.waitForWorker());
        QCOMPARE(rig.script().toldTexts(), QStringList{"Please Open Span Switch"});
        QCOMPARE(rig.script().told[0].icon, Icon::Warning);
        QVERIFY(rig.script().waitBox.isEmpty());
        QTRY_VERIFY_WITH_TIMEOUT(rig.session.received().endsWith('\x11'), kWait);
        QCOMPARE(writeCommands(rig.session.received().mid(before)), QByteArray("I"));
        QCOMPARE(rig.core.lastReplyStatus(), -'5');
        QCOMPARE(rig.core.innerCountMode(), 0);

        // InnerCount refused the same way: the captions stay over the weights they name.
        rig.request(WM_APP_INNERCOUNT);
        QCOMPARE(rig.display.tareCaption, QStringLiteral("TARE(kg)"));
        QVERIFY(rig.waitForWorker());
        QCOMPARE(rig.script().toldTexts().last(), QStringLiteral("Please Open Span Switch"));
        QCOMPARE(rig.display.tareCaption, QStringLiteral("TARE(kg)"));
        QCOMPARE(rig.display.weightCaption, QStringLiteral("WEIGHT(kg)"));
        QCOMPARE(rig.core.innerCountMode(), 0);
    }

    void zeroAndSpanAdjustmentForTelvo() {
        Rig rig(Family::Telvo);
        QVERIFY2(rig.session.ready(), qPrintable(rig.session.error()));
        QVERIFY(rig.startAndRun());
        // Telvo boards are not asked for their block after the power-on zero.
        QCOMPARE(rig.core.lastRunLetters(), std::string());
        QVERIFY(!rig.session.received().contains("\x02RC\x03"));
        rig.session.command("span on");
        rig.script().beforeOk = [&](const QString &text) {
            if (text == kCalibrationWeight) rig.session.command("load 10.000");
        };
        const qsizetype before = rig.session.received().size();
        rig.request(WM_APP_CALIBRATE);
        QCOMPARE(rig.core.lastRunLetters(), std::string("XP"));
        QVERIFY(rig.waitForWorker());
        QCOMPARE(rig.script().toldTexts(),
                 QStringList({kEmptyPlatter, kCalibrationWeight, kAdjusted}));
        QCOMPARE(rig.script().told[0].icon, Icon::None);
        QCOMPARE(rig.script().waitBox, QList<bool>({true, false, true, false}));
        QTRY_VERIFY_WITH_TIMEOUT(rig.session.received().endsWith('\x11'), kWait);
        QCOMPARE(writeCommands(rig.session.received().mid(before)), QByteArray("XP"));
    }

    void refusedZeroAdjustmentHidesTheWaitBox() {
        Rig rig(Family::Telvo);
        QVERIFY2(rig.session.ready(), qPrintable(rig.session.error()));
        QVERIFY(rig.startAndRun());
        // A Telvo board reports its zero adjustment in counts: the display changes first.
        rig.request(WM_APP_ZEROADJUST);
        QCOMPARE(rig.core.innerCountMode(), 1);
        QCOMPARE(rig.display.tareCaption, QStringLiteral("AD COUNT"));
        QVERIFY(rig.waitForWorker());
        QCOMPARE(rig.script().toldTexts(),
                 QStringList({kEmptyPlatter, "Zero point adjust error...return"}));
        QCOMPARE(rig.script().told[1].icon, Icon::Error);
        QCOMPARE(rig.script().waitBox, QList<bool>({true, false}));
    }

    void countModeWithoutABoardCommandForTelvo() {
        Rig rig(Family::Telvo);
        rig.request(WM_APP_INNERCOUNT);
        QCOMPARE(rig.core.innerCountMode(), 1);
        QCOMPARE(rig.display.weightCaption, QStringLiteral("INNER COUNT"));
        rig.request(WM_APP_WEIGHTMODE);
        QCOMPARE(rig.core.innerCountMode(), 0);
        // A Telvo block names no unit the program reads: the captions name none.
        QCOMPARE(rig.display.tareCaption, QStringLiteral("TARE"));
        QCOMPARE(rig.display.weightCaption, QStringLiteral("WEIGHT"));
        QVERIFY(rig.core.workerIdle());
        QCOMPARE(rig.core.lastRunLetters(), std::string());
    }

    void boardThatNeverAnswers() {
        Rig rig;
        QVERIFY2(rig.session.ready(), qPrintable(rig.session.error()));
        QVERIFY(rig.startAndRun());
        rig.session.command("silent on");
        const qsizetype before = rig.session.received().size();
        QElapsedTimer clock;
        clock.start();
        rig.request(WM_APP_READSPEC);
        QVERIFY(rig.waitForWorker(30000));
        // 101 looks at the answer, 100 ms apart, after the read's own second.
        QVERIFY2(clock.elapsed() >= 10000, qPrintable(QString::number(clock.elapsed())));
        QVERIFY(rig.script().told.isEmpty());
        const auto afterRead = [&] {
            const QByteArray sent = rig.session.received().mid(before);
            const qsizetype read = sent.indexOf("\x02RC\x03");
            return read < 0 ? QByteArray() : sent.mid(read + 5);  // after its check byte
        };
        // The read resumes the stream after its pause, the run once more at its end.
        QTRY_COMPARE_WITH_TIMEOUT(afterRead(), QByteArray("\x11\x11"), kWait);
        QCOMPARE(rig.core.lastReplyStatus(), 0);
    }

    void requestsDuringARunWaitForIt() {
        Rig rig;
        QVERIFY2(rig.session.ready(), qPrintable(rig.session.error()));
        QVERIFY(rig.startAndRun());
        rig.session.command("span on");
        rig.session.command("delay 300");  // each answer comes while the next is requested
        const qsizetype before = rig.session.received().size();
        rig.request(WM_APP_INNERCOUNT);
        rig.request(WM_APP_WEIGHTMODE);
        rig.request(WM_APP_READSPEC);
        QVERIFY(!rig.core.workerIdle());
        QVERIFY(rig.waitForWorker());
        QTRY_VERIFY_WITH_TIMEOUT(rig.session.received().endsWith('\x11'), kWait);
        const QByteArray sent = rig.session.received().mid(before);
        // Each run sends its command only after the one before has ended with XON.
        const qsizetype inner = sent.indexOf("\x02WI\x03");
        const qsizetype weight = sent.indexOf("\x02WN\x03");
        const qsizetype read = sent.indexOf("\x02RC\x03");
        QVERIFY(inner >= 0 && weight > inner && read > weight);
        QVERIFY(sent.mid(inner, weight - inner).contains('\x11'));
        QVERIFY(sent.mid(weight, read - weight).contains('\x11'));
        // Every run took its own answer; back in weights, the captions name the block's unit.
        QCOMPARE(rig.display.tareCaption, QStringLiteral("TARE(kg)"));
        QCOMPARE(rig.display.weightCaption, QStringLiteral("WEIGHT(kg)"));
        QCOMPARE(rig.core.innerCountMode(), 0);
        QCOMPARE(rig.core.lastReplyStatus(), 1);
        QVERIFY(rig.script().told.isEmpty());
        const auto &log = rig.core.logLines();
        QCOMPARE(log[log.size() - 2], QStringLiteral("[1] W Command SUCCESSFUL..."));
        QCOMPARE(log.back(), QStringLiteral("[2] W Command SUCCESSFUL..."));
    }

    void factoryDefaultAsksFirst() {
        Rig rig;
        QVERIFY2(rig.session.ready(), qPrintable(rig.session.error()));
        QVERIFY(rig.startAndRun());
        rig.script().answers = {OperatorInterface::Answer::No, OperatorInterface::Answer::Yes};
        rig.request(WM_APP_DEFAULTSPEC);
        QVERIFY(rig.core.workerIdle());
        rig.request(WM_APP_DEFAULTSPEC);
        QCOMPARE(rig.script().asked, QStringList({"You sure to restore default SPEC setting?",
                                                  "You sure to restore default SPEC setting?"}));
        QVERIFY(rig.waitForWorker());
        QCOMPARE(rig.session.writeFrames('f'), 1);
        QCOMPARE(rig.core.lastReplyStatus(), 1);
    }

    void cleanup() { test::resetDriver(); }
};

QTEST_GUILESS_MAIN(CommandWorkerTest)
#include "command_worker_test.moc"
