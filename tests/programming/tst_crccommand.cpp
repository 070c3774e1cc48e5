// The programming window's OK beside the CRC after a monitor-mode entry: the
// parameter download through the real serial layer against a simulated
// controller, its end state, LOG and the log window's life across windows, a
// download that stopped and is tried again, and the presses the window
// refuses while the download holds the port.
#include "Control.h"
#include "ControllerSim.h"
#include "Dialogs.h"
#include "ModuleValues.h"
#include "MonitorForm.h"
#include "MonitorRecorder.h"
#include "MonitorSim.h"
#include "PortFree.h"
#include "ProgramDisplays.h"
#include "ProgramFormNEW.h"
#include "RegisteredTessaro.h"
#include "Settings.h"
#include "TestEnvironment.h"

#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <functional>
#include <memory>

using namespace programming;

namespace {

const QString Header = QStringLiteral("Parameter\tParameter file value \tController Value");
// Two small listings and the lines each adds to the log window's two lists.
// Z reads back 44 (only its low byte is written).
const QByteArray ListingZ = "0\r\n1,Z,300\r\n";
const QStringList ListParZ{"Indirizzo base = 0", "0000\t 1\tZ\t\t\t 300"};
const QStringList ListParErrorZ{Header, "Z\t\t 300\t\t\t44"};
const QByteArray ListingA = "16\r\n1,A,1\r\n";
const QStringList ListParA{"Indirizzo base = 10", "0010\t 1\tA\t\t\t 1"};
const QStringList ListParErrorA{Header};
const QByteArray TwoRecords = "0\r\n2,A,1\r\n2,B,2\r\n";
const QStringList TwoRecordsCommands{"C12AB", "E000000", "E000101", "E000200", "E000302",
                                     "R0000", "R0001",   "R0002",   "R0003"};

// The log window as one list: ListPar's lines, a divider, ListParError's.
QStringList logOf(const QStringList& listPar, const QStringList& listParError) {
    return listPar + QStringList{"--"} + listParError;
}

// Programming windows, one after another as device jobs open them, over the
// real Tessaro control and a controller in monitor mode on COM1 whose
// parameter structure has the CRC 12AB.
struct WindowOnSim {
    TestEnvironment env;
    ControllerSim sim;
    MonitorSim monitor{sim};
    std::unique_ptr<ProgramFormNEW> form;

    WindowOnSim() {
        registerTessaro();
        platform::saveSetting("Ports", "COM1", sim.devicePath());
        monitor.setParameterCrc(0x12AB);
        mv().EepromByBoot = false;
    }
    ~WindowOnSim() { unloadMonitorForm(); }

    // A new window over `listing`, as a run leaves it after the monitor-mode
    // entry: the CRC shown, OK offered.
    ProgramFormNEW& open(const QByteArray& listing) {
        platform::saveSetting("Settings", "Parameter", env.writeProgramFile("param.txt", listing));
        form = std::make_unique<ProgramFormNEW>();
        form->load();
        mv().OperationError = 0;
        text("CRCParText").setText("12AB");
        for (const char* name : {"CRCParLabel", "CRCParText", "CRCCommand"})
            child<QWidget>(name).show();
        form->show();
        return *form;
    }
    template <typename T> T& child(const QString& name) const { return control<T>(*form, name); }
    QLineEdit& text(const QString& name) const { return child<QLineEdit>(name); }
    QLabel& label(const QString& name) const { return child<QLabel>(name); }
    QPushButton& button(const QString& name) const { return child<QPushButton>(name); }
    QString caption() const { return button("CRCCommand").text(); }
    void press() { button("CRCCommand").click(); }
    // EXIT, and the window gone as the device job leaves it.
    void exit() {
        button("ExitCommand").click();
        QVERIFY(form->unloaded());
        form.reset();
    }
    QColor resultColour() const {
        return label("EsitoEEpromProgramMonitor").palette().color(QPalette::Window);
    }
    // The status text's colour at its next bold tick.
    QColor blinkColour() {
        QLineEdit& status = text("TextOperation");
        if (status.font().bold())
            form->on_Timer1_timeout();
        form->on_Timer1_timeout();
        return status.palette().color(QPalette::Base);
    }
};

} // namespace

class TestCrcCommand : public QObject {
    Q_OBJECT
private slots:
    void download_data();
    void download();
    void log_data();
    void log();
    void stoppedThenTriedAgain_data();
    void stoppedThenTriedAgain();
    void refusedWhileRunning_data();
    void refusedWhileRunning();
};

void TestCrcCommand::download_data() {
    QTest::addColumn<int>("stuckAt"); // -1: every byte sticks
    QTest::addColumn<QString>("result");
    QTest::addColumn<QColor>("colour");
    QTest::newRow("every byte read back") << -1 << "PASS" << displays::Green;
    QTest::newRow("a byte that does not stick") << 2 << "FAIL" << displays::Red;
}

void TestCrcCommand::download() {
    QFETCH(int, stuckAt);
    QFETCH(QString, result);
    QFETCH(QColor, colour);
    WindowOnSim w;
    if (stuckAt >= 0)
        w.monitor.setStuckByte(stuckAt, 0x77);
    w.open(TwoRecords);
    // As the HV option boxes leave it.
    w.button("StartCommand").setEnabled(true);
    w.press();

    QCOMPARE(w.monitor.commands(), TwoRecordsCommands);
    QCOMPARE(w.monitor.eeprom(0, 4), QByteArray("\x00\x01\x00\x02", 4));
    QCOMPARE(w.caption(), QString("LOG"));
    QLabel& esito = w.label("EsitoEEpromProgramMonitor");
    QVERIFY(!esito.isHidden());
    QCOMPARE(esito.text(), result);
    QCOMPARE(w.resultColour(), colour);
    QVERIFY(!w.button("StartCommand").isEnabled());
    QVERIFY(w.button("ExitCommand").isEnabled());
    QVERIFY(!w.text("CRCParText").isEnabled());
    QCOMPARE(w.label("Operation").text(), QString("Restart the controller..."));
    QLineEdit& status = w.text("TextOperation");
    QVERIFY(!status.isHidden());
    QCOMPARE(status.text(), QString("RESTART THE CONTROLLER"));
    QProgressBar& bar = w.child<QProgressBar>("PBarOperation");
    QVERIFY(bar.isHidden());
    QCOMPARE(bar.maximum(), 2);
    QCOMPARE(bar.value(), 2);
    QVERIFY(w.child<QTimer>("Timer1").isActive());
    QCOMPARE(w.blinkColour(), colour);
    QVERIFY(w.env.dialogs.shown().isEmpty());
    QVERIFY(!w.form->portBusy());
    QVERIFY(comPortFree());
    // The log waits, hidden, for LOG.
    QVERIFY(monitorFormLoaded());
    QVERIFY(!monitorForm().isVisible());
}

void TestCrcCommand::log_data() {
    // A listing name opens a new window (EXIT on the one before) and presses
    // OK there; "LOG" presses LOG on the window open, the operator closing
    // the log with its close box.
    QTest::addColumn<QStringList>("steps");
    QTest::addColumn<QList<QStringList>>("shown"); // at each LOG
    QTest::newRow("after one download")
        << QStringList{"Z", "LOG"} << QList<QStringList>{logOf(ListParZ, ListParErrorZ)};
    QTest::newRow("after two downloads in two windows, the log never closed")
        << QStringList{"Z", "A", "LOG"}
        << QList<QStringList>{logOf(ListParZ + ListParA, ListParErrorZ + ListParErrorA)};
    QTest::newRow("after closing the log: empty, then only the next download")
        << QStringList{"Z", "LOG", "LOG", "A", "LOG"}
        << QList<QStringList>{logOf(ListParZ, ListParErrorZ), logOf({}, {}),
                              logOf(ListParA, ListParErrorA)};
}

void TestCrcCommand::log() {
    QFETCH(QStringList, steps);
    QFETCH(QList<QStringList>, shown);
    WindowOnSim w;
    QList<QStringList> seen;
    w.env.dialogs.onModal([&](QDialog& dialog) {
        auto* log = qobject_cast<MonitorForm*>(&dialog);
        if (!log)
            qFatal("unexpected modal window %s", qPrintable(dialog.objectName()));
        // A window of its own, not one the programming window would take along.
        if (log->parent())
            qFatal("the log window has a parent");
        seen << logOf(MonitorRecorder::lines(*log->ListPar),
                      MonitorRecorder::lines(*log->ListParError));
        return int(QDialog::Rejected);
    });
    const QMap<QString, QByteArray> listings{{"Z", ListingZ}, {"A", ListingA}};
    bool logged = false; // lines since the log was last closed
    for (const QString& step : steps) {
        if (step == "LOG") {
            QCOMPARE(w.caption(), QString("LOG"));
            w.press();
            QVERIFY(!monitorFormLoaded());
            logged = false;
            continue;
        }
        if (w.form) {
            w.exit();
            // The log outlives the window whose download filled it.
            QCOMPARE(monitorFormLoaded(), logged);
            QVERIFY(!logged || !monitorForm().isVisible());
        }
        w.open(listings[step]);
        w.press();
        QCOMPARE(w.caption(), QString("LOG"));
        logged = true;
    }
    QCOMPARE(seen, shown);
    QVERIFY(w.env.dialogs.shown().isEmpty());
}

void TestCrcCommand::stoppedThenTriedAgain_data() {
    QTest::addColumn<QString>("fault");
    QTest::addColumn<QString>("box");
    QTest::addColumn<QString>("cause"); // in the text beneath
    QTest::addColumn<QString>("esito"); // "" hidden
    QTest::newRow("CRC mismatch") << "crc"
                                  << "CRC - Invalid Parameter Structure"
                                  << ""
                                  << "";
    QTest::newRow("controller falls silent in the program pass")
        << "3"
        << "The parameter download stopped."
        << "E000200"
        << "FAIL";
    QTest::newRow("controller falls silent in the verify pass") << "6"
                                                                << "The parameter download stopped."
                                                                << "R0001"
                                                                << "FAIL";
}

void TestCrcCommand::stoppedThenTriedAgain() {
    QFETCH(QString, fault);
    QFETCH(QString, box);
    QFETCH(QString, cause);
    QFETCH(QString, esito);
    WindowOnSim w;
    if (fault == "crc")
        w.monitor.setParameterCrc(0x9999);
    else
        w.monitor.silenceAfter(fault.toInt());
    w.open(TwoRecords);
    w.env.dialogs.expectMsg(box);
    w.press();

    QVERIFY(w.env.dialogs.scriptDone());
    const QString beneath = w.env.dialogs.shown().first().informative;
    QVERIFY2(beneath.contains(cause), qPrintable(beneath));
    QCOMPARE(w.caption(), QString("OK"));
    QLabel& result = w.label("EsitoEEpromProgramMonitor");
    QCOMPARE(result.isHidden(), esito.isEmpty());
    if (!esito.isEmpty())
        QCOMPARE(result.text(), esito);
    QVERIFY(!w.child<QTimer>("Timer1").isActive());
    QVERIFY(w.text("TextOperation").isHidden());
    QVERIFY(!w.form->portBusy());
    QVERIFY(w.button("ExitCommand").isEnabled());
    QVERIFY(comPortFree());

    // The controller is right again: a second press downloads the listing.
    w.monitor.setParameterCrc(0x12AB);
    w.monitor.silenceAfter(-1);
    w.monitor.clearCommands();
    w.press();
    QCOMPARE(w.monitor.commands(), TwoRecordsCommands);
    QCOMPARE(w.caption(), QString("LOG"));
    QCOMPARE(result.text(), QString("PASS"));
    QCOMPARE(w.blinkColour(), displays::Green);
    QCOMPARE(w.env.dialogs.shown().size(), 1);
}

void TestCrcCommand::refusedWhileRunning_data() {
    QTest::addColumn<QString>("press");
    QTest::newRow("second OK") << "CRCCommand";
    QTest::newRow("EXIT") << "ExitCommand";
    QTest::newRow("START, as the HV option boxes enable it") << "StartCommand";
    QTest::newRow("close box") << "close";
    QTest::newRow("Escape") << "Escape";
}

void TestCrcCommand::refusedWhileRunning() {
    QFETCH(QString, press);
    WindowOnSim w;
    ProgramFormNEW& form = w.open(TwoRecords);
    const QString customer = mv().CurrentCustomer;
    platform::saveSetting("Settings", "Customer", "6472");
    bool busy = false;
    bool closed = false;
    // Runs at the download's first wait for the controller, which lets window
    // events run.
    QTimer::singleShot(0, &form, [&] {
        busy = form.portBusy();
        if (press == "close") {
            closed = form.close();
        } else if (press == "Escape") {
            QTest::keyClick(&form, Qt::Key_Escape);
        } else {
            w.button(press).setEnabled(true);
            w.button(press).click();
        }
    });
    w.press();

    QVERIFY(busy);
    QVERIFY(!closed);
    QVERIFY(!form.unloaded());
    QVERIFY(form.isVisible());
    QCOMPARE(mv().CurrentCustomer, customer);
    QCOMPARE(w.monitor.commands(), TwoRecordsCommands);
    QCOMPARE(w.caption(), QString("LOG"));
    QCOMPARE(w.label("EsitoEEpromProgramMonitor").text(), QString("PASS"));
    QVERIFY(w.env.dialogs.shown().isEmpty());
    QVERIFY(!form.portBusy());

    // Once the download is over the window closes as ever.
    w.exit();
    QCOMPARE(mv().CurrentCustomer, QString("6472"));
}

QTEST_MAIN(TestCrcCommand)
#include "tst_crccommand.moc"
