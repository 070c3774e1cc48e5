// "Revision" and "Password": what reaches the calibration window's level box
// by each way out, the password check with its retries, Enter as OK, the
// customer mode, an installation without a password, where the password is
// kept, the fields' texts and typing limit, and the password box's mask.
#include "ModificationPassword.h"
#include "ModuleValues.h"
#include "Password.h"
#include "Revision.h"
#include "Settings.h"
#include "TestEnvironment.h"

#include <QClipboard>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QLineEdit>
#include <QMenu>
#include <QTest>
#include <QToolButton>
#include <memory>
#include <optional>

using namespace calibration;

namespace {
const QString WrongPassword = QStringLiteral("Wrong password!");
// Few rounds keep the test fast; the check reads them from the stored hash.
constexpr int TestIterations = 1000;

// One step of the operator on the field: "<keys>" presses a key sequence,
// "[Undo]" or "[Redo]" picks that entry of the field's context menu, any
// other text is typed.
void edit(QLineEdit& field, const QString& step) {
    if (step.startsWith('<')) {
        QTest::keySequence(&field, QKeySequence(step.sliced(1).chopped(1)));
    } else if (step.startsWith('[')) {
        std::unique_ptr<QMenu> menu(field.createStandardContextMenu());
        const QString entry = step.sliced(1).chopped(1);
        for (QAction* action : menu->actions())
            if (action->text().remove('&').startsWith(entry)) {
                action->trigger();
                return;
            }
        QFAIL(qPrintable("no menu entry " + entry));
    } else {
        QTest::keyClicks(&field, step);
    }
}
} // namespace

class TestRevisionDialogs : public QObject {
    Q_OBJECT
private slots:
    void init() { m_env.emplace(); }
    void cleanup() { m_env.reset(); }
    void revision_data();
    void revision();
    void hashOnlyInSettings();
    void userHashIgnored();
    void onlyRootSetsIt();
    void wholeTextsShown();
    void typingLimit_data();
    void typingLimit();
    void maskedWithStars();

private:
    std::optional<TestEnvironment> m_env;
};

void TestRevisionDialogs::revision_data() {
    QTest::addColumn<QString>("mode");
    QTest::addColumn<bool>("configured");
    QTest::addColumn<QStringList>("typed");  // one entry per OK; "\n" ends it with Enter
    QTest::addColumn<QList<int>>("answers"); // to "Wrong password!"
    QTest::addColumn<QString>("leave");      // cmdOK or CmdClose
    QTest::addColumn<QString>("level");      // txtModifLevUpd afterwards
    QTest::addColumn<QString>("customer");   // CurrentCustomer afterwards
    const int retry = platform::MsgResult::Retry, cancel = platform::MsgResult::Cancel;
    QTest::newRow("Exit") << "ModLevel" << true << QStringList{} << QList<int>{} << "CmdClose"
                          << "design"
                          << "6472";
    QTest::newRow("OK without Modify")
        << "ModLevel" << true << QStringList{} << QList<int>{} << "cmdOK"
        << "HW3"
        << "6472";
    QTest::newRow("right password, new level")
        << "ModLevel" << true << QStringList{"Ab3#z"} << QList<int>{} << "cmdOK"
        << "HW9"
        << "6472";
    QTest::newRow("other case, Retry, then Cancel")
        << "ModLevel" << true << QStringList{"ab3#z", "AB3#Z"} << QList<int>{retry, cancel}
        << "cmdOK"
        << "HW3"
        << "6472";
    QTest::newRow("Enter with an empty box")
        << "ModLevel" << true << QStringList{"\n"} << QList<int>{cancel} << "cmdOK"
        << "HW3"
        << "6472";
    QTest::newRow("Enter with the password")
        << "ModLevel" << true << QStringList{"Ab3#z\n"} << QList<int>{} << "cmdOK"
        << "HW9"
        << "6472";
    QTest::newRow("no password configured")
        << "ModLevel" << false << QStringList{"Ab3#z"} << QList<int>{cancel} << "cmdOK"
        << "HW3"
        << "6472";
    QTest::newRow("Customer mode")
        << "Customer" << true << QStringList{"1349"} << QList<int>{} << "cmdOK"
        << "HW3"
        << "1349";
}

void TestRevisionDialogs::revision() {
    QFETCH(QString, mode);
    QFETCH(bool, configured);
    QFETCH(QStringList, typed);
    QFETCH(QList<int>, answers);
    QFETCH(QString, leave);
    QFETCH(QString, level);
    QFETCH(QString, customer);
    mv().PasswordMode = mode;
    mv().CurrentCustomer = "6472";
    mv().RevisionData.RevModifLevel = "HW3";
    if (configured)
        QVERIFY(setModificationPassword("Ab3#z", TestIterations));
    for (int answer : answers)
        m_env->dialogs.expectMsg(WrongPassword, answer);

    QLineEdit levelUpdate("design");
    Revision revision(levelUpdate);
    revision.load();
    revision.show();
    QLineEdit* field = revision.findChild<QLineEdit*>("txtRevision2");
    QCOMPARE(field->text(), QStringLiteral("HW3"));
    QVERIFY(!field->isEnabled());

    QString caption;
    m_env->dialogs.onModal([&](QDialog& password) -> int {
        caption = password.windowTitle();
        password.show();
        auto* box = password.findChild<QLineEdit*>("txtPassword");
        if (box->echoMode() != QLineEdit::Password)
            qFatal("the password is shown");
        for (const QString& text : typed) {
            box->setText(text.endsWith('\n') ? text.chopped(1) : text);
            if (text.endsWith('\n'))
                QTest::keyClick(box, Qt::Key_Return);
            else
                QTest::mouseClick(password.findChild<QToolButton*>("cmdOK"), Qt::LeftButton);
            if (!password.isVisible())
                break;
        }
        return password.result();
    });
    if (!typed.isEmpty())
        QTest::mouseClick(revision.findChild<QToolButton*>("cmdModify"), Qt::LeftButton);
    QCOMPARE(caption, typed.isEmpty()      ? QString()
                      : mode == "Customer" ? QStringLiteral("Customer Settings")
                                           : QStringLiteral("Password"));
    if (field->isEnabled())
        field->setText("HW9");
    QCOMPARE(field->isEnabled(), level == "HW9");
    QTest::mouseClick(revision.findChild<QToolButton*>(leave), Qt::LeftButton);
    QVERIFY(!revision.isVisible());
    QCOMPARE(levelUpdate.text(), level);
    QCOMPARE(mv().CurrentCustomer, customer);
    QVERIFY(m_env->dialogs.scriptDone());
}

// The system-wide settings hold a salted hash, never the password; two
// settings of the same password differ by their salt.
void TestRevisionDialogs::hashOnlyInSettings() {
    QVERIFY(setModificationPassword("Ab3#z", TestIterations));
    QVERIFY(!platform::hasSetting("Security", "ModificationPassword"));
    QFile settings(platform::systemSettingsFilePath());
    QVERIFY(settings.open(QIODevice::ReadOnly));
    const QByteArray first = settings.readAll();
    QVERIFY(!first.contains("Ab3#z"));
    QVERIFY(first.contains("pbkdf2-sha256$1000$"));
    settings.close();
    QVERIFY(setModificationPassword("Ab3#z", TestIterations));
    QVERIFY(settings.open(QIODevice::ReadOnly));
    QVERIFY(settings.readAll() != first);
    QVERIFY(isModificationPassword("Ab3#z"));
    QVERIFY(!isModificationPassword("Ab3#"));
    QVERIFY(!isModificationPassword(""));
}

// The operator the password stops can write his own settings: a hash there,
// even a right one, unlocks nothing.
void TestRevisionDialogs::userHashIgnored() {
    QVERIFY(setModificationPassword("Ab3#z", TestIterations));
    const QString hash = platform::getSystemSetting("Security", "ModificationPassword");
    QVERIFY(platform::saveSetting("Security", "ModificationPassword", hash));
    QVERIFY(QFile::remove(platform::systemSettingsFilePath()));
    QVERIFY(!isModificationPassword("Ab3#z"));

    // Beside a system-wide password, a user's own one does not count either.
    QVERIFY(setModificationPassword("Ab3#z", TestIterations));
    QVERIFY(platform::saveSetting("Security", "ModificationPassword",
                                  platform::getSystemSetting("Security", "ModificationPassword")));
    QVERIFY(setModificationPassword("Qr7!x", TestIterations));
    QVERIFY(!isModificationPassword("Ab3#z"));
    QVERIFY(isModificationPassword("Qr7!x"));
}

// Where the system-wide settings cannot be written (as for any user but
// root), the password can be neither set nor changed.
void TestRevisionDialogs::onlyRootSetsIt() {
    QVERIFY(canSetModificationPassword());
    QVERIFY(setModificationPassword("Ab3#z", TestIterations));
    const QString kept = platform::systemSettingsFilePath();
    // Not even root can create files there.
    platform::setSystemSettingsFolder("/proc/self/Korvath");
    QVERIFY(!canSetModificationPassword());
    QVERIFY(!setModificationPassword("Qr7!x", TestIterations));
    QVERIFY(!isModificationPassword("Qr7!x"));
    platform::setSystemSettingsFolder(QFileInfo(kept).absolutePath());
    QVERIFY(isModificationPassword("Ab3#z"));
}

// Every field shows its text as read, however long; nothing is cut.
void TestRevisionDialogs::wholeTextsShown() {
    RevisionRecord& r = mv().RevisionData;
    r.RevPartNumber = "PART-000012345";
    r.RevSerialNumber = "SN000123456789";
    r.RevModifLevel = "HW3-REWORKED";
    r.RevCrcProgram = "1A2B3C4D5E6F";
    r.RevCrcBootloader = "BOOT-CRC-0001";
    r.RevCrcParListing = "C0FFEE-12345";
    r.RevCrcParStructure = "6699-EXTENDED";
    r.RevProgramListing = "PRG-1.23.4567";
    r.RevParamListing = "PAR-9.87.6543";
    QLineEdit levelUpdate;
    Revision revision(levelUpdate);
    revision.load();
    const QStringList shown{r.RevPartNumber,      r.RevSerialNumber,   r.RevModifLevel,
                            r.RevCrcProgram,      r.RevCrcBootloader,  r.RevCrcParListing,
                            r.RevCrcParStructure, r.RevProgramListing, r.RevParamListing};
    for (int k = 0; k < shown.size(); ++k)
        QCOMPARE(revision.findChild<QLineEdit*>(QStringLiteral("txtRevision%1").arg(k))->text(),
                 shown[k]);
}

void TestRevisionDialogs::typingLimit_data() {
    QTest::addColumn<QString>("read");      // RevModifLevel
    QTest::addColumn<QStringList>("edits"); // see edit()
    QTest::addColumn<QString>("level");     // the field afterwards
    const QString longer = "HW3-REWORKED";
    const QString twenty = "ABCDEFGHIJKLMNOPQRST";
    QTest::newRow("typing stops at ten") << "HW3" << QStringList{"4567890123"} << "HW34567890";
    QTest::newRow("an emptied field takes ten")
        << "HW3" << QStringList{"<Ctrl+A>", "<Del>", "ABCDEFGHIJKL"} << "ABCDEFGHIJ";
    QTest::newRow("a longer text read takes no more") << longer << QStringList{"X"} << longer;
    QTest::newRow("a longer text read can be shortened, not lengthened again")
        << longer << QStringList{"<Backspace>", "<Backspace>", "XYZ"} << "HW3-REWORK";
    QTest::newRow("a longer text read, shortened below ten")
        << longer << QStringList{"<Backspace>", "<Backspace>", "<Backspace>",
                                 "<Backspace>", "<Backspace>", "XYZ"}
        << "HW3-REWXYZ";
    QTest::newRow("pasting stops at ten")
        << "HW3" << QStringList{"<Ctrl+V>", "<Ctrl+V>"} << "HW3PASTED";
    QTest::newRow("a refused keystroke leaves the cursor where it was")
        << "HW3" << QStringList{"4567890", "<Home>", "X", "<Del>", "Y"} << "YW34567890";
    QTest::newRow("undo and redo of typing within ten")
        << "HW3" << QStringList{"4567", "<Ctrl+Z>", "<Ctrl+Shift+Z>", "890123"} << "HW34567890";
    QTest::newRow("an undo within ten") << "HW3" << QStringList{"<Backspace>", "<Ctrl+Z>"} << "HW3";
    QTest::newRow("an undo does not bring back a longer text read")
        << twenty << QStringList{"<Backspace>", "<Backspace>", "<Ctrl+Z>", "X"} << twenty.left(18);
    // Shortened at both ends: an undo would give back one end only.
    const QStringList bothEnds{"<Backspace>", "<Home>", "<Del>"};
    QTest::newRow("Backspace at the end, Delete at the start, undo: typing still stops")
        << twenty << bothEnds + QStringList{"<Ctrl+Z>", "XYZ"} << twenty.mid(1, 18);
    QTest::newRow("a redo with Ctrl+Y brings back nothing refused")
        << twenty << bothEnds + QStringList{"<Ctrl+Z>", "XY", "<Ctrl+Z>", "<Ctrl+Y>"}
        << twenty.mid(1, 18);
    QTest::newRow("a redo with Ctrl+Shift+Z brings back nothing refused")
        << twenty << bothEnds + QStringList{"<Ctrl+Z>", "XY", "<Ctrl+Z>", "<Ctrl+Shift+Z>"}
        << twenty.mid(1, 18);
    QTest::newRow("the context menu's Undo and Redo")
        << twenty << bothEnds + QStringList{"[Undo]", "XY", "[Undo]", "[Redo]"}
        << twenty.mid(1, 18);
    QTest::newRow("pasting after a refused undo")
        << twenty << bothEnds + QStringList{"<Ctrl+Z>", "<Ctrl+V>"} << twenty.mid(1, 18);
}

// The limit holds what the operator types, pastes, undoes and redoes in the
// unlocked level.
void TestRevisionDialogs::typingLimit() {
    QFETCH(QString, read);
    QFETCH(QStringList, edits);
    QFETCH(QString, level);
    mv().RevisionData.RevModifLevel = read;
    QGuiApplication::clipboard()->setText("PASTED");
    QLineEdit levelUpdate;
    Revision revision(levelUpdate);
    revision.load();
    revision.show();
    QLineEdit* field = revision.findChild<QLineEdit*>("txtRevision2");
    QCOMPARE(field->text(), read);
    field->setEnabled(true); // as the right password leaves it
    field->setFocus();
    for (const QString& step : edits) {
        edit(*field, step);
        if (QTest::currentTestFailed())
            return;
    }
    QCOMPARE(field->text(), level);
}

// What the operator types shows as one "*" per character.
void TestRevisionDialogs::maskedWithStars() {
    QLineEdit level;
    Password password(level);
    password.show();
    auto* box = password.findChild<QLineEdit*>("txtPassword");
    QTest::keyClicks(box, "Ab3#z");
    QCOMPARE(box->text(), QStringLiteral("Ab3#z"));
    QCOMPARE(box->displayText(), QStringLiteral("*****"));
}

QTEST_MAIN(TestRevisionDialogs)
#include "tst_revisiondialogs.moc"
