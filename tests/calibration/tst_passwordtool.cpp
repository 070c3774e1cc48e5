// korvath-password as root runs it: the file it writes is the one built in,
// whatever XDG_CONFIG_DIRS says, and every user can read what it wrote,
// whatever root's umask. The tool under test is built for a file of this
// build's own (see CMakeLists.txt), so the test never writes /etc. And the
// tool run at a terminal gives the terminal back as it found it, however it ends.
#include "ModificationPassword.h"
#include "Settings.h"
#include "TestEnvironment.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <csignal>
#include <poll.h>
#include <pty.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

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

// The tool run by an operator at a terminal: a pseudo-terminal is its
// controlling terminal and its standard input and output; the test keeps the
// terminal's own side open to look at its modes after the tool has ended.
class ToolOnTerminal {
public:
    ToolOnTerminal(const QString& xdgDirs, const QString& xdgHome) {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert("XDG_CONFIG_DIRS", xdgDirs);
        environment.insert("XDG_CONFIG_HOME", xdgHome);
        // Made before the fork: the child may call nothing but the system.
        for (const QString& entry : environment.toStringList())
            m_environment << entry.toLocal8Bit();
        std::vector<char*> envp;
        for (QByteArray& entry : m_environment)
            envp.push_back(entry.data());
        envp.push_back(nullptr);
        const QByteArray program = QByteArrayLiteral(PASSWORD_TOOL);
        char* const argv[] = {const_cast<char*>(program.constData()), nullptr};

        if (::openpty(&m_master, &m_terminal, nullptr, nullptr, nullptr) != 0)
            qFatal("openpty failed");
        // Read before the fork: once the tool runs it may turn echo off at once.
        m_echoAtStart = echoOn();
        m_pid = ::fork();
        if (m_pid == 0) {
            const rlimit noCore{0, 0}; // Ctrl-\ leaves no core file behind
            ::setrlimit(RLIMIT_CORE, &noCore);
            ::setsid();
            ::ioctl(m_terminal, TIOCSCTTY, 0);
            for (int fd : {STDIN_FILENO, STDOUT_FILENO, STDERR_FILENO})
                ::dup2(m_terminal, fd);
            ::close(m_master);
            ::execve(argv[0], argv, envp.data());
            ::_exit(127);
        }
    }
    ~ToolOnTerminal() {
        if (m_pid > 0 && !m_ended) {
            ::kill(m_pid, SIGKILL);
            ::waitpid(m_pid, nullptr, 0);
        }
        ::close(m_master);
        ::close(m_terminal);
    }
    ToolOnTerminal(const ToolOnTerminal&) = delete;
    ToolOnTerminal& operator=(const ToolOnTerminal&) = delete;

    pid_t pid() const { return m_pid; }
    bool echoAtStart() const { return m_echoAtStart; }
    bool echoOn() const {
        termios modes{};
        return ::tcgetattr(m_terminal, &modes) == 0 && (modes.c_lflag & ECHO);
    }
    // Types on the terminal's keyboard.
    void type(const QByteArray& keys) {
        QCOMPARE(::write(m_master, keys.data(), keys.size()), keys.size());
    }

    // Waits until the tool has shown `prompt` and turned echo off for the
    // answer, as an operator would before typing.
    bool waitForHiddenPrompt(const QString& prompt, int timeoutMs) {
        QElapsedTimer timer;
        timer.start();
        while (timer.elapsed() < timeoutMs) {
            pollfd fd{m_master, POLLIN, 0};
            if (::poll(&fd, 1, 20) > 0) {
                char bytes[256];
                const ssize_t n = ::read(m_master, bytes, sizeof bytes);
                if (n > 0)
                    m_shown += QString::fromLocal8Bit(bytes, n);
            }
            if (m_shown.endsWith(prompt) && !echoOn())
                return true;
        }
        return false;
    }
    // The wait status once the tool has ended; -1 when it did not end in time.
    int waitForEnd(int timeoutMs) {
        QElapsedTimer timer;
        timer.start();
        int status = 0;
        while (timer.elapsed() < timeoutMs) {
            const pid_t done = ::waitpid(m_pid, &status, WNOHANG);
            if (done == m_pid) {
                m_ended = true;
                return status;
            }
            QTest::qWait(20);
        }
        return -1;
    }
    const QString& shown() const { return m_shown; }

private:
    QByteArrayList m_environment;
    int m_master = -1;
    int m_terminal = -1;
    pid_t m_pid = -1;
    bool m_ended = false;
    bool m_echoAtStart = false;
    QString m_shown;
};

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
    void terminalRestored_data();
    void terminalRestored();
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

// However the tool ends at a prompt, the operator's terminal echoes again.
void TestPasswordTool::terminalRestored_data() {
    QTest::addColumn<QByteArray>("before"); // typed at the first prompt before the end
    QTest::addColumn<QByteArray>("keys");   // typed at the last prompt; empty: `signal` sent
    QTest::addColumn<int>("signal");        // the tool ends by it; 0: it exits with `exitCode`
    QTest::addColumn<int>("exitCode");
    QTest::newRow("Ctrl-C at the first prompt")
        << QByteArray() << QByteArray("\x03") << SIGINT << 0;
    QTest::newRow("Ctrl-C at the second prompt")
        << QByteArray("Ab3#z\n") << QByteArray("\x03") << SIGINT << 0;
    QTest::newRow("Ctrl-\\ at the first prompt")
        << QByteArray() << QByteArray("\x1c") << SIGQUIT << 0;
    QTest::newRow("SIGTERM at the first prompt") << QByteArray() << QByteArray() << SIGTERM << 0;
    QTest::newRow("SIGHUP at the second prompt")
        << QByteArray("Ab3#z\n") << QByteArray() << SIGHUP << 0;
    QTest::newRow("Ctrl-D at the first prompt: no password")
        << QByteArray() << QByteArray("\x04") << 0 << 1;
    QTest::newRow("entries differ") << QByteArray("Ab3#z\n") << QByteArray("Ab3#y\n") << 0 << 1;
}

void TestPasswordTool::terminalRestored() {
    QFETCH(QByteArray, before);
    QFETCH(QByteArray, keys);
    QFETCH(int, signal);
    QFETCH(int, exitCode);
    QTemporaryDir xdgDirs, xdgHome;
    ToolOnTerminal tool(xdgDirs.path(), xdgHome.path());
    QVERIFY(tool.pid() > 0);
    QVERIFY(tool.echoAtStart());

    // Generous: the tool starts slowly in a sanitizer build on a busy machine.
    constexpr int PromptMs = 30000;
    QVERIFY2(tool.waitForHiddenPrompt("New modification password: ", PromptMs),
             qPrintable(tool.shown()));
    if (!before.isEmpty()) {
        tool.type(before);
        QVERIFY2(tool.waitForHiddenPrompt("Repeat it: ", PromptMs), qPrintable(tool.shown()));
    }
    if (keys.isEmpty())
        QCOMPARE(::kill(tool.pid(), signal), 0);
    else
        tool.type(keys);

    const int status = tool.waitForEnd(PromptMs);
    QVERIFY2(status != -1, "korvath-password did not end");
    if (signal != 0) {
        QVERIFY2(WIFSIGNALED(status), qPrintable(QString::number(status)));
        QCOMPARE(WTERMSIG(status), signal);
    } else {
        QVERIFY2(WIFEXITED(status), qPrintable(QString::number(status)));
        QCOMPARE(WEXITSTATUS(status), exitCode);
    }
    QVERIFY(tool.echoOn());
    QVERIFY(!QFile::exists(BuiltInFile));
}

QTEST_MAIN(TestPasswordTool)
#include "tst_passwordtool.moc"
