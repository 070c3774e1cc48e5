// The write-back of the identification words with each layout, and the save
// of the changed listing: the question, the chosen file or update.txt, ParTxt
// and ParameterFile, and every way out.
#include "Calibration.h"
#include "CalibrationRun.h"
#include "IdentificationWriter.h"
#include "ListingBox.h"
#include "ListingFixture.h"
#include "ModuleValues.h"
#include "SavedListing.h"
#include "Settings.h"
#include "SharedNames.h"
#include "TestEnvironment.h"

#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QTest>
#include <QToolButton>
#include <optional>

using namespace calibration;

namespace {

const QString Head = QStringLiteral("&H0400\r\n2,VREF,100\r\n");
const QString Tail = QStringLiteral("2,CAL_GAIN,5\r\n2,LAST,0\r\n");
// 92 characters: the full layout's words.
const QString Old92 = QString(92, QLatin1Char(' '));
const QString New92 = QStringLiteral("PART-00002MODEL 800 SP02PS-5511   SN00054321"
                                     "M3        HW4       OP18      L2B3250202"
                                     "41020.50");

// The update boxes' texts for a field order of characters.
std::array<QString, FieldCount> updateTexts(const QString& c) {
    return {c.mid(0, 10),  c.mid(34, 10), c.mid(54, 10), c.mid(10, 10), c.mid(20, 4), c.mid(24, 10),
            c.mid(44, 10), c.mid(64, 10), c.mid(74, 4),  c.mid(78, 6),  c.mid(84, 1), c.mid(85, 7)};
}

QString keyedOrder(const QString& c) {
    return c.mid(34, 10) + c.first(10) + c.mid(10, 24) + c.mid(44, 20);
}

} // namespace

class TestWriteBackAndSave : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup() { m_env.reset(); }

    void writeBack_data();
    void writeBack();
    void missingTag();
    void layoutOfTheReading();
    void savedText_data();
    void savedText();
    void save_data();
    void save();

private:
    std::optional<TestEnvironment> m_env;
};

void TestWriteBackAndSave::init() {
    m_env.emplace();
    platform::saveSetting("Settings", "ProgramFolder", m_env->programFolder());
}

void TestWriteBackAndSave::writeBack_data() {
    QTest::addColumn<QString>("customer");
    QTest::addColumn<QString>("model");
    QTest::addColumn<QStringList>("tags");
    QTest::addColumn<QString>("before");
    QTest::addColumn<QString>("after");
    const QStringList shared(11, fixture::SharedTag);
    const QString shortNew = New92.first(10) + New92.mid(34, 10) + New92.mid(54, 10);
    QTest::newRow("6472: 15 words")
        << customers::Meridallo << "" << shared.first(3) << fixture::headerWords(Old92.first(30))
        << fixture::headerWords(shortNew);
    QTest::newRow("415 / 627: 32 words")
        << customers::Kalden << models::Model415 << fixture::keyedTags()
        << fixture::headerWords(Old92.first(64), fixture::keyedTags())
        << fixture::headerWords(keyedOrder(New92), fixture::keyedTags());
    QTest::newRow("other models: 46 words")
        << customers::Kalden << "Pump 700" << shared << fixture::headerWords(Old92)
        << fixture::headerWords(New92);
    QTest::newRow("MX40: 32 words, 33 to 46 kept")
        << customers::Kalden << models::Mx40 << shared << fixture::headerWords(Old92)
        << fixture::headerWords(New92.first(64) + Old92.mid(64));
    QTest::newRow("short texts padded with blanks")
        << customers::Meridallo << "" << shared.first(3) << fixture::headerWords(New92.first(30))
        << fixture::headerWords(QString("PART-00002") + "SN00054321" + "HW4       ");
}

void TestWriteBackAndSave::writeBack() {
    QFETCH(QString, customer);
    QFETCH(QString, model);
    QFETCH(QStringList, tags);
    QFETCH(QString, before);
    QFETCH(QString, after);
    mv().CurrentCustomer = customer;
    mv().DeviceModel = model;
    fixture::setSectionLines(mv(), tags);
    platform::ListingBox listing;
    listing.setText(Head + before + Tail);
    std::array<QString, FieldCount> texts = updateTexts(New92);
    if (QTest::currentDataTag() == QLatin1String("short texts padded with blanks"))
        texts[ModifLevel] = "HW4"; // 8224 for the blank pairs
    QVERIFY(writeIdentification(listing, identificationLayout(customer, model), texts));
    QCOMPARE(listing.text(), Head + after + Tail);
    QCOMPARE(mv().ParamNotFound, std::uint8_t(0));
}

// One tag missing: its message, the other words still written.
void TestWriteBackAndSave::missingTag() {
    mv().CurrentCustomer = customers::Kalden;
    mv().DeviceModel = models::Model415;
    QStringList tags = fixture::keyedTags();
    fixture::setSectionLines(mv(), tags);
    QStringList listed = tags;
    listed[12] = ",PMX,";
    platform::ListingBox listing;
    listing.setText(Head + fixture::headerWords(Old92.first(64), listed) + Tail);
    m_env->dialogs.expectMsg("Parameter not found:\r\n    ,PM3,\r\n");
    QVERIFY(!writeIdentification(listing, identificationLayout(customers::Kalden, models::Model415),
                                 updateTexts(New92)));
    QCOMPARE(mv().ParamNotFound, std::uint8_t(1));
    QString expected = fixture::headerWords(keyedOrder(New92), listed);
    const QString oldWord = "2,PMX," + QString::number(0x2020) + "\r\n";
    const int at = int(expected.indexOf("2,PMX,"));
    expected.replace(at, expected.indexOf("\r\n", at) + 2 - at, oldWord);
    QCOMPARE(listing.text(), Head + expected + Tail);
    QVERIFY(m_env->dialogs.scriptDone());
}

// The password box in mode "Customer" takes a code typed there as the
// current customer; the words read with the full layout are still written
// with it, into the listing saved.
void TestWriteBackAndSave::layoutOfTheReading() {
    ModuleValues& v = mv();
    v.CurrentCustomer = customers::Kalden;
    v.DeviceModel = "Pump 700";
    v.PasswordMode = "Customer";
    fixture::setSectionLines(v, QStringList(11, fixture::SharedTag));
    fixture::setCalibration(v, {"CAL_GAIN=7"});
    const std::array<QString, FieldCount> read = updateTexts(New92);
    for (int f = 0; f < FieldCount; ++f)
        v.RevisionData.*fieldInfo(Field(f)).member = read[f];
    v.ParameterFile =
        m_env->writeProgramFile("pump.txt", (Head + fixture::headerWords(Old92) + Tail).toLatin1());
    fixture::PathBox parTxt;
    parTxt.text = v.ParameterFile;

    m_env->dialogs.onModal([](QDialog& d) {
        d.show();
        if (d.objectName() == "Password") {
            QTest::keyClicks(d.findChild<QLineEdit*>("txtPassword"), customers::Meridallo);
            QTest::keyClick(d.findChild<QLineEdit*>("txtPassword"), Qt::Key_Return);
        } else if (d.objectName() == "Revision") {
            QTest::mouseClick(d.findChild<QAbstractButton*>("cmdModify"), Qt::LeftButton);
            QTest::mouseClick(d.findChild<QAbstractButton*>("CmdClose"), Qt::LeftButton);
        } else {
            QTest::mouseClick(d.findChild<QAbstractButton*>("cmdOK"), Qt::LeftButton);
        }
        return d.result();
    });
    m_env->dialogs.expectMsg("Save the file pump_" + read[SerialNumber] +
                                 ".txt before programming?",
                             platform::MsgResult::No);
    QCOMPARE(showCalibration(parTxt, nullptr), CalibrationOutcome::Saved);
    QVERIFY(m_env->dialogs.scriptDone());
    QCOMPARE(v.CurrentCustomer, customers::Meridallo);

    QFile saved(m_env->programFolder() + "/update.txt");
    QVERIFY(saved.open(QIODevice::ReadOnly));
    QCOMPARE(QString::fromLatin1(saved.readAll()),
             Head + fixture::headerWords(New92) + "2, CAL_GAIN,7\r\n2,LAST,0\r\n");
}

void TestWriteBackAndSave::savedText_data() {
    QTest::addColumn<QString>("text");
    QTest::newRow("one CR LF") << "0\r\n2,A,1\r\n";
    QTest::newRow("no line end") << "0\r\n2,A,1";
    QTest::newRow("empty lines at the end") << "0\r\n2,A,1\r\n\r\n";
}

void TestWriteBackAndSave::savedText() {
    QFETCH(QString, text);
    QCOMPARE(savedListingText(text), QStringLiteral("0\r\n2,A,1\r\n"));
}

void TestWriteBackAndSave::save_data() {
    QTest::addColumn<QString>("answer"); // Yes, No
    QTest::addColumn<QString>("chosen"); // Yes: the file chosen, "" for Cancel
    QTest::addColumn<bool>("existing");
    QTest::addColumn<bool>("folderMissing");
    QTest::addColumn<QString>("serial");   // the serial number the controller sent
    QTest::addColumn<QString>("proposed"); // the file name the question and the dialog offer
    QTest::addColumn<CalibrationOutcome>("outcome");
    const QString a123 = "A123", proposed = "pump_A123.txt";
    QTest::newRow("Yes, a new file")
        << "Yes"
        << "saved.txt" << false << false << a123 << proposed << CalibrationOutcome::Saved;
    QTest::newRow("Yes, overwriting a file")
        << "Yes"
        << "saved.txt" << true << false << a123 << proposed << CalibrationOutcome::Saved;
    QTest::newRow("Yes, Cancel") << "Yes"
                                 << "" << false << false << a123 << proposed
                                 << CalibrationOutcome::Abandoned;
    QTest::newRow("Yes, folder missing")
        << "Yes"
        << "gone/saved.txt" << false << false << a123 << proposed << CalibrationOutcome::Abandoned;
    QTest::newRow("No: update.txt")
        << "No"
        << "" << false << false << a123 << proposed << CalibrationOutcome::Saved;
    QTest::newRow("No, program folder cannot be written")
        << "No"
        << "" << false << true << a123 << proposed << CalibrationOutcome::Abandoned;
    // What a controller sends never names a folder: the operator takes the
    // name offered, in the folder the dialog shows.
    QTest::newRow("Yes, the name offered for a serial number holding a slash")
        << "Yes"
        << "pump_12_0345.txt" << false << false << "12/0345"
        << "pump_12_0345.txt" << CalibrationOutcome::Saved;
}

void TestWriteBackAndSave::save() {
    QFETCH(QString, answer);
    QFETCH(QString, chosen);
    QFETCH(bool, existing);
    QFETCH(bool, folderMissing);
    QFETCH(QString, serial);
    QFETCH(QString, proposed);
    QFETCH(CalibrationOutcome, outcome);

    ModuleValues& v = mv();
    v.CurrentCustomer = customers::Meridallo;
    fixture::setSectionLines(v, QStringList(3, fixture::SharedTag));
    fixture::setCalibration(v, {"CAL_GAIN=40000"});
    v.RevisionData.RevPartNumber = "PART-00002";
    v.RevisionData.RevSerialNumber = serial;
    v.RevisionData.RevModifLevel = "HW4";
    const QString loaded = Head + fixture::headerWords(Old92.first(30)) + Tail;
    v.ParameterFile = m_env->writeProgramFile("pump.txt", loaded.toLatin1());
    fixture::PathBox parTxt;
    parTxt.text = v.ParameterFile;
    const QString chosenPath = chosen.isEmpty() ? QString() : m_env->programFolder() + "/" + chosen;
    if (existing)
        m_env->writeProgramFile(chosen, "old contents");
    if (folderMissing)
        platform::saveSetting("Settings", "ProgramFolder", m_env->programFolder() + "/gone");

    QStringList modals;
    m_env->dialogs.onModal([&](QDialog& d) {
        modals << d.objectName();
        if (d.objectName() == "Revision")
            return int(QDialog::Rejected); // Exit
        d.show();
        QTest::mouseClick(d.findChild<QToolButton*>("cmdOK"), Qt::LeftButton);
        return d.result();
    });
    m_env->dialogs.expectMsg("Save the file " + proposed + " before programming?",
                             answer == "Yes" ? platform::MsgResult::Yes : platform::MsgResult::No);
    if (answer == "Yes")
        m_env->dialogs.expectSaveFile(chosenPath);
    const bool failsToWrite = chosen.startsWith("gone/") || folderMissing;
    if (failsToWrite)
        m_env->dialogs.acceptAllMessages();

    QCOMPARE(showCalibration(parTxt, nullptr), outcome);
    QCOMPARE(modals, (QStringList{"Calibration", "Revision"}));
    QVERIFY(m_env->dialogs.scriptDone());
    if (answer == "Yes")
        QCOMPARE(m_env->dialogs.saveAsked().last().start, proposed);

    const QString expected =
        Head +
        fixture::headerWords(QString("PART-00002") + serial.leftJustified(10) + "HW4       ") +
        "2,CAL_GAIN,-25536\r\n2,LAST,0\r\n";
    const QString written = answer == "Yes" ? chosenPath : m_env->programFolder() + "/update.txt";
    if (outcome == CalibrationOutcome::Saved) {
        QFile file(written);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.readAll(), expected.toLatin1());
        QCOMPARE(parTxt.saved, written);
        QCOMPARE(v.ParameterFile, answer == "No" ? written : m_env->programFolder() + "/pump.txt");
        QCOMPARE(v.CalibAborted, std::uint8_t(0));
        QCOMPARE(QDir(m_env->programFolder()).entryList(QDir::Dirs | QDir::NoDotAndDotDot),
                 QStringList());
        return;
    }
    QCOMPARE(v.CalibAborted, std::uint8_t(1));
    QCOMPARE(parTxt.saved, QString());
    QCOMPARE(v.ParameterFile, m_env->programFolder() + "/pump.txt");
    QVERIFY(!QFile::exists(m_env->programFolder() + "/update.txt"));
    if (failsToWrite)
        QVERIFY(m_env->dialogs.shownTexts().last().startsWith(
            "The parameters file could not be saved: "));
}

QTEST_MAIN(TestWriteBackAndSave)
#include "tst_writebackandsave.moc"
