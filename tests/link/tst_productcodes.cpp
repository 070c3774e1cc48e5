// Product codes written to guard windows: a configured code goes out as it
// stands; one that is not configured is not sent, and the operator is told
// once per run and code which setting to fill, never what it holds.
#include "Clock.h"
#include "Dialogs.h"
#include "FakePort.h"
#include "ModuleValues.h"
#include "ProductCodes.h"
#include "Settings.h"
#include "TestEnvironment.h"
#include "VirtualClock.h"

#include <QTest>
#include <optional>

using namespace platform;
using productcodes::ProductCode;

Q_DECLARE_METATYPE(ProductCode)

class TestProductCodes : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void configuredCodeIsWritten_data();
    void configuredCodeIsWritten();
    void codeNotConfiguredWarnsOncePerRunAndCode_data();
    void codeNotConfiguredWarnsOncePerRunAndCode();

private:
    // What went out on the line, all requests together: a write request holds
// the window's three digits, the write command "1" and the data.
    QByteArray sentBytes() const;

    std::optional<TestEnvironment> m_env;
    VirtualClock m_clock;
    std::optional<FakePort> m_port;
};

void TestProductCodes::init() {
    m_env.emplace();
    setClock(&m_clock);
    m_port.emplace(m_clock);
    m_port->setInputLen(1); // as the windows set their port up
    // A controller that takes every write.
    m_port->onOutput([this](const QByteArray&) {
        m_port->arrive(QByteArray("\x02\x80\x06\x03"
                                  "00"));
    });
}

void TestProductCodes::cleanup() {
    m_port.reset();
    setClock(nullptr);
    QVERIFY2(m_env->dialogs.scriptDone(), "a scripted message box was not shown");
    m_env.reset();
}

QByteArray TestProductCodes::sentBytes() const {
    QByteArray all;
    for (const FakePort::Sent& s : m_port->sent())
        all += s.bytes;
    return all;
}

void TestProductCodes::configuredCodeIsWritten_data() {
    QTest::addColumn<ProductCode>("code");
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("stored");

    QTest::newRow("UnlockCode") << ProductCode::UnlockCode << "UnlockCode"
                                << "314159";
    QTest::newRow("Window949Code") << ProductCode::Window949Code << "Window949Code"
                                   << "161803";
    QTest::newRow("Window506Code") << ProductCode::Window506Code << "Window506Code"
                                   << "271828";
    QTest::newRow("HvBootCode, blanks around") << ProductCode::HvBootCode << "HvBootCode"
                                               << " 141421 ";
}

void TestProductCodes::configuredCodeIsWritten() {
    QFETCH(ProductCode, code);
    QFETCH(QString, key);
    QFETCH(QString, stored);
    saveSetting("Codes", key, stored);

    productcodes::writeCode(*m_port, 999, code, true);

    QCOMPARE(m_port->sent().size(), 1);
    QVERIFY(sentBytes().contains("9991" + stored.trimmed().toLatin1()));
    QVERIFY(m_env->dialogs.shown().isEmpty());
}

void TestProductCodes::codeNotConfiguredWarnsOncePerRunAndCode_data() {
    QTest::addColumn<QString>("stored"); // null: no setting at all

    QTest::newRow("not set") << QString();
    QTest::newRow("empty") << "";
    QTest::newRow("five digits") << "31415";
    QTest::newRow("seven digits") << "3141592";
    QTest::newRow("a letter among the digits") << "31A159";
}

void TestProductCodes::codeNotConfiguredWarnsOncePerRunAndCode() {
    QFETCH(QString, stored);
    if (!stored.isNull())
        saveSetting("Codes", "UnlockCode", stored);
    saveSetting("Codes", "Window506Code", "271828");
    m_env->dialogs.acceptAllMessages();

    // The unlock code is due twice, the 949 code (not configured either) once.
    productcodes::writeCode(*m_port, 502, ProductCode::UnlockCode, false);
    productcodes::writeCode(*m_port, 999, ProductCode::UnlockCode, false);
    productcodes::writeCode(*m_port, 949, ProductCode::Window949Code, false);
    productcodes::writeCode(*m_port, 506, ProductCode::Window506Code, false);

    // Only the configured code went out; the steps around went on.
    QCOMPARE(m_port->sent().size(), 1);
    QVERIFY(sentBytes().contains("5061271828"));

    const QList<ScriptedDialogs::Shown>& shown = m_env->dialogs.shown();
    QCOMPARE(shown.size(), 2);
    const QString keys[] = {"UnlockCode", "Window949Code"};
    const QString windows[] = {"502", "949"};
    for (int i = 0; i < 2; ++i) {
        const ScriptedDialogs::Shown& box = shown[i];
        QCOMPARE(box.style, MsgStyle::Exclamation);
        QCOMPARE(box.title, QString()); // the program's title
        // The setting by section and key, and that the work goes on.
        QVERIFY2(
            box.text.contains(QStringLiteral("setting \"%1\" in section \"Codes\"").arg(keys[i])),
            qPrintable(box.text));
        QVERIFY2(box.text.contains(settingsFilePath()), qPrintable(box.text));
        QVERIFY2(box.text.contains(QStringLiteral("Window %1 is not written; the work goes on "
                                                  "without it.")
                                       .arg(windows[i])),
                 qPrintable(box.text));
        // Never what the setting holds, not even a malformed code.
        if (!stored.isEmpty()) {
            QVERIFY(!box.text.contains(stored));
            QVERIFY(!box.informative.contains(stored));
        }
    }
}

QTEST_MAIN(TestProductCodes)
#include "tst_productcodes.moc"
