// The SPEC and Calibration pages' logic without widgets: the block read, edited, saved and
// filed; the span data set and read, with their checks, against a virtual board.
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#include "core/spec_block.h"
#include "support/core_rig.h"

using namespace demojol;
using demojol::test::kWait;
using Rig = demojol::test::CoreRig;
using Family = pondus::board::Family;
using Icon = OperatorInterface::Icon;
using Answer = OperatorInterface::Answer;
using Field = CalibrationPageCore::Field;

using SpanTexts = std::array<QString, 5>;
// Lets the alias travel through addColumn and QFETCH as a QVariant. The macro takes one argument,
// so the array type needs its alias: the comma in std::array<QString, 5> would split it in two.
Q_DECLARE_METATYPE(SpanTexts)
Q_DECLARE_METATYPE(pondus::board::Family)

namespace {

// The virtual board's factory block.
const QByteArray kFactoryBlock = QByteArray("01030A") + QByteArray(34, '0');

// Copies with an explicit length, so a block of zero bytes comes back as 40 bytes and not as an
// empty string.
QByteArray block(const ScaleSpec &spec) {
    return QByteArray(spec.bytes, sizeof spec.bytes);
}

// The block starts out zeroed, so input shorter than 40 bytes leaves zero bytes at the end, and
// the cap at 40 keeps longer input from running past the array.
ScaleSpec specOf(const QByteArray &bytes) {
    ScaleSpec spec{};
    std::memcpy(spec.bytes, bytes.constData(), size_t(qMin<qsizetype>(bytes.size(), 40)));
    return spec;
}

// Counts complete read frames in everything the board has received so far. The read made at Start
// is in that total, so the tests that look for a new read compare it with a count taken earlier.
int readRequests(const QByteArray &sent) {
    return int(sent.count("\x02RC\x03"));
}

// The texts of the five Calibration fields in the order SetSpan reads them: e1, e2, full
// weight, second weight, calibration weight.
SpanTexts spanTexts(const char *e1, const char *e2, const char *full, const char *second,
                    const char *calibrate) {
    return {e1, e2, full, second, calibrate};
}

}  // namespace

// Qt Test runs each private slot as a test of its own, feeds it rows from the slot of the same
// name ending in _data, and calls cleanup after each run. Each test builds its own Rig, so
// scripted answers, display and state start afresh.
class SpecCalibrationTest : public QObject {
    Q_OBJECT

  private slots:
    void specReadShowsTheDump() {
        Rig rig;
        QVERIFY2(rig.session.ready(), qPrintable(rig.session.error()));
        QVERIFY(rig.startAndRun());
        // Read once after the power-on zero.
        QCOMPARE(block(rig.state.specFromBoard), kFactoryBlock);
        QCOMPARE(block(rig.state.specEdited), kFactoryBlock);
        // The dump shows the 40 bytes in four rows of ten, each byte as the code of its character:
        // '0' is 0x30, '1' is 0x31, 'A' is 0x41. The factory block has its non-zero digits in the
        // first row, so the other three rows are alike.
        const QString zeros = QStringLiteral("[0x30]-").repeated(10);
        const QString dump =
            "SPEC VALUE SUCCESSFULL (HEX):\n\n"
            "[0x30]-[0x31]-[0x30]-[0x33]-[0x30]-[0x41]-[0x30]-[0x30]-[0x30]-"
            "[0x30]-\n" +
            zeros + "\n" + zeros + "\n" + zeros;
        QCOMPARE(rig.display.specText, dump);
        QCOMPARE(rig.display.specLabel, QStringLiteral("SPEC00-1"));
        // In this mode the bits field holds one hex digit in four bits. The character at position
        // 0 is '0', hence 0000.
        QCOMPARE(rig.display.specBits, QStringLiteral("0000"));

        // Choosing a family asks for a read first; the block the board sends answers it.
        QCOMPARE(rig.state.specBlockFamily.load(), AD_TYPE_ZANTOR);
        // The type chosen is the one the block already came from, and the choice still makes next
        // ask for a new read.
        rig.core.chooseAdType(AD_TYPE_ZANTOR);
        rig.core.specPage().next(QStringLiteral("0000"));
        QCOMPARE(rig.script().toldTexts(), QStringList{"Please do ReadSPEC first!"});
        rig.state.specCursor = 5;
        // Position and text are spoiled on purpose. With the old dump left in place the wait below
        // would pass at once, without any new reply.
        rig.display.specText.clear();
        rig.core.specPage().readSpec();
        QTRY_COMPARE_WITH_TIMEOUT(rig.display.specText, dump, kWait);
        QCOMPARE(rig.state.specCursor, 0);
        QVERIFY(rig.waitForWorker());
        QCOMPARE(rig.state.specBlockFamily.load(), AD_TYPE_ZANTOR);
    }

    // A family chosen before Start: the block read after the power-on zero is that board's,
    // and PREV, NEXT and Save work on it without another read.
    void blockReadAtStartAfterAChoiceIsARead() {
        Rig rig(Family::Sivra);
        QVERIFY2(rig.session.ready(), qPrintable(rig.session.error()));
        QVERIFY(rig.startAndRun());
        QCOMPARE(rig.state.specBlockFamily.load(), AD_TYPE_SIVRA);
        SpecPageCore &page = rig.core.specPage();
        // Each step hands back the bits on display, so the digit stored is the one already there.
        // Next, previous, next walks positions 0, 1, 0, 1 and leaves the block unchanged.
        page.next(rig.display.specBits);
        page.previous(rig.display.specBits);
        page.next(rig.display.specBits);
        QCOMPARE(rig.display.specLabel, QStringLiteral("SPEC00-2"));
        // Binary 0010 is the digit '2'. It replaces the '1' at position 1, so 01030A goes out as
        // 02030A.
        page.save(QStringLiteral("0010"));
        rig.deliver();
        QCOMPARE(rig.script().asked, QStringList{"Save SPEC?"});
        QVERIFY(rig.script().told.isEmpty());
        QVERIFY(rig.waitForWorker());
        QCOMPARE(rig.session.lastWritePayload('C'), "02030A" + QByteArray(34, '0'));
    }

    void telvoBlockIsNotReadBack() {
        Rig rig(Family::Telvo);
        QVERIFY2(rig.session.ready(), qPrintable(rig.session.error()));
        QVERIFY(rig.startAndRun());
        // Telvo boards refuse a read of their block: the page says so and the blocks stay.
        rig.core.specPage().readSpec();
        QTRY_COMPARE_WITH_TIMEOUT(rig.display.specText, QStringLiteral("Read SPEC Fail! Code=[50]"),
                                  kWait);
        // The status is the refusal character negated: '2' has the code 50, so the value is -50
        // and the page shows Code=[50].
        QCOMPARE(rig.core.lastReplyStatus(), -'2');
        QCOMPARE(rig.display.specLabel, QStringLiteral("BYTE 0"));
        // This family is edited a byte at a time: eight bits stand for two characters of the
        // block, where the other mode has four bits for one.
        QCOMPARE(rig.display.specBits, QStringLiteral("00000000"));
        // These are 40 zero bytes, not 40 '0' characters. The zero bytes mean no block has
        // arrived, while a block of '0' characters is a real one, as the file used further down
        // shows.
        QCOMPARE(block(rig.state.specFromBoard), QByteArray(40, '\0'));
        QVERIFY(rig.waitForWorker());

        // What the refused read left is no block of this board: it is never written, edited
        // or walked, whatever the bits field holds.
        SpecPageCore &page = rig.core.specPage();
        page.next(QStringLiteral("00010001"));
        page.previous(QStringLiteral("00010001"));
        page.save(QStringLiteral("00110001"));
        rig.deliver();
        // One message each for next, previous and save.
        QCOMPARE(rig.script().toldTexts(), QStringList(3, "Please do ReadSPEC first!"));
        QVERIFY(rig.script().asked.isEmpty());
        QCOMPARE(block(rig.state.specEdited), QByteArray(40, '\0'));
        // The fence has to come before the count: no writes seen proves something only once the
        // traffic so far has reached the board.
        QVERIFY(test::fence(rig.session));
        QCOMPARE(rig.session.writeFrames('C'), 0);
        rig.script().told.clear();

        // A SPEC file for it is a block to write. Nothing changed: nothing is written, and
        // nothing read back either.
        QTemporaryDir folder;
        const QString path = folder.filePath("telvo.spec");
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(QByteArray(40, '0'));
        // Closing flushes the buffered bytes, so the page finds the whole file when it opens it.
        file.close();
        rig.script().files = {path};
        page.readFromFile();
        // Loading a file marks the block as belonging to the chosen family, which lifts the
        // refusal seen above.
        QCOMPARE(rig.state.specBlockFamily.load(), AD_TYPE_TELVO);
        // This family's block cannot be read from the board, so the board's copy is set by hand to
        // equal the edited one. Save then finds no difference.
        rig.state.specFromBoard = rig.state.specEdited;
        rig.script().told.clear();
        rig.core.specPage().save(QStringLiteral("00000000"));
        rig.deliver();
        QCOMPARE(rig.script().toldTexts(), QStringList{"SPEC not change"});
        // Idle straight after the message: no run was started. For a family whose block can be
        // read, the same save starts a new read.
        QVERIFY(rig.core.workerIdle());
        QCOMPARE(rig.core.lastRunLetters(), std::string("C"));  // the page's read
        // Changed: written, and still not read back.
        rig.core.specPage().save(QStringLiteral("00010010"));
        rig.deliver();
        QCOMPARE(rig.script().asked, QStringList{"Save SPEC?"});
        QVERIFY(rig.waitForWorker());
        // 00010010 is 0x12, stored as the characters '1' and '2' at positions 0 and 1. The other
        // 38 characters stay as the file gave them.
        QCOMPARE(rig.session.lastWritePayload('C'), "12" + QByteArray(38, '0'));
        QVERIFY(test::fence(rig.session));
        // The count covers the whole session. The single request is the refused one from the start
        // of the test, so neither Start nor the saves sent another.
        QCOMPARE(rig.session.received().count("\x02RC\x03"), 1);
    }

    void editedBlockIsSavedAndReadBack() {
        Rig rig;
        QVERIFY2(rig.session.ready(), qPrintable(rig.session.error()));
        QVERIFY(rig.startAndRun());
        SpecPageCore &page = rig.core.specPage();
        // Item 0's second digit: "1" (kilograms) becomes "2".
        page.next(rig.display.specBits);
        QCOMPARE(rig.display.specLabel, QStringLiteral("SPEC00-2"));
        QCOMPARE(rig.display.specBits, QStringLiteral("0001"));
        QVERIFY(rig.display.specFocus);
        // Taken before the save, because the read made at Start is already in the total.
        const int readsBefore = readRequests(rig.session.received());
        page.save(QStringLiteral("0010"));
        rig.deliver();
        QCOMPARE(rig.script().asked, QStringList{"Save SPEC?"});
        // The run lasts until the block has been written and read back, so the checks below must
        // wait for its end.
        QVERIFY(rig.waitForWorker());
        QCOMPARE(rig.session.lastWritePayload('C'), "02030A" + QByteArray(34, '0'));
        // Read back from the board two seconds later.
        QCOMPARE(readRequests(rig.session.received()), readsBefore + 1);
        QCOMPARE(block(rig.state.specFromBoard), "02030A" + QByteArray(34, '0'));
        // The unit follows item 0's second digit, now '2'.
        QCOMPARE(rig.core.weightUnit(), 2);
        QVERIFY(rig.script().told.isEmpty());
    }

    void unchangedBlockAndNoToSave() {
        Rig rig;
        QVERIFY2(rig.session.ready(), qPrintable(rig.session.error()));
        QVERIFY(rig.startAndRun());
        SpecPageCore &page = rig.core.specPage();
        // The same digit stored again: nothing to save, but the block is read again.
        int reads = readRequests(rig.session.received());
        // The position is still 0, where the factory block has '0', so 0000 stores the same
        // character.
        page.save(QStringLiteral("0000"));
        rig.deliver();
        QCOMPARE(rig.script().toldTexts(), QStringList{"SPEC not change"});
        QVERIFY(rig.script().asked.isEmpty());
        QVERIFY(rig.waitForWorker());
        // The increment also moves the local count on, and the check after the No answer relies on
        // that new value.
        QCOMPARE(readRequests(rig.session.received()), ++reads);

        // No: neither written nor read.
        rig.script().answers = {Answer::No};
        // 1111 is 'F' in place of '0', so the block now differs and the question is asked.
        page.save(QStringLiteral("1111"));
        rig.deliver();
        QCOMPARE(rig.script().asked, QStringList{"Save SPEC?"});
        QVERIFY(rig.core.workerIdle());
        QVERIFY(test::fence(rig.session));
        QCOMPARE(rig.session.writeFrames('C'), 0);
        // A No skips the read as well as the write, unlike the unchanged block above.
        QCOMPARE(readRequests(rig.session.received()), reads);

        // A field of the wrong length is refused before anything else.
        page.save(QStringLiteral("101"));
        QCOMPARE(rig.script().toldTexts().last(),
                 QStringLiteral("Spec Setting error,please check!"));
        // Still the one question from the save before: the three-character field was turned away
        // without asking.
        QCOMPARE(rig.script().asked.size(), 1);
    }

    void byteModeAtAPositionLeftByDigitMode() {
        Rig rig(Family::Telvo);
        // No board is read here, so the state is set by hand. Marking the block as this family's
        // own gets past the check for a missing read, and position 5 lies in the middle of a
        // two-character item.
        rig.state.specBlockFamily = AD_TYPE_TELVO;
        rig.state.specEdited = specOf(QByteArray(40, '0'));
        rig.state.specCursor = 5;
        SpecPageCore &page = rig.core.specPage();
        page.next(QStringLiteral("11111111"));
        page.previous(QStringLiteral("11111111"));
        QCOMPARE(rig.script().toldTexts(),
                 QStringList({"Please readSPEC first !", "Please ReadSPEC first!"}));
        // A refused step stores nothing: the ones passed in the bits field did not reach the
        // block.
        QCOMPARE(block(rig.state.specEdited), QByteArray(40, '0'));
        // A save there stays inside the item that holds the position, even at the very end.
        rig.script().answers = {Answer::No, Answer::No};
        page.save(QStringLiteral("11110000"));
        // Position 5 belongs to the item at 4 and 5, so F0 lands there and not at 5 and 6. The
        // edit is in the block as soon as save returns, before any delivery.
        QCOMPARE(block(rig.state.specEdited), "0000F0" + QByteArray(34, '0'));
        rig.state.specCursor = 39;
        page.save(QStringLiteral("10100101"));
        // Position 39 rounds down to 38, so A5 fills the last two characters and nothing is
        // written past the end.
        QCOMPARE(block(rig.state.specEdited).right(4), QByteArray("00A5"));
    }

    void specFileWrittenAndReadBack_data() {
        QTest::addColumn<QByteArray>("content");  // of the file read
        QTest::addColumn<QString>("told");
        QTest::addColumn<QByteArray>("blockAfter");
        // The fill of '7' shows which bytes a file has left alone.
        const QByteArray old = QByteArray(40, '7');
        QTest::newRow("40 bytes") << QByteArray("0123456789ABCDEF0123456789ABCDEF01234567")
                                  << "Read from to File OK!"
                                  << QByteArray("0123456789ABCDEF0123456789ABCDEF01234567");
        // A short file replaces only as many characters as it holds: the first ten change and the
        // other 30 keep their '7'.
        QTest::newRow("10 bytes") << QByteArray("ABCDEF0123") << "Read from to File OK!"
                                  << "ABCDEF0123" + QByteArray(30, '7');
        QTest::newRow("empty") << QByteArray() << "Read from file failed!" << old;
    }
    void specFileWrittenAndReadBack() {
        QFETCH(QByteArray, content);
        QFETCH(QString, told);
        QFETCH(QByteArray, blockAfter);
        Rig rig;
        QTemporaryDir folder;
        SpecPageCore &page = rig.core.specPage();
        // Before any read the block is 40 zero bytes, and written as such.
        const QString written = folder.filePath("zeros.spec");
        // The scripted files are the answers to the file dialogs, used in order. With none
        // scripted the dialog counts as cancelled.
        rig.script().files = {written};
        page.writeToFile();
        QFile zeros(written);
        QVERIFY(zeros.open(QIODevice::ReadOnly));
        QCOMPARE(zeros.readAll(), QByteArray(40, '\0'));
        QCOMPARE(rig.script().told.last().text, QStringLiteral("Write SPEC to File OK!"));
        QCOMPARE(rig.script().told.last().icon, Icon::Information);

        rig.state.specEdited = specOf(QByteArray(40, '7'));
        rig.state.specCursor = 9;
        const QString path = folder.filePath("block.spec");
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(content);
        file.close();
        rig.script().files = {path};
        page.readFromFile();
        QCOMPARE(rig.script().told.last().text, told);
        QCOMPARE(block(rig.state.specEdited), blockAfter);
        // A failed read must leave the position at 9 and the block as it was. The test ends here
        // for that row, as there is nothing loaded to write back.
        if (content.isEmpty()) {
            QCOMPARE(rig.script().told.last().icon, Icon::Error);
            QCOMPARE(rig.state.specCursor, 9);
            return;
        }
        QCOMPARE(rig.state.specCursor, 0);
        QCOMPARE(rig.display.specText, specDumpText(rig.state.specEdited));
        QCOMPARE(block(rig.state.specFromBoard), QByteArray(40, '\0'));  // the board's stays
        // Written back, the file holds the same 40 bytes.
        rig.script().files = {path};
        page.writeToFile();
        QVERIFY(file.open(QIODevice::ReadOnly));
        // The file now has all 40 bytes, even in the row where it started with ten.
        QCOMPARE(file.readAll(), blockAfter);
    }

    // A cancelled file dialog says nothing; a file that cannot be opened is "Open failed".
    void cancelledFileDialogsAreNoFailure() {
        Rig rig;
        rig.core.specPage().writeToFile();
        rig.core.specPage().readFromFile();
        QVERIFY(rig.script().told.isEmpty());
        QTemporaryDir folder;
        // A directory cannot be opened for writing and a missing file cannot be opened for
        // reading, so each call fails at the open.
        rig.script().files = {folder.path(), folder.filePath("missing.spec")};
        rig.core.specPage().writeToFile();
        rig.core.specPage().readFromFile();
        QCOMPARE(rig.script().toldTexts(), QStringList({"Open failed", "Open failed"}));
        QCOMPARE(rig.script().told[1].icon, Icon::Error);
        QCOMPARE(rig.display.specText, QString());
    }

    void setSpanSendsTheFamilysLayout_data() {
        QTest::addColumn<Family>("family");
        QTest::addColumn<QByteArray>("payload");
        // The entries are 2, 5, 3000, 0 and 2000. The frame takes them in another order: 00003000
        // full weight, 00002000 calibration weight, 00000000 second weight, 05 for e2, 02 for e1.
        QTest::newRow("Zantor") << Family::Zantor << QByteArray("0000300000002000000000000502");
        QTest::newRow("Sivra") << Family::Sivra << QByteArray("0000300000002000000000000502");
        // Telvo's calibration weight is the field its span reply fills: "2nd Weight".
        QTest::newRow("Telvo") << Family::Telvo << QByteArray("00150000300000050002");
    }
    void setSpanSendsTheFamilysLayout() {
        QFETCH(Family, family);
        QFETCH(QByteArray, payload);
        Rig rig(family);
        QVERIFY2(rig.session.ready(), qPrintable(rig.session.error()));
        QVERIFY(rig.startAndRun());
        rig.session.command("span on");
        // The short layout has different widths and order: 001500 calibration weight, 003000 full
        // weight, 0005 for e2, 0002 for e1. The 1500 comes from the second weight's box, and the
        // 2000 typed as calibration weight is not sent.
        const auto refused = rig.core.calibrationPage().setSpan(
            spanTexts("2", "5", "3000", usesLongLayout(int(family)) ? "0" : "1500", "2000"));
        // An empty result means no field was refused. Otherwise it names the field to correct.
        QVERIFY(!refused);
        rig.deliver();
        QCOMPARE(rig.script().asked, QStringList{"Save SPAN DATA?"});
        QCOMPARE(rig.core.lastRunLetters(), std::string("D"));
        QVERIFY(rig.waitForWorker());
        QCOMPARE(rig.session.lastWritePayload('D'), payload);
        QCOMPARE(rig.core.lastReplyStatus(), 1);
        QVERIFY(rig.core.logLines().back().endsWith("W Command SUCCESSFUL..."));
        QVERIFY(rig.script().told.isEmpty());

        // Read back, the board's span data fill the page as the family shows them.
        rig.core.calibrationPage().readSpan();
        // The reply arrives later, so the test polls until the full weight shows before it looks
        // at the other fields.
        QTRY_COMPARE_WITH_TIMEOUT(rig.display.spanFields.fullWeight, 3000, kWait);
        const SpanData shown = rig.core.calibrationPage().fields();
        QCOMPARE(shown.e1, 2);
        QCOMPARE(shown.e2, 5);
        if (usesLongLayout(int(family))) {
            QCOMPARE(shown.calibrateWeight, 2000);
        } else {
            QCOMPARE(shown.secondWeight, 1500);
            // The value shown as second weight is kept in the program's state as the calibration
            // weight.
            QCOMPARE(rig.state.spanValues.calibrateWeight, 1500);
        }
    }

    void setSpanRefusals_data() {
        QTest::addColumn<Family>("family");
        QTest::addColumn<SpanTexts>("texts");
        QTest::addColumn<QString>("told");  // empty: accepted, asks "Save SPAN DATA?"
        QTest::addColumn<int>("field");     // the field to correct, -1 none
        const auto row = [](const char *name, Family family, SpanTexts texts, const char *told,
                            int field) {
            QTest::newRow(name) << family << texts << QString::fromLatin1(told) << field;
        };
        row("full weight 0", Family::Zantor, spanTexts("5", "10", "0", "20000", "10000"),
            "Please set SPAN DATA correctly.", int(Field::FullWeight));
        row("e2 0", Family::Zantor, spanTexts("5", "0", "30000", "20000", "10000"),
            "Please set SPAN DATA correctly.", int(Field::E2));
        // Zero is accepted for e1, while the row above refuses it for e2.
        row("e1 0", Family::Zantor, spanTexts("0", "10", "30000", "20000", "10000"), "", -1);
        // The upper limit itself is accepted. The next row is one above it and is refused.
        row("largest calibration weight", Family::Zantor,
            spanTexts("5", "10", "30000", "0", "6000000"), "", -1);
        row("calibration weight above range", Family::Zantor,
            spanTexts("5", "10", "30000", "0", "6000001"),
            "Please enter an integer between 0 and 6000000.", int(Field::CalibrateWeight));
        // The second character is a capital letter O, so the text looks like 10 but does not parse
        // as a number.
        row("not a number", Family::Zantor, spanTexts("5", "1O", "30000", "0", "0"),
            "Please enter an integer.", int(Field::E2));
        row("negative", Family::Zantor, spanTexts("-1", "10", "30000", "0", "0"),
            "Please enter an integer between 0 and 10000.", int(Field::E1));
        // e2 has two digits in this family's frame, so 100 is refused for its width and not for
        // being out of range.
        row("e2 of three digits", Family::Zantor, spanTexts("5", "100", "30000", "0", "0"),
            "e2 does not fit the span data of a Zantor board: enter at most 99.", int(Field::E2));
        // Here the frame gives e1 and e2 four digits each. 9999 just fits, and 10000 is one digit
        // too long, so the field to correct is e2.
        row("e1 of four digits on Telvo", Family::Telvo,
            spanTexts("9999", "10000", "30000", "0", "0"),
            "e2 does not fit the span data of a Telvo board: enter at most 9999.", int(Field::E2));
        // Telvo's frame has no field for the calibration weight's box.
        row("calibration weight unused on Telvo", Family::Telvo,
            spanTexts("5", "10", "30000", "10000", "6000000"), "", -1);
    }
    void setSpanRefusals() {
        QFETCH(Family, family);
        QFETCH(SpanTexts, texts);
        QFETCH(QString, told);
        QFETCH(int, field);
        Rig rig(family);
        // Five different values, so a field overwritten or swapped by mistake would show. The
        // order is full weight, calibration weight, second weight, e2, e1.
        rig.state.spanValues = SpanData{1, 2, 3, 4, 5};
        // Rows that pass the checks reach the question, and No keeps them from starting a write.
        rig.script().answers = {Answer::No};
        const std::optional<Field> refused = rig.core.calibrationPage().setSpan(texts);
        // Turns the optional into the table's number, with -1 for no field refused.
        QCOMPARE(refused ? int(*refused) : -1, field);
        if (told.isEmpty()) {
            QVERIFY(rig.script().told.isEmpty());
            QCOMPARE(rig.script().asked, QStringList{"Save SPAN DATA?"});
        } else {
            QCOMPARE(rig.script().toldTexts(), QStringList{told});
            QVERIFY(rig.script().asked.isEmpty());
        }
        // Refused, or No to the question: the span data the program sends stay.
        QCOMPARE(rig.state.spanValues.fullWeight, 1);
        QCOMPARE(rig.state.spanValues.e1, 5);
        // No row may leave a run behind, whether it was refused or answered with No.
        QVERIFY(rig.core.workerIdle());
    }

    void spanReplyByFamily() {
        Rig rig(Family::Telvo);
        // A marker value: the reply below carries 20000 as second weight, which must not replace
        // it for this family.
        rig.state.spanValues.secondWeight = 4;
        rig.request(WM_APP_READSPEC);  // nothing open: the run ends at once
        const SpanData span{30000, 10000, 20000, 10, 5};
        // The reply is handed straight to the core, so no board has to send it.
        rig.core.handleMessage(test::message(WM_SCALE_SPAN, &span));
        const SpanData telvo = rig.core.calibrationPage().fields();
        QCOMPARE(telvo.fullWeight, 30000);
        QCOMPARE(telvo.secondWeight, 10000);  // the calibration weight, under "2nd Weight"
        // This family's page leaves the calibration box at 0, although the state below holds the
        // 10000.
        QCOMPARE(telvo.calibrateWeight, 0);
        QCOMPARE(rig.state.spanValues.calibrateWeight, 10000);
        QCOMPARE(rig.state.spanValues.secondWeight, 4);
        QCOMPARE(rig.display.spanFields.secondWeight, 10000);

        // The same reply again under another family: now both weights show in their own boxes and
        // the marker 4 gives way to 20000.
        rig.core.chooseAdType(AD_TYPE_QUAVIN);
        rig.core.handleMessage(test::message(WM_SCALE_SPAN, &span));
        QCOMPARE(rig.core.calibrationPage().fields().calibrateWeight, 10000);
        QCOMPARE(rig.core.calibrationPage().fields().secondWeight, 20000);
        QCOMPARE(rig.state.spanValues.secondWeight, 20000);
        QCOMPARE(rig.display.spanFields.e1, 5);
        QVERIFY(rig.waitForWorker());
    }

    void guardedCalibrationCommands() {
        Rig rig;
        QVERIFY2(rig.session.ready(), qPrintable(rig.session.error()));
        // The port is opened but the scale is not started, so the refusals below come from the
        // missing start and not from a closed port.
        QCOMPARE(openScale(), 0);
        rig.core.calibrationPage().readSpan();
        rig.core.calibrationPage().zeroOnPowerOn();
        QCOMPARE(rig.script().toldTexts(),
                 QStringList({"Must start scale first", "Must start scale first"}));
        QVERIFY(test::fence(rig.session));
        // Command frames begin with the byte 0x02, so its absence shows that no command of any
        // kind was sent.
        QVERIFY(!rig.session.received().contains('\x02'));
    }

    // Runs after each test and each data row. A failed check returns from its slot at once, so a
    // reset at the end of the test body would be skipped and the next test would inherit the
    // driver's state.
    void cleanup() { test::resetDriver(); }
};

// Builds a main with a core application only: the tests get an event loop for their timed waits
// but need no display. The moc output is included below because the class with Q_OBJECT is defined
// in this source file and not in a header.
QTEST_GUILESS_MAIN(SpecCalibrationTest)
#include "spec_calibration_test.moc"
