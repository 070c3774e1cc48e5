// The write-back of the identification words with each layout, and the save
// of the changed listing: the question, the chosen file or update.txt, ParTxt
// and ParameterFile, and every way out.
#include "Calibration.h"
#include "CalibrationRun.h"
#include "IdentificationWriter.h"
#include "ListingBox.h"
#include "ListingFixture.h"
#include "ModuleValues.h"
#include "ParameterListing.h"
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

// The listing's opening: an address line and a VREF record, both ending in CR LF; every expected
// text built from Head starts with them unchanged.
const QString Head = QStringLiteral("&H0400\r\n2,VREF,100\r\n");
// The closing two records; CAL_GAIN is the record the calibration readings in prepareJob,
// layoutOfTheReading and lineEnds replace, and LAST is the final line.
const QString Tail = QStringLiteral("2,CAL_GAIN,5\r\n2,LAST,0\r\n");
// 92 characters: the full layout's words.
const QString Old92 = QString(92, QLatin1Char(' '));
// 92 characters in runs of 10, 10, 4, 10, 10, 10, 10, 10, 4, 6, 1 and 7, the same cuts updateTexts
// makes, so most words differ from Old92's blank words.
const QString New92 = QStringLiteral("PART-00002MODEL 800 SP02PS-5511   SN00054321"
                                     "M3        HW4       OP18      L2B3250202"
                                     "41020.50");

// The update boxes' texts for a field order of characters.
std::array<QString, FieldCount> updateTexts(const QString& c) {
    // Field order is not character order: fields 0 to 2 take characters 0–9, 34–43 and 54–63,
    // which together make the short layout's 30 characters (shortNew in writeBack_data); fields 3
    // to 11 take the remaining runs in ascending position.
    return {c.mid(0, 10),  c.mid(34, 10), c.mid(54, 10), c.mid(10, 10), c.mid(20, 4), c.mid(24, 10),
            c.mid(44, 10), c.mid(64, 10), c.mid(74, 4),  c.mid(78, 6),  c.mid(84, 1), c.mid(85, 7)};
}

QString keyedOrder(const QString& c) {
    // The keyed layout's 64 characters: 34–43 first, then 0–9, then 10–33, then 44–63; characters
    // 64 to 91 are not part of it, so it yields 32 words.
    return c.mid(34, 10) + c.first(10) + c.mid(10, 24) + c.mid(44, 20);
}

// The header word of characters 2w and 2w + 1, in decimal.
QString word(const QString& c, int w) {
    // Two characters make one 16-bit word, first character high: two blanks give 32 * 256 + 32 =
    // 8224, and "AB" gives 65 * 256 + 66 = 16706, two of the values OneToFiveDigits uses.
    return QString::number(c[2 * w].unicode() * 256 + c[2 * w + 1].unicode());
}

// A listing of an address line, a record, one header-word record per value
// behind `tag`, and two records; line i ends with ends[i % ends.size()].
QString listingOf(const QString& tag, const QStringList& values, const QStringList& ends) {
    QStringList lines{"&H0400", "2,VREF,100"};
    for (const QString& value : values)
        lines << "2" + tag + value;
    lines << "2,CAL_GAIN,5"
          << "2,LAST,0";
    QString text;
    for (int i = 0; i < lines.size(); ++i)
        text += lines[i] + ends[i % ends.size()];
    return text;
}

// `count` old values taken in turn from `old`.
QStringList oldWords(const QStringList& old, int count) {
    QStringList values;
    // With OneToFiveDigits and count 46, the values repeat every five records, so neighbouring
    // records hold old values of different lengths.
    for (int w = 0; w < count; ++w)
        values << old[w % old.size()];
    return values;
}

// One decimal word per pair of characters, in order; callers pass 92 or 30 characters, giving 46
// or 15 words.
QStringList newWords(const QString& c) {
    QStringList values;
    for (int w = 0; 2 * w < c.size(); ++w)
        values << word(c, w);
    return values;
}

// One old value of each length from one to five digits, so a new value may be longer, shorter or
// as long as the one it replaces.
const QStringList OneToFiveDigits{"0", "65", "800", "8224", "16706"};

} // namespace

// Each slot drives the calibration code through the module values, a fresh TestEnvironment and
// scripted dialogs, and compares listing texts or saved file bytes exactly.
class TestWriteBackAndSave : public QObject {
    Q_OBJECT
private slots:
    // Builds a new environment and points the ProgramFolder setting at its folder, where pump.txt
    // and update.txt are written; QtTest runs it before each test function and each data row.
    void init();
    // Dropping the environment after each run makes the next row start from a new one.
    void cleanup() { m_env.reset(); }

    void writeBack_data();
    void writeBack();
    void writeBackReplacesOnlyItsRecord_data();
    void writeBackReplacesOnlyItsRecord();
    void missingTag();
    void layoutOfTheReading();
    void savedText_data();
    void savedText();
    void save_data();
    void save();
    void lineEnds_data();
    void lineEnds();
    void otherEditionRecords_data();
    void otherEditionRecords();
    void ownSavedListingAgain();

private:
    // A MERIDALLO job whose loaded listing is the file pump.txt holding
    // `listing`, reading CAL_GAIN and the short identification.
    void prepareJob(const QByteArray& listing, fixture::PathBox& parTxt,
                    const QString& serial = "A123");
    // Revision left with Exit, the window's OK pressed, the save question
    // answered.
    void scriptWindows(QStringList& modals, const QString& answer,
                       const QString& proposed = "pump_A123.txt");
    // A KALDEN job (full layout, no identification read) over the listing
    // file `loaded` holding `listing`, whose update is saved as update.txt;
    // its bytes.
    QByteArray importAndSave(const QString& loaded, const QByteArray& listing,
                             const QStringList& calibration);

    // Optional so the environment can be built in init and destroyed in cleanup rather than living
    // as long as the test object.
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
    // Eleven copies of the shared tag, so every section line names the same tag; the short layout
    // rows use only the first three.
    const QStringList shared(11, fixture::SharedTag);
    // The 30 characters the short layout writes, from the same runs updateTexts puts in fields 0
    // to 2.
    const QString shortNew = New92.first(10) + New92.mid(34, 10) + New92.mid(54, 10);
    QTest::newRow("6472: 15 words")
        << customers::Meridallo << "" << shared.first(3) << fixture::headerWords(Old92.first(30))
        << fixture::headerWords(shortNew);
    QTest::newRow("415 / 627: 32 words")
        << customers::Kalden << models::Model415 << fixture::keyedTags()
        << fixture::headerWords(Old92.first(64), fixture::keyedTags())
        << fixture::headerWords(keyedOrder(New92), fixture::keyedTags());
    // "Pump 700" is none of the named models, so Kalden gets the full layout and all 46 words are
    // replaced.
    QTest::newRow("other models: 46 words")
        << customers::Kalden << "Pump 700" << shared << fixture::headerWords(Old92)
        << fixture::headerWords(New92);
    // With MX40 only the 32 words of the first 64 characters are replaced; the listing's words 33
    // to 46 keep their blank values.
    QTest::newRow("MX40: 32 words, 33 to 46 kept")
        << customers::Kalden << models::Mx40 << shared << fixture::headerWords(Old92)
        << fixture::headerWords(New92.first(64) + Old92.mid(64));
    // Starts from new words so that only the shortened ModifLevel text shows: "HW4" is padded to
    // ten characters, giving the pairs "HW", "4 " and three blank pairs of 8224.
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
    // Customer and model pick the layout both here and in identificationLayout; the section lines
    // give the tag each word is searched under.
    mv().CurrentCustomer = customer;
    mv().DeviceModel = model;
    fixture::setSectionLines(mv(), tags);
    platform::ListingBox listing;
    listing.setText(Head + before + Tail);
    std::array<QString, FieldCount> texts = updateTexts(New92);
    // Only this row shortens a field, so padding is shown without changing the other rows' texts.
    if (QTest::currentDataTag() == QLatin1String("short texts padded with blanks"))
        texts[ModifLevel] = "HW4"; // 8224 for the blank pairs
    // writeIdentification returns true when every word's record was found, and the untouched Head
    // and Tail must come back as they were.
    QVERIFY(writeIdentification(listing, identificationLayout(customer, model), texts));
    QCOMPARE(listing.text(), Head + after + Tail);
    // ParamNotFound counts the tags without a record; zero when every tag was found.
    QCOMPARE(mv().ParamNotFound, std::uint8_t(0));
}

// The full layout's 46 words behind tags of 9 and 10 characters, over old
// values of any length, in listings with any line ends: each word's record
// gets the tag and the new value and keeps its line end; every other
// character stays.
void TestWriteBackAndSave::writeBackReplacesOnlyItsRecord_data() {
    QTest::addColumn<QString>("tag");
    QTest::addColumn<QStringList>("old");
    QTest::addColumn<QStringList>("ends");
    const QString tag9 = ",ID_WORD,";
    const QString tag10 = ",ID_WORDS,";
    const QStringList crlf{"\r\n"}, lf{"\n"}, mixed{"\n", "\r\n", "\r\n"};
    QTest::newRow("9-character tag, five digits, CR LF") << tag9 << QStringList{"16706"} << crlf;
    QTest::newRow("9-character tag, four digits, CR LF") << tag9 << QStringList{"8224"} << crlf;
    QTest::newRow("9-character tag, one to five digits, CR LF") << tag9 << OneToFiveDigits << crlf;
    QTest::newRow("9-character tag, one to five digits, LF") << tag9 << OneToFiveDigits << lf;
    QTest::newRow("9-character tag, one to five digits, mixed") << tag9 << OneToFiveDigits << mixed;
    QTest::newRow("10-character tag, five digits, CR LF") << tag10 << QStringList{"16706"} << crlf;
    QTest::newRow("10-character tag, four digits, CR LF") << tag10 << QStringList{"8224"} << crlf;
    QTest::newRow("10-character tag, one to five digits, CR LF")
        << tag10 << OneToFiveDigits << crlf;
    QTest::newRow("10-character tag, five digits, LF") << tag10 << QStringList{"16706"} << lf;
    QTest::newRow("10-character tag, one to five digits, mixed")
        << tag10 << OneToFiveDigits << mixed;
}

void TestWriteBackAndSave::writeBackReplacesOnlyItsRecord() {
    QFETCH(QString, tag);
    QFETCH(QStringList, old);
    QFETCH(QStringList, ends);
    // One copy of the row's tag per section line, so all 46 words are searched under the same tag
    // and go to the records in listing order.
    fixture::setSectionLines(mv(), QStringList(11, tag));
    platform::ListingBox listing;
    // 46 old values behind a 9- or 10-character tag exercise records whose length grows and
    // shrinks around the new value.
    listing.setText(listingOf(tag, oldWords(old, 46), ends));

    QVERIFY(writeIdentification(listing, identificationLayout(customers::Kalden, "Pump 700"),
                                updateTexts(New92)));
    // The expected text comes from the same function with the same ends, so any shifted line end
    // or neighbouring character shows as a mismatch.
    QCOMPARE(listing.text(), listingOf(tag, newWords(New92), ends));
}

// One tag missing: its message, the other words still written.
void TestWriteBackAndSave::missingTag() {
    mv().CurrentCustomer = customers::Kalden;
    mv().DeviceModel = models::Model415;
    QStringList tags = fixture::keyedTags();
    fixture::setSectionLines(mv(), tags);
    QStringList listed = tags;
    // Renaming one record in the listing leaves the code's tag 12 without a record; the message
    // below names it as ",PM3,".
    listed[12] = ",PMX,";
    platform::ListingBox listing;
    listing.setText(Head + fixture::headerWords(Old92.first(64), listed) + Tail);
    // The message puts the missing tag on its own indented line; the dialog script fails if the
    // text differs.
    m_env->dialogs.expectMsg("Parameter not found:\r\n    ,PM3,\r\n");
    // A missing tag makes writeIdentification return false and raise ParamNotFound to 1, but the
    // other 31 records are still written.
    QVERIFY(!writeIdentification(listing, identificationLayout(customers::Kalden, models::Model415),
                                 updateTexts(New92)));
    QCOMPARE(mv().ParamNotFound, std::uint8_t(1));
    QString expected = fixture::headerWords(keyedOrder(New92), listed);
    // The unmatched record keeps its old value, two blanks as a word: 0x2020, that is 8224.
    const QString oldWord = "2,PMX," + QString::number(0x2020) + "\r\n";
    const int at = int(expected.indexOf("2,PMX,"));
    // Replaces from "2,PMX," through its CR LF (end of line + 2 - start characters) with the old
    // record, so expected differs from the all-new text in that record only.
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
    // fieldInfo maps each field to a member pointer of RevisionData, so the read texts land in the
    // fields the update boxes show.
    for (int f = 0; f < FieldCount; ++f)
        v.RevisionData.*fieldInfo(Field(f)).member = read[f];
    // The loaded listing holds 46 blank words, so every word written shows in update.txt.
    v.ParameterFile =
        m_env->writeProgramFile("pump.txt", (Head + fixture::headerWords(Old92) + Tail).toLatin1());
    fixture::PathBox parTxt;
    parTxt.text = v.ParameterFile;

    // Dispatches by object name because every window opens through the same hook: Password gets
    // the Meridallo code typed and Return, Revision gets Modify then Close, anything else OK.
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
    // The question offers the read serial number in the file name; answering No sends the save to
    // update.txt.
    m_env->dialogs.expectMsg("Save the file pump_" + read[SerialNumber] +
                                 ".txt before programming?",
                             platform::MsgResult::No);
    QCOMPARE(showCalibration(parTxt, nullptr), CalibrationOutcome::Saved);
    QVERIFY(m_env->dialogs.scriptDone());
    // The typed code did change the current customer, yet the saved file below holds all 46 words
    // of the full layout, not the 15 of Meridallo's short one.
    QCOMPARE(v.CurrentCustomer, customers::Meridallo);

    QFile saved(m_env->programFolder() + "/update.txt");
    QVERIFY(saved.open(QIODevice::ReadOnly));
    // The calibration record comes back as "2, CAL_GAIN,7", with a blank before the name, while
    // prepareJob's Meridallo runs write it without one.
    QCOMPARE(QString::fromLatin1(saved.readAll()),
             Head + fixture::headerWords(New92) + "2, CAL_GAIN,7\r\n2,LAST,0\r\n");
}

void TestWriteBackAndSave::savedText_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("saved");
    // The saved text for most rows: each line ending in CR LF with nothing after the last.
    const QString crlf = "0\r\n2,A,1\r\n";
    QTest::newRow("one CR LF") << crlf << crlf;
    // In these rows a last line without an end, or with a lone CR, gets CR LF.
    QTest::newRow("no line end") << "0\r\n2,A,1" << crlf;
    // Empty lines after the last record are dropped, whatever their end.
    QTest::newRow("empty lines at the end") << "0\r\n2,A,1\r\n\r\n" << crlf;
    QTest::newRow("a lone CR at the end") << "0\r\n2,A,1\r" << crlf;
    QTest::newRow("one LF") << "0\n2,A,1\n"
                            << "0\n2,A,1\n";
    QTest::newRow("empty LF lines at the end") << "0\n2,A,1\n\n\n"
                                               << "0\n2,A,1\n";
    // The last line keeps its own end even when it differs from the lines before it.
    QTest::newRow("LF last line after CR LF lines") << "0\r\n2,A,1\n"
                                                    << "0\r\n2,A,1\n";
    QTest::newRow("CR LF last line after LF lines") << "0\n2,A,1\r\n\n"
                                                    << "0\n2,A,1\r\n";
}

void TestWriteBackAndSave::savedText() {
    QFETCH(QString, text);
    QFETCH(QString, saved);
    // savedListingText only reshapes the end of the text; in every row the earlier lines come back
    // unchanged.
    QCOMPARE(savedListingText(text), saved);
}

void TestWriteBackAndSave::prepareJob(const QByteArray& listing, fixture::PathBox& parTxt,
                                      const QString& serial) {
    ModuleValues& v = mv();
    // Meridallo with three section lines selects the short layout, 15 words behind the shared tag.
    v.CurrentCustomer = customers::Meridallo;
    fixture::setSectionLines(v, QStringList(3, fixture::SharedTag));
    // 40000 is beyond a signed 16-bit value and is saved as 40000 - 65536 = -25536, as the
    // expected texts in save and lineEnds show.
    fixture::setCalibration(v, {"CAL_GAIN=40000"});
    // Part number, serial and modification level are the three texts the short layout writes; the
    // serial argument lets save put a slash into the file name.
    v.RevisionData.RevPartNumber = "PART-00002";
    v.RevisionData.RevSerialNumber = serial;
    v.RevisionData.RevModifLevel = "HW4";
    v.ParameterFile = m_env->writeProgramFile("pump.txt", listing);
    // The parameters box starts at pump.txt; showCalibration reports the saved path back through
    // parTxt.saved.
    parTxt.text = v.ParameterFile;
}

void TestWriteBackAndSave::scriptWindows(QStringList& modals, const QString& answer,
                                         const QString& proposed) {
    // The list is captured by reference, so the caller must keep it alive until showCalibration
    // returns.
    m_env->dialogs.onModal([&modals](QDialog& d) {
        modals << d.objectName();
        if (d.objectName() == "Revision")
            return int(QDialog::Rejected); // Exit
        d.show();
        // Every other window is shown and closed with its OK tool button, and the code receives
        // the dialog's own result.
        QTest::mouseClick(d.findChild<QToolButton*>("cmdOK"), Qt::LeftButton);
        return d.result();
    });
    // Any answer other than "Yes" is scripted as No.
    m_env->dialogs.expectMsg("Save the file " + proposed + " before programming?",
                             answer == "Yes" ? platform::MsgResult::Yes : platform::MsgResult::No);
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
    // The chosen name points into a subfolder that does not exist, so writing fails after Yes.
    QTest::newRow("Yes, folder missing")
        << "Yes"
        << "gone/saved.txt" << false << false << a123 << proposed << CalibrationOutcome::Abandoned;
    QTest::newRow("No: update.txt")
        << "No"
        << "" << false << false << a123 << proposed << CalibrationOutcome::Saved;
    // ProgramFolder is redirected to a missing subfolder, so update.txt cannot be written after
    // No.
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
    fixture::PathBox parTxt;
    // 15 blank words in pump.txt, which the saved words replace.
    prepareJob((Head + fixture::headerWords(Old92.first(30)) + Tail).toLatin1(), parTxt, serial);
    // An empty chosen name scripts Cancel in the save dialog, with no path.
    const QString chosenPath = chosen.isEmpty() ? QString() : m_env->programFolder() + "/" + chosen;
    if (existing)
        m_env->writeProgramFile(chosen, "old contents");
    if (folderMissing)
        platform::saveSetting("Settings", "ProgramFolder", m_env->programFolder() + "/gone");

    QStringList modals;
    scriptWindows(modals, answer, proposed);
    if (answer == "Yes")
        m_env->dialogs.expectSaveFile(chosenPath);
    // Failing rows show an error message; acceptAllMessages lets it through without a scripted
    // text, and the last shown text is checked at the end.
    const bool failsToWrite = chosen.startsWith("gone/") || folderMissing;
    if (failsToWrite)
        m_env->dialogs.acceptAllMessages();

    QCOMPARE(showCalibration(parTxt, nullptr), outcome);
    // Only Calibration and Revision open as windows; the save question and the save dialog go
    // through the message and file-dialog scripts.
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
        // Only the No answer moves ParameterFile to update.txt; a file chosen after Yes leaves it
        // on pump.txt.
        QCOMPARE(v.ParameterFile, answer == "No" ? written : m_env->programFolder() + "/pump.txt");
        QCOMPARE(v.CalibAborted, std::uint8_t(0));
        // A save creates no folder, such as "gone", in the program folder.
        QCOMPARE(QDir(m_env->programFolder()).entryList(QDir::Dirs | QDir::NoDotAndDotDot),
                 QStringList());
        return;
    }
    // Every Abandoned row sets CalibAborted, reports no saved path, keeps ParameterFile on
    // pump.txt and leaves no update.txt.
    QCOMPARE(v.CalibAborted, std::uint8_t(1));
    QCOMPARE(parTxt.saved, QString());
    QCOMPARE(v.ParameterFile, m_env->programFolder() + "/pump.txt");
    QVERIFY(!QFile::exists(m_env->programFolder() + "/update.txt"));
    if (failsToWrite)
        QVERIFY(m_env->dialogs.shownTexts().last().startsWith(
            "The parameters file could not be saved: "));
}

// The whole update over a listing file with CR LF, LF or mixed line ends:
// the import reads it, each replaced record keeps its own line end, and
// update.txt holds every other byte as loaded.
void TestWriteBackAndSave::lineEnds_data() {
    QTest::addColumn<QStringList>("ends");
    QTest::newRow("CR LF") << QStringList{"\r\n"};
    QTest::newRow("LF") << QStringList{"\n"};
    // Line 17 is CAL_GAIN's record, the last line LAST's.
    QTest::newRow("mixed, the calibration record ending with LF") << QStringList{"\r\n", "\n"};
    QTest::newRow("mixed, the last line ending with LF") << QStringList{"\n", "\r\n"};
    QTest::newRow("mixed, words ending with LF") << QStringList{"\r\n", "\r\n", "\n", "\n"};
}

void TestWriteBackAndSave::lineEnds() {
    QFETCH(QStringList, ends);
    const QString tag = fixture::SharedTag;
    const QString loaded = listingOf(tag, oldWords({"8224"}, 15), ends);
    fixture::PathBox parTxt;
    prepareJob(loaded.toLatin1(), parTxt);
    QStringList modals;
    // Answering No writes update.txt in the program folder, the file compared below.
    scriptWindows(modals, "No");

    QCOMPARE(showCalibration(parTxt, nullptr), CalibrationOutcome::Saved);
    QVERIFY(m_env->dialogs.scriptDone());
    QString expected =
        listingOf(tag, newWords(QString("PART-00002") + "A123      " + "HW4       "), ends);
    expected.replace(",CAL_GAIN,5", ",CAL_GAIN,-25536");
    QFile file(m_env->programFolder() + "/update.txt");
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(file.readAll(), expected.toLatin1());
}

QByteArray TestWriteBackAndSave::importAndSave(const QString& loaded, const QByteArray& listing,
                                               const QStringList& calibration) {
    ModuleValues& v = mv();
    v.CurrentCustomer = customers::Kalden;
    v.DeviceModel = "Pump 700";
    // Kalden with "Pump 700" and eleven section lines select the full layout, as in
    // writeBack_data's 46-word row.
    fixture::setSectionLines(v, QStringList(11, fixture::SharedTag));
    fixture::setCalibration(v, calibration);
    v.ParameterFile = m_env->writeProgramFile(loaded, listing);
    fixture::PathBox parTxt;
    parTxt.text = v.ParameterFile;
    QStringList modals;
    // With no revision data set, the question is expected to offer the loaded file's base name
    // plus "_xxx.txt": "pump.txt" gives "pump_xxx.txt", "update.txt" gives "update_xxx.txt".
    scriptWindows(modals, "No", QFileInfo(loaded).completeBaseName() + "_xxx.txt");
    // Failures return an empty array instead of using QVERIFY, whose bare return does not compile
    // in a function returning QByteArray; the caller's comparison then fails.
    if (showCalibration(parTxt, nullptr) != CalibrationOutcome::Saved ||
        !m_env->dialogs.scriptDone())
        return QByteArray();
    QFile file(m_env->programFolder() + "/update.txt");
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Another edition's import over its records: each value is written as read
// (the listing's loader, which reads the saved file for the EEPROM, takes a
// fraction and rounds it), and a record is found with or without blanks
// around its name, as the loader reads it, and written back as this import
// writes every record.
void TestWriteBackAndSave::otherEditionRecords_data() {
    QTest::addColumn<QString>("records");
    QTest::addColumn<QStringList>("calibration");
    QTest::addColumn<QString>("saved");
    QTest::addColumn<QStringList>("loaded"); // name=value as the loader reads the saved file
    // No CAL_GAIN here: the records are VREF, OFFSET and LAST, and each reading names VREF or
    // OFFSET.
    const QString records = "2,VREF,100\r\n4,OFFSET,0\r\n2,LAST,0\r\n";
    // 12.5 is saved as written; the loader rounds half to even, giving 12.
    QTest::newRow("fraction, half down to even")
        << records << QStringList{"OFFSET=12.5"} << "2,VREF,100\r\n4, OFFSET,12.5\r\n2,LAST,0\r\n"
        << QStringList{"OFFSET=12"};
    // -13.5 rounds half to even, giving -14.
    QTest::newRow("negative fraction, half up to even")
        << records << QStringList{"OFFSET=-13.5"} << "2,VREF,100\r\n4, OFFSET,-13.5\r\n2,LAST,0\r\n"
        << QStringList{"OFFSET=-14"};
    QTest::newRow("fraction, nearest")
        << records << QStringList{"VREF=2499.7"} << "2, VREF,2499.7\r\n4,OFFSET,0\r\n2,LAST,0\r\n"
        << QStringList{"VREF=2500"};
    // A value in &H form is saved unchanged; the loader reads &H10 as 16.
    QTest::newRow("hexadecimal") << records << QStringList{"OFFSET=&H10"}
                                 << "2,VREF,100\r\n4, OFFSET,&H10\r\n2,LAST,0\r\n"
                                 << QStringList{"OFFSET=16"};
    // Records already in the written form "2, NAME," stay in that form, with no second blank
    // added.
    QTest::newRow("records as this import saves them")
        << "2, VREF,100\r\n4, OFFSET,0\r\n2,LAST,0\r\n"
        << QStringList{"VREF=40000", "OFFSET=3"} << "2, VREF,40000\r\n4, OFFSET,3\r\n2,LAST,0\r\n"
        << QStringList{"VREF=40000", "OFFSET=3"};
    // The text before the first comma is kept as "2 ", the name loses its blanks and gets the
    // single leading blank, and the value loses its leading blank.
    QTest::newRow("blanks on both sides of the name")
        << "2 ,  VREF  , 100\r\n4,OFFSET ,0\r\n2,LAST,0\r\n"
        << QStringList{"VREF=40000", "OFFSET=3"} << "2 , VREF,40000\r\n4, OFFSET,3\r\n2,LAST,0\r\n"
        << QStringList{"VREF=40000", "OFFSET=3"};
    // Only the first record of a name is replaced; the second VREF record keeps 200.
    QTest::newRow("first record of the name, with blanks, before one without")
        << "2, VREF,100\r\n2,VREF,200\r\n2,LAST,0\r\n"
        << QStringList{"VREF=7"} << "2, VREF,7\r\n2,VREF,200\r\n2,LAST,0\r\n"
        << QStringList{"VREF=7"};
    QTest::newRow("LF line ends") << "2, VREF,100\n4,OFFSET,0\n2,LAST,0\n"
                                  << QStringList{"VREF=12.5"}
                                  << "2, VREF,12.5\n4,OFFSET,0\n2,LAST,0\n"
                                  << QStringList{"VREF=12"};
}

void TestWriteBackAndSave::otherEditionRecords() {
    QFETCH(QString, records);
    QFETCH(QStringList, calibration);
    QFETCH(QString, saved);
    QFETCH(QStringList, loaded);
    // 46 blank words after the address line; with no identification read they come back unchanged.
    const QString words = "&H0400\r\n" + fixture::headerWords(Old92);
    QCOMPARE(importAndSave("pump.txt", (words + records).toLatin1(), calibration),
             (words + saved).toLatin1());
    // CalibAborted stays 0 after a successful save.
    QCOMPARE(mv().CalibAborted, std::uint8_t(0));

    // Loading update.txt with tessaro's loader checks the saved text as it will be read, not just
    // its bytes.
    tessaro::ParameterListing listing;
    QCOMPARE(listing.load(m_env->programFolder() + "/update.txt"), tessaro::LoadOK);
    for (const QString& pair : loaded) {
        const QStringList nameValue = pair.split('=');
        const tessaro::t_param* record = listing.find(nameValue[0]);
        QVERIFY(record);
        // Compared as integers, so the rounded and hexadecimal reads show up here.
        QCOMPARE(record->Value, nameValue[1].toInt());
    }
}

// A controller that comes back: the listing this import saved for it takes
// a new calibration reading, and is saved again in the same form.
void TestWriteBackAndSave::ownSavedListingAgain() {
    const QString records = "2,VREF,100\r\n4,OFFSET,0\r\n2,LAST,0\r\n";
    const QString words = "&H0400\r\n" + fixture::headerWords(Old92);
    // The first import writes the blank form and keeps 12.5 as typed.
    const QByteArray first =
        importAndSave("pump.txt", (words + records).toLatin1(), {"VREF=40000", "OFFSET=12.5"});
    QCOMPARE(first, (words + "2, VREF,40000\r\n4, OFFSET,12.5\r\n2,LAST,0\r\n").toLatin1());

    // The saved update.txt is loaded back as the listing; its "2, VREF" records are found and
    // written again with one blank, not two.
    const QByteArray second = importAndSave("update.txt", first, {"VREF=41000", "OFFSET=-3"});
    QCOMPARE(second, (words + "2, VREF,41000\r\n4, OFFSET,-3\r\n2,LAST,0\r\n").toLatin1());
}

// Supplies main: creates the Qt application object the widgets need, then runs each private slot
// of the class in turn.
QTEST_MAIN(TestWriteBackAndSave)
#include "tst_writebackandsave.moc"
