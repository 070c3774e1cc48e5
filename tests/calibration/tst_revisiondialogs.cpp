// "Revision" and "Password": what reaches the calibration window's level box
// by each way out, the password check with its retries, Enter as OK, the
// customer mode, an installation without a password or with one that cannot
// be read, where the password is kept, the fields' texts and typing limit,
// and the password box's mask.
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
#include <QTemporaryDir>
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
    void builtInFileWhateverTheEnvironment();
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
    QTest::addColumn<QString>("store");      // what the system-wide settings hold
    QTest::addColumn<QStringList>("typed");  // one entry per OK; "\n" ends it with Enter
    QTest::addColumn<QList<int>>("answers"); // to "Wrong password!"
    QTest::addColumn<QStringList>("beneath"); // what the text beneath it names; none: no text
    QTest::addColumn<QString>("leave");      // cmdOK or CmdClose
    QTest::addColumn<QString>("level");      // txtModifLevUpd afterwards
    QTest::addColumn<QString>("customer");   // CurrentCustomer afterwards
    const int retry = platform::MsgResult::Retry, cancel = platform::MsgResult::Cancel;
    const QString set = "password";
    // Who sets a password, and how.
    const QStringList howToSet{"korvath-password", "root"};
    // The file (named at run time), and how to mend it.
    const QStringList unreadable{"%file", "korvath-password", "root"};
    QTest::newRow("Exit") << "ModLevel" << set << QStringList{} << QList<int>{} << QStringList{}
                          << "CmdClose"
                          << "design"
                          << "6472";
    QTest::newRow("OK without Modify")
        << "ModLevel" << set << QStringList{} << QList<int>{} << QStringList{} << "cmdOK"
        << "HW3"
        << "6472";
    QTest::newRow("right password, new level")
        << "ModLevel" << set << QStringList{"Ab3#z"} << QList<int>{} << QStringList{} << "cmdOK"
        << "HW9"
        << "6472";
    QTest::newRow("other case, Retry, then Cancel: the fixed text alone")
        << "ModLevel" << set << QStringList{"ab3#z", "AB3#Z"} << QList<int>{retry, cancel}
        << QStringList{} << "cmdOK"
        << "HW3"
        << "6472";
    QTest::newRow("Enter with an empty box")
        << "ModLevel" << set << QStringList{"\n"} << QList<int>{cancel} << QStringList{} << "cmdOK"
        << "HW3"
        << "6472";
    QTest::newRow("Enter with the password")
        << "ModLevel" << set << QStringList{"Ab3#z\n"} << QList<int>{} << QStringList{} << "cmdOK"
        << "HW9"
        << "6472";
    QTest::newRow("no password configured: who sets one, and how")
        << "ModLevel"
        << "none" << QStringList{"Ab3#z"} << QList<int>{cancel} << howToSet << "cmdOK"
        << "HW3"
        << "6472";
    QTest::newRow("a damaged entry: the file, not a wrong password")
        << "ModLevel"
        << "damaged entry" << QStringList{"Ab3#z", "Ab3#z"} << QList<int>{retry, cancel}
        << unreadable << "cmdOK"
        << "HW3"
        << "6472";
    // A file that cannot be opened, even by root, as one closed to the user.
    QTest::newRow("a file that cannot be opened: the file, not \"not set\"")
        << "ModLevel"
        << "looping link" << QStringList{"Ab3#z"} << QList<int>{cancel} << unreadable << "cmdOK"
        << "HW3"
        << "6472";
    QTest::newRow("Customer mode")
        << "Customer" << set << QStringList{"1349"} << QList<int>{} << QStringList{} << "cmdOK"
        << "HW3"
        << "1349";
}

void TestRevisionDialogs::revision() {
    QFETCH(QString, mode);
    QFETCH(QString, store);
    QFETCH(QStringList, typed);
    QFETCH(QList<int>, answers);
    QFETCH(QStringList, beneath);
    QFETCH(QString, leave);
    QFETCH(QString, level);
    QFETCH(QString, customer);
    mv().PasswordMode = mode;
    mv().CurrentCustomer = "6472";
    mv().RevisionData.RevModifLevel = "HW3";
    const QString file = platform::systemSettingsFilePath();
    if (store == "password") {
        QVERIFY(setModificationPassword("Ab3#z", TestIterations));
    } else if (store == "damaged entry") {
        QVERIFY(setModificationPassword("Ab3#z", TestIterations));
        QVERIFY(platform::saveSystemSetting("Security", "ModificationPassword", "pbkdf2-sha256$"));
    } else if (store == "looping link") {
        QVERIFY(QFile::link(file, file));
    }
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
    for (const ScriptedDialogs::Shown& box : m_env->dialogs.shown()) {
        QCOMPARE(box.style, platform::MsgStyle::RetryCancel | platform::MsgStyle::Critical);
        QCOMPARE(box.title, QString()); // the program's title
        if (beneath.isEmpty())
            QCOMPARE(box.informative, QString());
        for (const QString& named : beneath)
            QVERIFY2(box.informative.contains(named == "%file" ? file : named),
                     qPrintable(box.informative));
    }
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
    QCOMPARE(checkModificationPassword("Ab3#z"), PasswordCheck::Matches);
    QCOMPARE(checkModificationPassword("Ab3#"), PasswordCheck::Wrong);
    QCOMPARE(checkModificationPassword(""), PasswordCheck::Wrong);
}

// The operator the password stops can write his own settings: a hash there,
// even a right one, unlocks nothing.
void TestRevisionDialogs::userHashIgnored() {
    QVERIFY(setModificationPassword("Ab3#z", TestIterations));
    const QString hash = platform::getSystemSetting("Security", "ModificationPassword").value();
    QVERIFY(platform::saveSetting("Security", "ModificationPassword", hash));
    QVERIFY(QFile::remove(platform::systemSettingsFilePath()));
    QCOMPARE(checkModificationPassword("Ab3#z"), PasswordCheck::NotSet);

    // Beside a system-wide password, a user's own one does not count either.
    QVERIFY(setModificationPassword("Ab3#z", TestIterations));
    QVERIFY(platform::saveSetting(
        "Security", "ModificationPassword",
        platform::getSystemSetting("Security", "ModificationPassword").value()));
    QVERIFY(setModificationPassword("Qr7!x", TestIterations));
    QCOMPARE(checkModificationPassword("Ab3#z"), PasswordCheck::Wrong);
    QCOMPARE(checkModificationPassword("Qr7!x"), PasswordCheck::Matches);
}

// The file is the one built in, wherever XDG_CONFIG_DIRS points: a user who
// plants a hash of his own where Qt's system scope would look unlocks nothing.
void TestRevisionDialogs::builtInFileWhateverTheEnvironment() {
    const QTemporaryDir planted;
    const QByteArray before = qgetenv("XDG_CONFIG_DIRS");
    qputenv("XDG_CONFIG_DIRS", QFile::encodeName(planted.path()));
    platform::setSystemSettingsFolder(planted.filePath("Korvath"));
    QVERIFY(setModificationPassword("Ab3#z", TestIterations));

    platform::setSystemSettingsFolder(QString());
    const QString file = platform::systemSettingsFilePath();
    const PasswordCheck check = checkModificationPassword("Ab3#z");
    if (before.isNull())
        qunsetenv("XDG_CONFIG_DIRS");
    else
        qputenv("XDG_CONFIG_DIRS", before);
    QCOMPARE(file, QStringLiteral(KORVATH_SYSTEM_SETTINGS_FILE));
    QVERIFY(check != PasswordCheck::Matches);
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
    QCOMPARE(checkModificationPassword("Qr7!x"), PasswordCheck::NotSet);
    platform::setSystemSettingsFolder(QFileInfo(kept).absolutePath());
    QCOMPARE(checkModificationPassword("Ab3#z"), PasswordCheck::Matches);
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
