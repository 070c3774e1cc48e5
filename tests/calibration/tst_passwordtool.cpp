// korvath-password as root runs it: the file it writes is the one built in,
// whatever XDG_CONFIG_DIRS says, and every user can read what it wrote,
// whatever root's umask. The tool under test is built for a file of this
// build's own (see CMakeLists.txt), so the test never writes /etc.
#include "ModificationPassword.h"
#include "Settings.h"
#include "TestEnvironment.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <sys/stat.h>

using namespace calibration;

namespace {

const QString BuiltInFile = QStringLiteral(PASSWORD_TOOL_FILE);
const QString BuiltInFolder = QFileInfo(BuiltInFile).absolutePath();
// The folder of this build's own that holds the application's folder.
const QString BuiltInRoot = QFileInfo(BuiltInFolder).absolutePath();

// In octal, as ls and chmod speak of it; "" when it cannot be looked at.
QString modeOf(const QString& path) {
    struct stat st {};
    if (::stat(QFile::encodeName(path).constData(), &st) != 0)
        return QString();
    return QString::number(st.st_mode & 07777, 8);
}

void makeFolder(const QString& path, mode_t mode) {
    if (!QDir().mkdir(path) || ::chmod(QFile::encodeName(path).constData(), mode) != 0)
        qFatal("cannot make %s", qPrintable(path));
}

// Removes this build's folder; refuses one it did not make itself.
bool removeBuiltInRoot() {
    const QFileInfo root(BuiltInRoot);
    if (root.isSymLink() || (root.exists() && root.ownerId() != ::geteuid()))
        return false;
    return !root.exists() || QDir(BuiltInRoot).removeRecursively();
}

} // namespace

class TestPasswordTool : public QObject {
    Q_OBJECT
private slots:
    void init() { QVERIFY2(removeBuiltInRoot(), qPrintable(BuiltInRoot)); }
    void cleanup() { QVERIFY2(removeBuiltInRoot(), qPrintable(BuiltInRoot)); }
    void setAsRoot_data();
    void setAsRoot();
};

void TestPasswordTool::setAsRoot_data() {
    QTest::addColumn<int>("umask");
    QTest::addColumn<QString>("before"); // what an earlier installation left
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QString>("told");     // on the tool's error output
    QTest::addColumn<QString>("rootMode"); // of the folder above the application's afterwards
    QTest::newRow("umask 077, nothing there before")
        << 077 << "" << 0 << "Modification password set in " + BuiltInFile << "755";
    QTest::newRow("umask 077, folder and file left private by an earlier run")
        << 077 << "private" << 0 << "Modification password set in " + BuiltInFile << "755";
    QTest::newRow("a folder above closed to others: set, but told and failed")
        << 022 << "closed above" << 1 << "they are stopped at " + BuiltInRoot << "700";
}

void TestPasswordTool::setAsRoot() {
    QFETCH(int, umask);
    QFETCH(QString, before);
    QFETCH(int, exitCode);
    QFETCH(QString, told);
    QFETCH(QString, rootMode);
    TestEnvironment env;
    if (before == "private") {
        makeFolder(BuiltInRoot, 0755);
        makeFolder(BuiltInFolder, 0700);
        QFile old(BuiltInFile);
        QVERIFY(old.open(QIODevice::WriteOnly));
        QVERIFY(old.setPermissions(QFile::ReadOwner | QFile::WriteOwner));
    } else if (before == "closed above") {
        makeFolder(BuiltInRoot, 0700);
    }

    // Where Qt's system scope and the user's own settings would be.
    QTemporaryDir xdgDirs, xdgHome;
    QProcess tool;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("XDG_CONFIG_DIRS", xdgDirs.path());
    environment.insert("XDG_CONFIG_HOME", xdgHome.path());
    tool.setProcessEnvironment(environment);
    tool.setChildProcessModifier([umask] { ::umask(mode_t(umask)); });
    tool.start(QStringLiteral(PASSWORD_TOOL), {});
    QVERIFY2(tool.waitForStarted(10000), qPrintable(tool.errorString()));
    tool.write("Ab3#z\nAb3#z\n");
    tool.closeWriteChannel();
    // The key derivation takes a while in a sanitizer build on a busy machine.
    if (!tool.waitForFinished(50000)) {
        tool.kill();
        tool.waitForFinished(5000);
        QFAIL("korvath-password did not finish");
    }
    const QString output = QString::fromLocal8Bit(tool.readAllStandardError());
    QCOMPARE(tool.exitStatus(), QProcess::NormalExit);
    QVERIFY2(tool.exitCode() == exitCode, qPrintable(output));
    QVERIFY2(output.contains(told), qPrintable(output));

    QCOMPARE(QDir(xdgDirs.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot),
             QStringList());
    QCOMPARE(QDir(xdgHome.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot),
             QStringList());
    QCOMPARE(modeOf(BuiltInFile), QStringLiteral("644"));
    QCOMPARE(modeOf(BuiltInFolder), QStringLiteral("755"));
    QCOMPARE(modeOf(BuiltInRoot), rootMode);
    platform::setSystemSettingsFolder(BuiltInFolder);
    QCOMPARE(checkModificationPassword("Ab3#z"), PasswordCheck::Matches);
}

QTEST_MAIN(TestPasswordTool)
#include "tst_passwordtool.moc"
