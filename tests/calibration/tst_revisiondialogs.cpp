// "Revision" and "Password": what reaches the calibration window's level box
// by each way out, the password check with its retries, Enter as OK, the
// customer mode, and an installation without a password.
#include "ModificationPassword.h"
#include "ModuleValues.h"
#include "Revision.h"
#include "Settings.h"
#include "TestEnvironment.h"

#include <QFile>
#include <QLineEdit>
#include <QTest>
#include <QToolButton>
#include <optional>

using namespace calibration;

namespace {
const QString WrongPassword = QStringLiteral("Wrong password!");
// Few rounds keep the test fast; the check reads them from the stored hash.
constexpr int TestIterations = 1000;
} // namespace

class TestRevisionDialogs : public QObject {
    Q_OBJECT
private slots:
    void init() { m_env.emplace(); }
    void cleanup() { m_env.reset(); }
    void revision_data();
    void revision();
    void hashOnlyInSettings();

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

// The settings hold a salted hash, never the password; two settings of the
// same password differ by their salt.
void TestRevisionDialogs::hashOnlyInSettings() {
    QVERIFY(setModificationPassword("Ab3#z", TestIterations));
    QFile settings(platform::settingsFilePath());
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

QTEST_MAIN(TestRevisionDialogs)
#include "tst_revisiondialogs.moc"
