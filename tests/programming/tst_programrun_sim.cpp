// The programming run behind START and the window's closing, on the real
// programming window over the real Tessaro control, against the simulated
// controller through the real serial layer: its FLASH and EEPROM are compared
// byte for byte with the listings sent. Long pauses shrink; waits on the line
// are real.
#include "BootOpsFixture.h"
#include "BootloaderSim.h"
#include "CpuTime.h"
#include "LinkLimits.h"
#include "ScaledClock.h"
#include "ListingFixture.h"
#include "ModuleValues.h"
#include "ProgramDisplays.h"
#include "ProgramFolder.h"
#include "ProgramFormNEW.h"
#include "ProgrammingLimits.h"
#include "RegisteredTessaro.h"
#include "RunListings.h"
#include "SRecords.h"
#include "Settings.h"
#include "SharedNames.h"
#include "ShortPauseClock.h"
#include "TalkingLine.h"
#include "TestEnvironment.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>
#include <QElapsedTimer>
#include <QTimer>
#include <QToolButton>
#include <functional>
#include <memory>
#include <optional>

using namespace programming;
namespace MsgResult = platform::MsgResult;

namespace {

// The critical box a run shows when the port fails it; for a port that cannot be opened and one
// that vanishes, the cause is matched in its informative text.
const QString Stopped = QStringLiteral("The programming run has stopped.");
// Expected after a failed step that leaves the application unstarted; in every scripted list it
// comes last.
const QString NoApplication = QStringLiteral("Impossible Run Application");
// Asked only in the tests that set the backup state to Done: No lets the run go on, Yes opens the
// Calibration dialog.
const QString ImportQuestion = QStringLiteral("Import the read Calibration?");
// Asked when the monitor never answers its probes: Yes shows the CRC all the same, No ends the run
// without it.
const QString NoMonitor =
    QStringLiteral("Unable to enter into monitor mode\r\n Try also send the parameters?");

// 4096 bytes at 0x4000 where byte k is k*7 + k/256 cut to 8 bits, e.g. byte 300 is 2101 mod 256 =
// 53; since 7*256 wraps to 0, the k/256 term is what keeps each 256-byte page from repeating the
// one before.
QByteArray programListing() {
    QByteArray data;
    for (int k = 0; k < 4096; ++k)
        data += char(k * 7 + k / 256);
    return srec::listing(data, 0x4000);
}

// Byte k of the records' image lands at 0xB600 + k, e.g. the third byte at 0xB602. This is the
// same base as the "&HB600" address line that open() writes when EepromByBoot is set.
srec::Memory eepromMemory(const QList<ParameterRecord>& records) {
    const QByteArray bytes = eepromBytes(records);
    srec::Memory memory;
    for (qsizetype k = 0; k < bytes.size(); ++k)
        memory[0xB600 + quint32(k)] = quint8(bytes[k]);
    return memory;
}

// Records of the 46 identification words behind their shared tag, all blank.
QByteArray identificationWords() {
    // 46 words of two characters each take 92 blanks; calibrationNotSaved appends the result after
    // the parameter records.
    return fixture::headerWords(QString(92, QLatin1Char(' '))).toLatin1();
}

// What a run is given: the options ticked and the listings behind them.
struct Options {
    // All three default to ticked, so open({}) asks for FLASH, EEPROM and the application; {false,
    // false, false} asks for none.
    bool flash = true;
    bool eeprom = true;
    bool runAppl = true;
};

// The programming window over a simulated controller left in its bootloader
// by the check, on port COM1.
struct RunRig {
    // Milliseconds the simulated EEPROM erase takes before it sends its mark.
    static constexpr int EepromEraseMs = 300;
    // Shortens long pauses and records them; it is the global clock for the rig's life, and
    // pausesOf() reads what it recorded.
    ShortPauseClock clock;
    TestEnvironment env;
    // The controller simulation behind COM1, set running in its bootloader as the check leaves it.
    BootloaderSim boot;
    std::unique_ptr<ProgramFormNEW> form;
    // Defaults to programListing(); a test may replace it before open(), which writes it to
    // prog.s19.
    QByteArray program = programListing();

    // Defaults to 38400 baud; lines::Slow puts both the simulation and BootSettings at 9600, so
    // the window and the controller agree on the speed.
    explicit RunRig(const QString& line = lines::Fast) {
        platform::setClock(&clock);
        registerTessaro();
        // Points COM1 at the simulation's device, so the window's real serial layer talks to it.
        platform::saveSetting("Ports", "COM1", boot.sim().devicePath());
        boot.setRunning(BootloaderSim::Running::Bootloader);
        // The erase mark comes once the memory is erased, in a burst of its own.
        boot.loader().setEepromEraseDelay(EepromEraseMs);
        boot.sim().setBaudRate(line == lines::Fast ? 38400 : 9600);
        mv().BootSettings = line;
        mv().EepromByBoot = true;
        // A plain pump model; tests that need MX40 or the splitter box set the model after
        // construction.
        mv().DeviceModel = QStringLiteral("Pump 700");
        // With Declined, the runs here show no import question; the tests that set Done expect it.
        mv().BackupState = backupstate::Declined;
    }
    // The window is destroyed first, while the rig's clock is still installed, so anything it does
    // on closing still uses that clock; only then is the global clock cleared for the next test.
    ~RunRig() {
        form.reset();
        platform::setClock(nullptr);
    }

    // Writes both listings into the program folder and saves their paths and the three ticks, then
    // builds, loads and shows a new window that the rig owns. `more` is appended verbatim after
    // the parameter records.
    ProgramFormNEW& open(const Options& o, const QList<ParameterRecord>& parameters = PumpParameters,
                         const QByteArray& more = {}) {
        platform::saveSetting("Settings", "Program", env.writeProgramFile("prog.s19", program));
        // The bootloader writes the EEPROM at B600; the monitor writes from a
        // base in 0 to 7FFF.
        const QByteArray address = mv().EepromByBoot ? "&HB600" : "&H100";
        platform::saveSetting(
            "Settings", "Parameter",
            env.writeProgramFile("par.txt", listingText(parameters, address) + more));
        // Each tick is stored as a "1" or "0" string, one setting per option.
        platform::saveSetting("Settings", "CFEP", o.flash ? "1" : "0");
        platform::saveSetting("Settings", "CEEP", o.eeprom ? "1" : "0");
        platform::saveSetting("Settings", "CRAppl", o.runAppl ? "1" : "0");
        // Replacing the pointer destroys any window the rig opened before.
        form = std::make_unique<ProgramFormNEW>();
        form->load();
        form->show();
        return *form;
    }
    // These are real mouse clicks, so a disabled button ignores them; secondStartDuringRun calls
    // the slot directly to get past that.
    void start() { QTest::mouseClick(&button("StartCommand"), Qt::LeftButton); }
    void exit() { QTest::mouseClick(&button("ExitCommand"), Qt::LeftButton); }

    // Finds a control by object name; a missing name stops the whole test program with qFatal
    // instead of dereferencing null.
    template <typename T> T& child(const char* name) const {
        T* found = form->findChild<T*>(name);
        if (!found)
            qFatal("no control %s", name);
        return *found;
    }
    QPushButton& button(const char* name) const { return child<QPushButton>(name); }
    QLineEdit& text(const char* name) const { return child<QLineEdit>(name); }
    // The four CPU result labels: caption, or "-" while hidden.
    QStringList results() const {
        QStringList out;
        // The order is FLASH erase, FLASH program, EEPROM erase, EEPROM program, so {"PASS",
        // "FAIL", "-", "-"} reads: FLASH erased, its programming failed, and neither EEPROM label
        // was shown.
        for (const char* name :
             {"EsitoFlashErase", "EsitoFlashProgram", "EsitoEEpromErase", "EsitoEEpromProgram"}) {
            const QLabel& l = child<QLabel>(name);
            out << (l.isHidden() ? QStringLiteral("-") : l.text());
        }
        return out;
    }
    // The background a result label draws, taken from the Window role of its palette; the tests
    // expect green after PASS and red after FAIL.
    QColor back(const char* name) const { return child<QLabel>(name).palette().color(QPalette::Window); }
    // True while the temporary S-record file named TmpS19Name is still in the program folder;
    // every finished or refused run here is expected to have removed it.
    bool tmpS19Left() const { return QFile::exists(platform::programFilePath(TmpS19Name)); }
    // Every byte the controller received came at its speed.
    bool allAtSpeed() {
        // Any chunk received off speed fails the check; an empty transcript counts as all at
        // speed.
        for (const ControllerSim::Received& r : boot.sim().transcript())
            if (!r.atSpeed)
                return false;
        return true;
    }
    // The window's controls that take input, by name.
    QStringList enabledControls() const {
        // Only enabled widgets with an object name that can take focus are counted, so labels and
        // unnamed helpers drop out. The list follows findChildren order, so two snapshots of the
        // same window compare directly.
        QStringList names;
        for (const QWidget* w : form->findChildren<QWidget*>())
            if (w->isEnabled() && !w->objectName().isEmpty() && w->focusPolicy() != Qt::NoFocus)
                names << w->objectName();
        return names;
    }
    QStringList writes() {
        QStringList out;
        // One entry per request the simulation saw, as kind, window and data, e.g. "W500=1" for a
        // write of 1 to window 500.
        for (const ControllerSim::Request& r : boot.sim().requests())
            out << QStringLiteral("%1%2=%3").arg(r.kind).arg(r.window).arg(QString(r.data));
        return out;
    }
};

// A run refused by its tests of listings and inputs: the box, and nothing
// sent, erased or disabled (`enabled` before START); the window stays as it
// was for another START.
void checkRefusedBeforeThePort(RunRig& r, const QString& refusal, const QString& beneath,
                               const QStringList& enabled) {
    // Every scripted box was shown; the refusal is then the last of them.
    QVERIFY(r.env.dialogs.scriptDone());
    const ScriptedDialogs::Shown& shown = r.env.dialogs.shown().last();
    QCOMPARE(shown.text, refusal);
    // Refusals are critical boxes without a title; their cause sits in the informative text.
    QCOMPARE(shown.style, int(platform::MsgStyle::Critical));
    QCOMPARE(shown.title, QString());
    QVERIFY2(shown.informative.contains(beneath), qPrintable(shown.informative));
    // Nothing reached the controller and neither memory was erased, so the refusal came before the
    // port was used.
    QCOMPARE(r.boot.sim().receivedBytes(), QByteArray());
    QCOMPARE(r.boot.loader().flashErasures(), 0);
    QCOMPARE(r.boot.loader().eepromErasures(), 0);
    QCOMPARE(r.results(), (QStringList{"-", "-", "-", "-"}));
    // The enabled controls must match the list taken before START, which shows the refusal
    // disabled nothing.
    QCOMPARE(r.enabledControls(), enabled);
    QVERIFY(r.button("StartCommand").isEnabled());
    QVERIFY(!r.tmpS19Left());
    // Zero here matches the untouched case in closing(), where leaving the window still sends "z".
    QCOMPARE(r.form->property("ControllerTouched").toInt(), 0);
}

// START, the refusal expected unless `beneath` is "-": true when the run was
// refused, which is then checked as above; false when it went on.
bool refusedAtStart(RunRig& r, const QString& refusal, const QString& beneath) {
    // The refusal is scripted before START so the dialog stub can answer it; with "-" no box is
    // expected and the run must go on.
    if (beneath != "-")
        r.env.dialogs.expectMsg(refusal);
    // Snapshot taken before START, for checkRefusedBeforeThePort to compare against.
    const QStringList enabled = r.enabledControls();
    r.start();
    if (beneath == "-")
        return false;
    // A failed check inside returns only from that helper, but true is still returned, so the
    // caller returns as well.
    checkRefusedBeforeThePort(r, refusal, beneath, enabled);
    return true;
}

// Line ends of a listing written with CR LF: LF only, or LF and CR LF by turns.
QByteArray withLineEnds(QByteArray text, const QString& ends) {
    // Every CR LF becomes LF.
    if (ends == "LF")
        return text.replace("\r\n", "\n");
    if (ends == "mixed") {
        QList<QByteArray> lines = text.split('\n');
        for (qsizetype k = 0; k < lines.size(); k += 2)
            lines[k].chop(lines[k].endsWith('\r') ? 1 : 0);
        return lines.join('\n');
    }
    // Any other value, "CR LF" included, keeps the text as written.
    return text;
}

// The text of a listing that is not there at all.
const QByteArray Missing = "<missing>";

// A listing's lines (CR LF) as `change` leaves them.
QByteArray changedLines(const QByteArray& listing,
                        const std::function<void(QList<QByteArray>&)>& change) {
    // Lines keep their CR, so a line put in by `change` must end in "\r" itself to match its
    // neighbours.
    QList<QByteArray> lines = listing.split('\n');
    // Because the listing ends in LF, the split leaves an empty last piece. Dropping it makes
    // lines[0] the first line and last() the end record, and the join below restores the final LF.
    lines.removeLast(); // after the last line end
    change(lines);
    return lines.join('\n') + '\n';
}

} // namespace

// Each test builds its own RunRig, so every row gets a new simulation and a new window.
class TestProgramRunSim : public QObject {
    Q_OBJECT
private slots:
    void cleanup();

    void wholeRun_data();
    void wholeRun();
    void stepFailures_data();
    void stepFailures();
    void unexpectedFailures_data();
    void unexpectedFailures();
    void noOption();
    void listingsTestedBeforeThePort_data();
    void listingsTestedBeforeThePort();
    void monitorListingTestedBeforeThePort_data();
    void monitorListingTestedBeforeThePort();
    void eepromInputsTestedBeforeThePort_data();
    void eepromInputsTestedBeforeThePort();
    void typedValuesHeldByTheirRecords_data();
    void typedValuesHeldByTheirRecords();
    void compatibility_data();
    void compatibility();
    void monitorModeEntry_data();
    void monitorModeEntry();
    void shortMonitorAnswerSleeps();
    void monitorProbesOnATalkingLine();
    void closing_data();
    void closing();
    void closingPortUnavailable();
    void secondStartDuringRun();
    void calibrationNotSaved_data();
    void calibrationNotSaved();
    void crcDisplay_data();
    void crcDisplay();
};

// Leaves no clock installed after any test, whichever clock it last set, including crcDisplay,
// which has no rig.
void TestProgramRunSim::cleanup() {
    platform::setClock(nullptr);
}

void TestProgramRunSim::wholeRun_data() {
    QTest::addColumn<QString>("model");
    QTest::addColumn<bool>("bigListing");
    // The VE the EEPROM must hold: the typed 777, except on MX40, where the listing's 500 stays.
    QTest::addColumn<qint32>("veWritten");
    QTest::newRow("pump: FLASH, EEPROM, application") << "Pump 700" << false << 777;
    // srecCatListing() replaces the program and must take more than 1000 records to download.
    QTest::newRow("srec_cat listing of a build file") << "Pump 700" << true << 777;
    QTest::newRow("MX40: VREF only, VE as listed") << models::Mx40 << false << 500;
}

void TestProgramRunSim::wholeRun() {
    QFETCH(QString, model);
    QFETCH(bool, bigListing);
    QFETCH(qint32, veWritten);
    RunRig r;
    mv().DeviceModel = model;
    mv().OperationError = 1; // a verify of an earlier job found differences
    if (bigListing)
        r.program = srecCatListing();
    // All three options ticked.
    ProgramFormNEW& form = r.open({});
    // Before it is overtyped, the VREF box shows the listing's own value.
    QCOMPARE(r.text("VREFText").text(), QStringLiteral("1234"));
    r.text("VREFText").setText("4321");
    r.text("VEText").setText("777");
    r.start();

    // A run that passes every step shows no box at all.
    QVERIFY(r.env.dialogs.shown().isEmpty());
    QCOMPARE(r.results(), (QStringList{"PASS", "PASS", "PASS", "PASS"}));
    QCOMPARE(r.back("EsitoFlashErase"), displays::Green);
    // The simulated FLASH must equal the memory image of the listing sent, byte for byte.
    QCOMPARE(r.boot.loader().flash(), srec::memoryOf(r.program));
    if (bigListing)
        QVERIFY(r.boot.loader().recordsWritten() > 1000);
    // VREF and VE go into their records as typed; MX40 keeps the listing's VE, hence veWritten.
    QCOMPARE(r.boot.loader().eeprom(),
             eepromMemory(withValue(withValue(PumpParameters, "VREF", 4321), "VE", veWritten)));
    QVERIFY(!r.tmpS19Left());

    // FLASH erase and download, EEPROM erase and download, the application start.
    const QByteArray wire = r.boot.sim().receivedBytes();
    // The FLASH download is "w" and then every record of the listing. "x" must follow it directly,
    // then the EEPROM download starting with its S0 header, and a single "z" ends the wire.
    const QByteArray flash = "w" + concatenated(r.program);
    QVERIFY(wire.startsWith(flash + "x"));
    QVERIFY(wire.mid(flash.size() + 1).startsWith("S0"));
    QVERIFY(wire.endsWith('z'));
    QCOMPARE(wire.count('z'), qsizetype(1));
    QVERIFY(r.allAtSpeed());
    QCOMPARE(r.boot.running(), BootloaderSim::Running::Application);
    // Exactly two pauses come back here, the FLASH erase's and then the EEPROM erase's, in that
    // order.
    QCOMPARE(r.clock.pausesOf(1000), (QList<int>{programminglimits::FlashErasePauseMs,
                                                  programminglimits::EepromErasePauseMs}));

    // A non-zero ControllerTouched is why the exit below sends nothing.
    QVERIFY(form.property("ControllerTouched").toInt() != 0);
    QVERIFY(!r.button("StartCommand").isEnabled());
    QVERIFY(r.button("ExitCommand").isEnabled());
    QCOMPARE(r.child<QLabel>("Operation").text(), QStringLiteral("Application running..."));
    QVERIFY(r.child<QProgressBar>("PBarOperation").isHidden());
    QVERIFY(!r.text("TextOperation").isHidden());
    // After the run Timer1 keeps going, with the running text shown under a hidden progress bar.
    QVERIFY(r.child<QTimer>("Timer1").isActive());
    QCOMPARE(mv().OperationError, std::int16_t(0));

    // The controller was touched: leaving the window sends nothing more.
    r.exit();
    QVERIFY(form.unloaded());
    // Comparing with the bytes taken before exit shows that closing sent none.
    QCOMPARE(r.boot.sim().receivedBytes(), wire);
}

void TestProgramRunSim::stepFailures_data() {
    QTest::addColumn<QByteArray>("eraseAnswer");
    QTest::addColumn<QByteArray>("eepromEraseAnswer"); // after the echo "x"
    QTest::addColumn<QByteArray>("recordAnswer");
    QTest::addColumn<QStringList>("results");
    QTest::addColumn<QStringList>("messages");
    QTest::addColumn<bool>("flashWritten");

    // No Vfp in the FLASH erase answer: the erase fails, the program label stays hidden, and the
    // FLASH stays empty, yet both EEPROM steps pass.
    QTest::newRow("FLASH erase fails with Vfp: program skipped, EEPROM still written")
        << QByteArray("\r\nNo Vfp\r\n") << QByteArray("*") << QByteArray("*")
        << QStringList{"FAIL", "-", "PASS", "PASS"} << QStringList{"Vfp not present", NoApplication}
        << false;
    // Every record answered "*" and CR LF counts as failed in both downloads, while both erases
    // pass.
    QTest::newRow("record answered * and a line end")
        << QByteArray("*") << QByteArray("*") << QByteArray("*\r\n")
        << QStringList{"PASS", "FAIL", "PASS", "FAIL"}
        << QStringList{"Flash program error", "EEprom program error", NoApplication} << true;
    // An "E" after the EEPROM erase echo fails that erase; the EEPROM program label then stays
    // hidden.
    QTest::newRow("EEPROM erase refused: no EEPROM download, no application")
        << QByteArray("*") << QByteArray("E") << QByteArray("*")
        << QStringList{"PASS", "PASS", "FAIL", "-"}
        << QStringList{"EEprom erase error", NoApplication} << true;
}

void TestProgramRunSim::stepFailures() {
    QFETCH(QByteArray, eraseAnswer);
    QFETCH(QByteArray, eepromEraseAnswer);
    QFETCH(QByteArray, recordAnswer);
    QFETCH(QStringList, results);
    QFETCH(QStringList, messages);
    QFETCH(bool, flashWritten);
    RunRig r;
    r.boot.loader().setFlashEraseAnswer(eraseAnswer);
    r.boot.loader().setEepromEraseAnswer(eepromEraseAnswer);
    r.boot.loader().setRecordAnswer(recordAnswer);
    ProgramFormNEW& form = r.open({});
    // Boxes are scripted in the order the run shows them.
    for (const QString& m : messages)
        r.env.dialogs.expectMsg(m);
    r.start();

    QVERIFY(r.env.dialogs.scriptDone());
    QCOMPARE(r.results(), results);
    // The FLASH erase label is green on PASS and red on FAIL.
    QCOMPARE(r.back("EsitoFlashErase"), results[0] == "PASS" ? displays::Green : displays::Red);
    // In every row the first box is titled Warning and the last one Error.
    QCOMPARE(r.env.dialogs.shown().first().title, QStringLiteral("Warning"));
    QCOMPARE(r.env.dialogs.shown().last().title, QStringLiteral("Error"));
    // The FLASH erase pause is taken even when the erase answer fails it.
    QCOMPARE(r.clock.pausesOf(1000).first(), programminglimits::FlashErasePauseMs);
    // The FLASH holds data only when the program step ran.
    QCOMPARE(r.boot.loader().flash().empty(), !flashWritten);
    QCOMPARE(r.clock.pausesOf(1000).last(), programminglimits::EepromErasePauseMs);
    // One EEPROM erasure is counted only when its label shows PASS.
    const bool eepromErased = results[2] == "PASS";
    QCOMPARE(r.boot.loader().eepromErasures(), eepromErased ? 1 : 0);
    // The EEPROM erase command went out once; after a refused one, nothing more.
    const QByteArray wire = r.boot.sim().receivedBytes();
    QCOMPARE(wire.count('x'), qsizetype(1));
    QCOMPARE(wire.endsWith('x'), !eepromErased);
    QVERIFY(!r.tmpS19Left());
    // The application was refused: no "z"; the erase touched the controller.
    QVERIFY(!r.boot.sim().receivedBytes().contains('z'));
    QVERIFY(form.property("ControllerTouched").toInt() != 0);
    // After a run that reached the controller, START stays off whether the run passed or failed.
    QVERIFY(!r.button("StartCommand").isEnabled());
    QVERIFY(r.button("ExitCommand").isEnabled());
}

void TestProgramRunSim::unexpectedFailures_data() {
    QTest::addColumn<QString>("fault");
    QTest::addColumn<QString>("cause"); // named in the text beneath the message
    QTest::addColumn<QStringList>("results");
    QTest::addColumn<bool>("startEnabled");

    // busy: the port never opens, so no label appears and START is given back.
    QTest::newRow("port cannot be opened") << "busy" << "Port COM1 (" << QStringList{"-", "-", "-", "-"}
                                           << true;
    // silent: after five records the bootloader stops answering, so both downloads fail while both
    // erases pass; no Stopped box is shown, so no cause is checked.
    QTest::newRow("bootloader falls silent mid-download")
        << "silent" << "" << QStringList{"PASS", "FAIL", "PASS", "FAIL"} << false;
    // vanish: the device goes away after five records, so the run stops in the FLASH download and
    // the EEPROM labels never appear.
    QTest::newRow("port vanishes mid-download")
        << "vanish" << "Connection lost on port COM1" << QStringList{"PASS", "FAIL", "-", "-"}
        << false;
}

void TestProgramRunSim::unexpectedFailures() {
    QFETCH(QString, fault);
    QFETCH(QString, cause);
    QFETCH(QStringList, results);
    QFETCH(bool, startEnabled);
    // Declared before the rig so it outlives the rig; installed only for the silent row.
    std::optional<FastClock> fast;
    RunRig r;
    r.open({});
    if (fault == "busy") {
        // A path with no device behind it, so COM1 cannot be opened.
        platform::saveSetting("Ports", "COM1", r.env.programFolder() + "/no-such-tty");
    } else if (fault == "silent") {
        // The answer bound of a record passes quickly; the line keeps its pace.
        fast.emplace();
        // Replaces the rig's short-pause clock for this run only.
        platform::setClock(&*fast);
        r.boot.loader().setSilentAfterRecords(5);
        r.boot.loader().setEepromEraseDelay(0); // within the faster erase wait
        r.env.dialogs.expectMsg("Flash program error");
        r.env.dialogs.expectMsg("EEprom program error");
        r.env.dialogs.expectMsg(NoApplication);
    } else if (fault == "vanish") {
        r.boot.vanishAfterRecords(5);
    }
    if (fault != "silent")
        r.env.dialogs.expectMsg(Stopped); // the run's one box, the serial layer shows none
    // The whole run, failure included, must end within five seconds of wall time.
    QElapsedTimer took;
    took.start();
    r.start();

    QVERIFY(r.env.dialogs.scriptDone());
    QVERIFY(took.elapsed() < 5000);
    QCOMPARE(r.results(), results);
    // The silent row has an empty cause, since it shows no Stopped box.
    if (!cause.isEmpty()) {
        const ScriptedDialogs::Shown& shown = r.env.dialogs.shown().last();
        QCOMPARE(shown.text, Stopped);
        QCOMPARE(shown.style, int(platform::MsgStyle::Critical));
        QVERIFY2(shown.informative.contains(cause), qPrintable(shown.informative));
    }
    QVERIFY(!r.tmpS19Left());
    QCOMPARE(r.button("StartCommand").isEnabled(), startEnabled);
    QVERIFY(r.button("ExitCommand").isEnabled());

    // The port was released: the window closes, and tells nothing more
    // unless the run never touched the controller and the port is still away.
    platform::setClock(&r.clock);
    // Only in the busy row is the port still unreachable at closing, so the window says it could
    // not tell the controller to leave its bootloader; the other rows close silently.
    if (fault == "busy")
        r.env.dialogs.expectMsg(
            "The controller was not told to leave its bootloader: the port cannot be opened.");
    r.exit();
    QVERIFY(r.form->unloaded());
    QVERIFY(r.env.dialogs.scriptDone());
}

void TestProgramRunSim::noOption() {
    RunRig r;
    r.open({false, false, false});
    // Ticking and clearing the application box enables START with nothing chosen.
    r.child<QCheckBox>("CheckRunAppl").click();
    r.child<QCheckBox>("CheckRunAppl").click();
    // The only box shown is a critical one, and nothing reaches the controller; START and the
    // option boxes stay usable.
    r.env.dialogs.expectMsg(
        "Please, select one or more options before press the START button.");
    r.start();
    QVERIFY(r.env.dialogs.scriptDone());
    QCOMPARE(r.env.dialogs.shown().last().style, int(platform::MsgStyle::Critical));
    QVERIFY(r.boot.sim().receivedBytes().isEmpty());
    QVERIFY(r.button("StartCommand").isEnabled());
    QVERIFY(r.child<QCheckBox>("CheckFlash").isEnabled());
}

// Every listing a run would program from is tested before the port opens:
// each ticked program listing (CPU and HV) is read whole, as well-formed
// S-records from its header to its end record, and the parameter listing
// loads whole into the control. Listings with any line ends go through.
void TestProgramRunSim::listingsTestedBeforeThePort_data() {
    QTest::addColumn<QString>("listing"); // "program", "hv", "parameter"
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<QString>("beneath"); // "-": accepted

    // 36 bytes at 0x4000 at 16 per record give S0, three S1 records of 16, 16 and 4 bytes, and S9,
    // which is the layout the rows below edit.
    const QByteArray program = srec::listing("0123456789abcdefghijklmnopqrstuvwxyz", 0x4000, 16);
    // The S0 line together with its line end.
    const QByteArray header = program.left(program.indexOf('\n') + 1);
    // From the last "S" onwards: the S9 end record. Hexadecimal digits never contain "S", so this
    // finds the start of that line.
    const QByteArray end = program.mid(program.lastIndexOf('S'));
    // The well-formed listing must be accepted with each kind of line end.
    for (const char* ends : {"CR LF", "LF", "mixed"})
        QTest::newRow(qPrintable(QStringLiteral("program listing, %1 line ends").arg(ends)))
            << "program" << withLineEnds(program, ends) << "-";
    // With Missing the file is deleted and not written again.
    QTest::newRow("program listing missing") << "program" << Missing << "File not found: ";
    QTest::newRow("program listing empty")
        << "program" << QByteArray() << "prog.s19 holds no record";
    // Lines of blanks hold no record either.
    QTest::newRow("program listing of blank lines")
        << "program" << QByteArray("\r\n  \r\n") << "prog.s19 holds no record";
    QTest::newRow("program listing of its header only")
        << "program" << header << "prog.s19 holds no record";
    // S0 and S9 alone are refused: a listing needs at least one data record.
    QTest::newRow("program listing of header and end record only")
        << "program" << header + end << "prog.s19 holds no record";
    // Lines 1 to 5: S0, three S1 records, S9.
    const auto changed = [&](const std::function<void(QList<QByteArray>&)>& change) {
        return changedLines(program, change);
    };
    QTest::newRow("program listing cut at a line end")
        << "program" << changed([](auto& l) { l.remove(3, 2); })
        << "prog.s19: line 3: the last data record, and no end record (S7, S8 or S9) nor count "
           "record (S5, S6) follows it";
    QTest::newRow("program listing without its end record")
        << "program" << changed([](auto& l) { l.removeLast(); }) << "prog.s19: line 4: the last";
    QTest::newRow("bad checksum") << "program" << changed([](auto& l) {
        char& digit = l[2][l[2].size() - 2];
        digit = digit == '0' ? '1' : '0';
    }) << "prog.s19: line 3: its checksum is ";
    QTest::newRow("bad hexadecimal digit")
        << "program" << changed([](auto& l) { l[1][8] = 'G'; })
        << "prog.s19: line 2: \"G\" (character 9) is no hexadecimal digit.";
    QTest::newRow("byte count that does not match the line")
        << "program" << changed([](auto& l) { l[1][3] = '4'; })
        << "prog.s19: line 2: its byte count 14 needs 44 characters, the record has 42.";
    // Inserted before the CR, the blank follows the record's 42 characters as character 43.
    QTest::newRow("blank after a record")
        << "program" << changed([](auto& l) { l[1].insert(l[1].size() - 1, ' '); })
        << "prog.s19: line 2: \" \" (character 43) is no hexadecimal digit.";
    QTest::newRow("unknown record type S4") << "program" << changed([](auto& l) { l[3][1] = '4'; })
                                            << "prog.s19: line 4: unknown record type \"S4\".";
    QTest::newRow("no S-record") << "program" << changed([](auto& l) { l[3] = "; comment\r"; })
                                 << "prog.s19: line 4: no S-record";
    QTest::newRow("header record after the first record")
        << "program" << changed([](auto& l) { l.insert(2, l[0]); })
        << "prog.s19: line 3: a header record (S0) after the first record.";
    QTest::newRow("record after the end record")
        << "program" << changed([](auto& l) { l.append(l[1]); })
        << "prog.s19: line 6: a record after the end record of line 5.";
    // An S5 with count 0002 goes before S9, after three S1 records; its checksum FA is the ones'
    // complement of 03 + 00 + 02 = 05.
    QTest::newRow("S5 count record that does not match")
        << "program" << changed([](auto& l) { l.insert(4, "S5030002FA\r"); })
        << "prog.s19: line 5: the count record says 2 data records, 3 come before it.";
    // Count 0003 matches the three S1 records; its checksum F9 is the ones' complement of 03 + 00
    // + 03 = 06.
    QTest::newRow("good listing with an S5 count record")
        << "program" << changed([](auto& l) { l.insert(4, "S5030003F9\r"); }) << "-";
    // The S5 replaces S9, so a count record can end a listing.
    QTest::newRow("good listing ending with its S5 count record, as srec_cat writes it")
        << "program" << changed([](auto& l) { l.last() = "S5030003F9\r"; }) << "-";
    QTest::newRow("S5 count record before the last data record, no end record")
        << "program" << changed([](auto& l) {
               l.removeLast();
               l.insert(3, "S5030002FA\r");
           })
        << "prog.s19: line 5: the last data record, and no end record";
    // Every character after the leading "S" becomes lower case.
    QTest::newRow("good listing in lower-case hexadecimal") << "program" << changed([](auto& l) {
        for (QByteArray& line : l)
            line = 'S' + line.mid(1).toLower();
    }) << "-";
    // 0x1FFF0 needs 24 bits, so the listing uses S2 data records and an S8 end; the blank lines
    // after the end are accepted.
    QTest::newRow("good listing of S2 records and S8, blank lines after the end")
        << "program"
        << srec::listing("0123456789abcdefghijklmnopqrstuvwxyz", 0x1FFF0, 16) + "\r\n  \r\n"
        << "-";
    // The HV listing is read by the same tests, under the name hv.s19.
    QTest::newRow("HV listing missing") << "hv" << Missing << "File not found: ";
    QTest::newRow("HV listing empty") << "hv" << QByteArray() << "hv.s19 holds no record";
    QTest::newRow("HV listing cut at a line end")
        << "hv" << changed([](auto& l) { l.remove(3, 2); }) << "hv.s19: line 3: the last data";

    // The listing of PumpParameters, written with CR LF.
    const QByteArray parameters = listingText(PumpParameters);
    for (const char* ends : {"CR LF", "LF", "mixed"})
        QTest::newRow(qPrintable(QStringLiteral("parameter listing, %1 line ends").arg(ends)))
            << "parameter" << withLineEnds(parameters, ends) << "-";
    // Records of lines 2 to 6: VREF, VE, crc_fp, P1, GAIN; a bad line 5.
    const auto badLine5 = [&](const QByteArray& line) {
        QList<QByteArray> lines = parameters.split('\n');
        lines[4] = line + "\r";
        return lines.join('\n');
    };
    QTest::newRow("parameter record of two fields")
        << "parameter" << badLine5("2,P1") << "par.txt: line 5 cannot be read.";
    QTest::newRow("parameter record of four fields")
        << "parameter" << badLine5("2,P1,7,8") << "par.txt: line 5 cannot be read.";
    // A size of 3 is refused; the monitor-mode rows name the allowed sizes as 1, 2 or 4.
    QTest::newRow("parameter record of size 3")
        << "parameter" << badLine5("3,P1,7") << "par.txt: line 5 cannot be read.";
    // An empty line before a later record is refused.
    QTest::newRow("empty line between parameter records")
        << "parameter" << badLine5("") << "par.txt: line 5 cannot be read.";
    // Lines that hold no record after the last one, as editors leave them;
    // one with a record after it would move that record's address.
    QTest::newRow("parameter listing ending with an empty line")
        << "parameter" << parameters + "\r\n"
        << "-";
    QTest::newRow("parameter listing ending with lines of blanks")
        << "parameter" << parameters + "   \r\n\r\n \r\n"
        << "-";
    QTest::newRow("parameter listing ending with empty lines, LF line ends")
        << "parameter" << withLineEnds(parameters, "LF") + "\n\n"
        << "-";
    QTest::newRow("parameter listing ending with blanks without a line end")
        << "parameter" << parameters + "\r\n  "
        << "-";
    QTest::newRow("empty lines, then a parameter record")
        << "parameter" << parameters + "\r\n \r\n1,LAST,7\r\n"
        << "par.txt: line 7 cannot be read.";
    QTest::newRow("a TAB after the last parameter record: no blank")
        << "parameter" << parameters + "\t\r\n"
        << "par.txt: line 7 cannot be read.";
    QTest::newRow("parameter size no number")
        << "parameter" << badLine5("two,P1,7") << "line 5 of ";
    QTest::newRow("parameter value no number")
        << "parameter" << badLine5("1,P1,seven") << "line 5 of ";
    // 4294967296 is 2^32, one more than 32 bits hold.
    QTest::newRow("parameter value beyond 32 bits")
        << "parameter" << badLine5("4,P1,4294967296") << "line 5 of ";
    // Replaces the address line with one whose sum, 2147483647 + 1 = 2^31, is beyond the largest
    // signed 32-bit value.
    QTest::newRow("address line beyond 32 bits")
        << "parameter" << "2147483647+1\r\n" + parameters.mid(parameters.indexOf('\n') + 1)
        << "address line of ";
    // An empty file has no address line.
    QTest::newRow("parameter listing empty")
        << "parameter" << QByteArray() << "has no address line";
    // An address line alone holds no record.
    QTest::newRow("parameter listing of its address line only")
        << "parameter" << QByteArray("&HB600\r\n") << "par.txt holds no record.";
    QTest::newRow("parameter listing missing") << "parameter" << Missing << "File not found: ";
}

void TestProgramRunSim::listingsTestedBeforeThePort() {
    QFETCH(QString, listing);
    QFETCH(QByteArray, text);
    QFETCH(QString, beneath);
    RunRig r;
    // A small program for the rows that test the other listings.
    r.program = srec::listing("the program", 0x4000);
    // The HV rows tick HV FLASH on a splitter box whose listing is hv.s19 in the program folder.
    if (listing == "hv") {
        mv().DeviceModel = models::SplitterBox;
        platform::saveSetting("Settings", "ProgramHV", r.env.programFolder() + "/hv.s19");
        platform::saveSetting("Settings", "CFEPHV", "1");
    }
    if (listing == "program")
        r.program = text;
    r.open({});
    // The listing as it is when START is pressed.
    const QString name = listing == "program" ? "prog.s19" : listing == "hv" ? "hv.s19" : "par.txt";
    const QString path = r.env.programFolder() + "/" + name;
    // Deleted first, so Missing leaves no file at all.
    QFile::remove(path);
    if (text != Missing)
        r.env.writeProgramFile(name, text);
    const QString refusal = listing == "parameter" ? "Parameter Listing: File not found."
                                                   : "Program Listing: File not found.";
    if (refusedAtStart(r, refusal, beneath))
        return;
    // An accepted listing is followed by a run that passes every step.
    QVERIFY(r.env.dialogs.shown().isEmpty());
    QCOMPARE(r.results(), (QStringList{"PASS", "PASS", "PASS", "PASS"}));
    // The memory is compared with the LF form of the listing, so the line ends it was written with
    // make no difference.
    QCOMPARE(r.boot.loader().flash(), srec::memoryOf(withLineEnds(r.program, "LF")));
    QCOMPARE(r.boot.loader().eeprom(), eepromMemory(PumpParameters));
}

// Through the monitor mode the listing is read after the FLASH was programmed
// and the application started: the download's own readings of it run with
// the other listing tests, and a listing they refuse stops the run with
// nothing sent.
void TestProgramRunSim::monitorListingTestedBeforeThePort_data() {
    QTest::addColumn<QByteArray>("more"); // lines after the listing's records (lines 2 to 6)
    QTest::addColumn<QString>("beneath"); // "-": accepted

    QTest::newRow("record of two fields")
        << QByteArray("2,GAIN\r\n") << "par.txt, line 7: a record is size, name and value";
    QTest::newRow("record of size 3")
        << QByteArray("3,P2,7\r\n") << "par.txt, line 7: the size 3 is not 1, 2 or 4";
    QTest::newRow("value without a byte image")
        << QByteArray("4,BIG,200000000000000\r\n")
        << "par.txt, line 7: the value 200000000000000 does not fit";
    // The refusal is matched only by the word Overflow.
    QTest::newRow("CRC_FP value beyond 32 bits")
        << QByteArray("4,CRC_FP,4294967296\r\n") << "Overflow";
    QTest::newRow("empty line, then a record")
        << QByteArray("\r\n1,LAST,7\r\n") << "par.txt, line 7: a record is size, name and value";
    // Empty lines and lines of blanks after the records are accepted here too.
    QTest::newRow("empty lines and blanks after the last record")
        << QByteArray("\r\n  \r\n") << "-";
}

void TestProgramRunSim::monitorListingTestedBeforeThePort() {
    QFETCH(QByteArray, more);
    QFETCH(QString, beneath);
    // Monitor mode: 9600 baud with EepromByBoot off, so open() writes the "&H100" address line.
    RunRig r(lines::Slow);
    mv().EepromByBoot = false;
    r.program = srec::listing("the program", 0x4000);
    r.open({true, true, true}, PumpParameters, more);
    const QString refusal = "Parameter Listing: File not found.";
    if (refusedAtStart(r, refusal, beneath))
        return;
    QVERIFY(r.env.dialogs.shown().isEmpty());
    // In a monitor-mode run the EEPROM labels stay hidden; only the FLASH steps show PASS.
    QCOMPARE(r.results(), (QStringList{"PASS", "PASS", "-", "-"}));
    QCOMPARE(r.boot.loader().flash(), srec::memoryOf(r.program));
    QCOMPARE(r.boot.running(), BootloaderSim::Running::Application);
    // 6699 = 0x1A2B, i.e. 26 × 256 + 43.
    QCOMPARE(r.text("CRCParText").text(), QStringLiteral("1A2B")); // crc_fp 6699
    QVERIFY(r.button("CRCCommand").isEnabled());
}

// A typed VREF or VE goes into its record of the listing; one the record's
// bytes cannot hold (-2^(8n-1) to 2^(8n)-1 for n bytes) would reach the
// EEPROM cut to them, so the run stops before anything is sent.
void TestProgramRunSim::typedValuesHeldByTheirRecords_data() {
    QTest::addColumn<QString>("model");
    QTest::addColumn<int>("vrefSize");
    QTest::addColumn<int>("veSize");
    QTest::addColumn<QString>("vref");
    QTest::addColumn<QString>("ve");
    QTest::addColumn<QString>("beneath"); // "-": written as typed
    // The VREF in the listing, 1234 unless a row says otherwise.
    QTest::addColumn<qint32>("listedVref");

    // Adds one row; listedVref defaults to 1234.
    const auto row = [](const char* name, const QString& model, int vrefSize, int veSize,
                        const QString& vref, const QString& ve, const QString& beneath,
                        qint32 listedVref = 1234) {
        QTest::newRow(name) << model << vrefSize << veSize << vref << ve << beneath << listedVref;
    };
    const QString pump = "Pump 700";
    // For n = 1: -2^7 = -128 up to 2^8 - 1 = 255.
    const QString oneByte = "its record of 1 byte holds -128 to 255.";
    // For n = 2: -2^15 = -32768 up to 2^16 - 1 = 65535.
    const QString twoBytes = "its record of 2 bytes holds -32768 to 65535.";
    // 255 is the top of one byte, so it is written as typed.
    row("VE 255 in one byte", pump, 2, 1, "1234", "255", "-");
    row("VE 256 in one byte", pump, 2, 1, "1234", "256",
        "VE = \"256\" cannot be written: " + oneByte);
    row("VE 300 in one byte", pump, 2, 1, "1234", "300",
        "VE = \"300\" cannot be written: " + oneByte);
    // VEText takes digits only; VREFText any text.
    row("VREF -128 in one byte", pump, 1, 2, "-128", "500", "-");
    row("VREF -129 in one byte", pump, 1, 2, "-129", "500",
        "VREF = \"-129\" cannot be written: " + oneByte);
    row("VREF 255.5 in one byte: rounded to 256", pump, 1, 2, "255.5", "500",
        "VREF = \"255.5\" cannot be written: " + oneByte);
    row("VE 70000 in two bytes", pump, 2, 2, "1234", "70000",
        "VE = \"70000\" cannot be written: " + twoBytes);
    row("VREF 65535 in two bytes", pump, 2, 2, "65535", "500", "-");
    row("VREF -32768 in two bytes", pump, 2, 2, "-32768", "500", "-");
    row("VREF 65536 in two bytes", pump, 2, 2, "65536", "500",
        "VREF = \"65536\" cannot be written: " + twoBytes);
    row("VREF 70000 in two bytes", pump, 2, 2, "70000", "500",
        "VREF = \"70000\" cannot be written: " + twoBytes);
    row("VREF -32769 in two bytes", pump, 2, 2, "-32769", "500",
        "VREF = \"-32769\" cannot be written: " + twoBytes);
    // Four bytes hold both 70000 and the lowest 32-bit value.
    row("VREF 70000 in four bytes", pump, 4, 2, "70000", "500", "-");
    row("VREF -2147483648 in four bytes", pump, 4, 2, "-2147483648", "500", "-");
    row("VE 300 in one byte on MX40, which does not write it", models::Mx40, 2, 1, "1234", "300",
        "-");
    // The listing's own value reaches the EEPROM as its low bytes.
    row("the listing's own VREF 70000 in two bytes, untouched", pump, 2, 2, "70000", "500", "-",
        70000);
}

void TestProgramRunSim::typedValuesHeldByTheirRecords() {
    QFETCH(QString, model);
    QFETCH(int, vrefSize);
    QFETCH(int, veSize);
    QFETCH(QString, vref);
    QFETCH(QString, ve);
    QFETCH(QString, beneath);
    QFETCH(qint32, listedVref);
    RunRig r;
    r.program = srec::listing("the program", 0x4000);
    mv().DeviceModel = model;
    // VREF and VE take their sizes from the row; crc_fp and P1 stay fixed.
    QList<ParameterRecord> parameters = {
        {vrefSize, "VREF", listedVref}, {veSize, "VE", 50}, {4, "crc_fp", 6699}, {1, "P1", 7}};
    r.open({}, parameters);
    // Before it is overtyped, the VREF box shows the listing's value.
    QCOMPARE(r.text("VREFText").text(), QString::number(listedVref));
    r.text("VREFText").setText(vref);
    r.text("VEText").setText(ve);
    const QString refusal = "The EEPROM image cannot be made: nothing was erased.";
    if (refusedAtStart(r, refusal, beneath))
        return;
    QVERIFY(r.env.dialogs.shown().isEmpty());
    QCOMPARE(r.results(), (QStringList{"PASS", "PASS", "PASS", "PASS"}));
    // The expected EEPROM has the typed VREF, and the typed VE except on MX40, where the listing's
    // 50 stays.
    parameters = withValue(parameters, "VREF", vref.toInt());
    if (model != models::Mx40)
        parameters = withValue(parameters, "VE", ve.toInt());
    QCOMPARE(r.boot.loader().eeprom(), eepromMemory(parameters));
}

// Everything the EEPROM step needs is made before anything is erased: the
// values of VREF and VE as whole numbers, an image within its size, written
// where it can be.
void TestProgramRunSim::eepromInputsTestedBeforeThePort_data() {
    QTest::addColumn<QString>("model");
    QTest::addColumn<QString>("vref");
    QTest::addColumn<QString>("ve");
    QTest::addColumn<int>("moreRecords"); // 4-byte records after the listing's own
    QTest::addColumn<bool>("folderGone");
    QTest::addColumn<QString>("beneath"); // "-": accepted

    QTest::newRow("VREF emptied") << "Pump 700" << "" << "500" << 0 << false
                                  << "The parameter control refused VREF = \"\"";
    QTest::newRow("VREF 25OO") << "Pump 700" << "25OO" << "500" << 0 << false
                               << "The parameter control refused VREF = \"25OO\"";
    QTest::newRow("VE emptied") << "Pump 700" << "1234" << "" << 0 << false
                                << "The parameter control refused VE = \"\"";
    QTest::newRow("VE emptied on MX40, which does not write it")
        << models::Mx40 << "1234" << "" << 0 << false << "-";
    // 254 extra records of 4 bytes make 13 + 1016 = 1029 bytes, past 1025; M253, the 254th, is the
    // first that no longer fits.
    QTest::newRow("parameters beyond the image")
        << "Pump 700" << "1234" << "500" << 254 << false
        << "parameter M253 needs EEPROM bytes beyond the 1025 of the image";
    // 253 extra records make 13 + 1012 = 1025 bytes, the image exactly full.
    QTest::newRow("parameters that fill the image")
        << "Pump 700" << "1234" << "500" << 253 << false << "-";
    // The test replaces <folder> with the real program folder.
    QTest::newRow("program folder gone")
        << "Pump 700" << "1234" << "500" << 0 << true << "cannot write <folder>/gone/tmp.s19:";
}

void TestProgramRunSim::eepromInputsTestedBeforeThePort() {
    QFETCH(QString, model);
    QFETCH(QString, vref);
    QFETCH(QString, ve);
    QFETCH(int, moreRecords);
    QFETCH(bool, folderGone);
    QFETCH(QString, beneath);
    RunRig r;
    r.program = srec::listing("the program", 0x4000);
    mv().DeviceModel = model;
    // The listing's 13 bytes and 4 for each further record, of 1025.
    QList<ParameterRecord> parameters = PumpParameters;
    // Named M0, M1 and so on, each with the value k.
    for (int k = 0; k < moreRecords; ++k)
        parameters.append({4, QStringLiteral("M%1").arg(k), k});
    r.open({}, parameters);
    r.text("VREFText").setText(vref);
    r.text("VEText").setText(ve);
    // The folder setting now names a directory that does not exist, so the temporary S-record file
    // cannot be written there.
    if (folderGone)
        platform::saveSetting("Settings", "ProgramFolder", r.env.programFolder() + "/gone");
    const QString refusal = "The EEPROM image cannot be made: nothing was erased.";
    // replace() changes the fetched copy, putting the real folder into the expected text.
    if (refusedAtStart(r, refusal, beneath.replace("<folder>", r.env.programFolder())))
        return;
    QVERIFY(r.env.dialogs.shown().isEmpty());
    QCOMPARE(r.results(), (QStringList{"PASS", "PASS", "PASS", "PASS"}));
    // The expected image changes VREF only.
    QCOMPARE(r.boot.loader().eeprom(), eepromMemory(withValue(parameters, "VREF", vref.toInt())));
    QVERIFY(!r.tmpS19Left());
}

void TestProgramRunSim::compatibility_data() {
    QTest::addColumn<QString>("crcName");
    QTest::addColumn<QString>("crcValue");
    // Stored in RevisionData.RevCrcParStructure and compared with the listing's crc_fp value as
    // hexadecimal text.
    QTest::addColumn<QString>("window404");
    QTest::addColumn<bool>("flash");
    QTest::addColumn<QString>("refusal"); // "" when the run goes on

    const QString incompatible =
        "Update not possible.\r\nParameters file incompatible with Program listing.";
    const QString unreadable = "Parameter Listing: File not found.";
    // 6699 = 0x1A2B, so the listing matches.
    QTest::newRow("6699 against 1A2B") << "crc_fp" << "6699" << "1A2B" << false << "";
    // The letter case of the hexadecimal text does not matter.
    QTest::newRow("6699 against 1a2b") << "crc_fp" << "6699" << "1a2b" << false << "";
    // 0x1C00 = 7168, not 6699, so the run is refused.
    QTest::newRow("6699 against 1C00") << "crc_fp" << "6699" << "1C00" << false << incompatible;
    // Reading stops at the first non-hexadecimal character, so "1A2BX9" compares as 1A2B.
    QTest::newRow("hex digits end at the first other character")
        << "crc_fp" << "6699" << "1A2BX9" << false << "";
    // With only an upper-case CRC_FP record, the listing is refused as unreadable here.
    QTest::newRow("listing with CRC_FP only") << "CRC_FP" << "6699" << "1A2B" << false << unreadable;
    QTest::newRow("crc_fp value no number") << "crc_fp" << "1A2B" << "1A2B" << false << unreadable;
    // With FLASH ticked the comparison is skipped.
    QTest::newRow("FLASH ticked too: no check") << "crc_fp" << "6699" << "1C00" << true << "";
}

void TestProgramRunSim::compatibility() {
    QFETCH(QString, crcName);
    QFETCH(QString, crcValue);
    QFETCH(QString, window404);
    QFETCH(bool, flash);
    QFETCH(QString, refusal);
    RunRig r;
    mv().BackupState = backupstate::Done;
    mv().RevisionData.RevCrcParStructure = window404;
    // An address line and four records, with crc_fp named and valued by the row.
    const QString listing = "&HB600\r\n2,VREF,1234\r\n2,VE,500\r\n4," + crcName + "," + crcValue +
                            "\r\n1,P1,7\r\n";
    // EEPROM is always ticked and the application never; FLASH follows the row.
    r.open({flash, true, false});
    // The listing the check reads is given through ParameterFile after the window has opened.
    mv().ParameterFile = r.env.writeProgramFile("par.txt", listing.toLatin1());
    // A matching listing leads to the import question, answered No; a refused one shows only the
    // refusal.
    if (refusal.isEmpty())
        r.env.dialogs.expectMsg(ImportQuestion, MsgResult::No);
    else
        r.env.dialogs.expectMsg(refusal);
    r.start();

    QVERIFY(r.env.dialogs.scriptDone());
    if (!refusal.isEmpty()) {
        // A refusal sends nothing and leaves START and the EEPROM box usable.
        QVERIFY(r.boot.sim().receivedBytes().isEmpty());
        QVERIFY(r.button("StartCommand").isEnabled());
        QVERIFY(r.child<QCheckBox>("CheckEeprom").isEnabled());
        return;
    }
    QCOMPARE(r.env.dialogs.shown().first().title, QStringLiteral("Import Calibration"));
    // The style flags are added together: a question with Yes and No buttons.
    QCOMPARE(r.env.dialogs.shown().first().style,
             int(platform::MsgStyle::Question + platform::MsgStyle::YesNo));
    // After No, the EEPROM download still passes.
    QCOMPARE(r.results().last(), QStringLiteral("PASS"));
}

void TestProgramRunSim::monitorModeEntry_data() {
    QTest::addColumn<QString>("monitor"); // "first", "third", "never"
    QTest::addColumn<int>("answer");      // to the question; 0: not asked
    QTest::addColumn<QStringList>("writes");
    QTest::addColumn<QString>("dialogue");
    QTest::addColumn<bool>("crcShown");

    // After the "z" that starts the application, each probe is "U" and then CR, all at 9600.
    const QString twoProbes = "z@9600 U@9600 CR@9600 U@9600 CR@9600";
    // A third probe follows the write of 1 to window 500.
    const QString threeProbes = twoProbes + " U@9600 CR@9600";
    // The monitor answers the first probe, so nothing is written.
    QTest::newRow("QE at the first probe") << "first" << 0 << QStringList{} << twoProbes << true;
    // The monitor answers only after the write request, which appears as W500=1.
    QTest::newRow("QE at the third probe only")
        << "third" << 0 << QStringList{"W500=1"} << threeProbes << true;
    QTest::newRow("never, Yes: the CRC shown all the same")
        << "never" << int(MsgResult::Yes) << QStringList{"W500=1"} << threeProbes << true;
    QTest::newRow("never, No: the run ends")
        << "never" << int(MsgResult::No) << QStringList{"W500=1"} << threeProbes << false;
}

void TestProgramRunSim::monitorModeEntry() {
    QFETCH(QString, monitor);
    QFETCH(int, answer);
    QFETCH(QStringList, writes);
    QFETCH(QString, dialogue);
    QFETCH(bool, crcShown);
    // Monitor mode: 9600 baud, with the EEPROM not written by the bootloader.
    RunRig r(lines::Slow);
    mv().EepromByBoot = false;
    // Set to 1 so that the run resetting it to 0 can be seen.
    mv().OperationError = 1;
    if (monitor == "third")
        r.boot.setMonitorOnRequest(true);
    // An empty reply: the monitor never answers.
    if (monitor == "never")
        r.boot.setMonitorReply(QByteArray());
    // Only EEPROM and the application are ticked; crc_fp 43707 = 0xAABB, i.e. 170 × 256 + 187.
    ProgramFormNEW& form = r.open({false, true, true},
                                  withValue(PumpParameters, "crc_fp", 43707));
    // The question is scripted only in the never rows.
    if (answer)
        r.env.dialogs.expectMsg(NoMonitor, answer);
    r.start();

    QVERIFY(r.env.dialogs.scriptDone());
    QCOMPARE(r.boot.dialogue(), dialogue);
    QCOMPARE(r.writes(), writes);
    QCOMPARE(r.boot.running(), BootloaderSim::Running::Application);
    QCOMPARE(mv().OperationError, std::int16_t(0));
    // The three CRC controls are either all shown or all hidden.
    for (const char* name : {"CRCParLabel", "CRCParText", "CRCCommand"})
        QCOMPARE(!r.child<QWidget>(name).isHidden(), crcShown);
    if (crcShown) {
        QCOMPARE(r.text("CRCParText").text(), QStringLiteral("AABB"));
        // The CRC is shown selected in full.
        QCOMPARE(r.text("CRCParText").selectedText(), QStringLiteral("AABB"));
        QVERIFY(r.button("CRCCommand").isEnabled());
    }
    // The monitor-mode start touched nothing: START stays off, EXIT on.
    QCOMPARE(form.property("ControllerTouched").toInt(), 0);
    QVERIFY(!r.button("StartCommand").isEnabled());
    QVERIFY(r.button("ExitCommand").isEnabled());
    QVERIFY(r.results() == (QStringList{"-", "-", "-", "-"}));
}

// A monitor that answers fewer characters than a probe awaits ("QE" CR) has
// each probe wait its full second; the run sleeps through them, where a wait
// that turns while some characters wait takes about all of its time.
void TestProgramRunSim::shortMonitorAnswerSleeps() {
    RunRig r(lines::Slow);
    mv().EepromByBoot = false;
    r.boot.setMonitorReply("QE\r");
    r.open({false, true, true}, withValue(PumpParameters, "crc_fp", 43707));
    // costOf measures the wall time and the CPU time of the run.
    const CallCost cost = costOf([&] { r.start(); });

    QVERIFY(r.env.dialogs.scriptDone());
    QCOMPARE(r.boot.dialogue(), QString("z@9600 U@9600 CR@9600 U@9600 CR@9600 U@9600 CR@9600"));
    QCOMPARE(r.writes(), QStringList()); // the answer begins with "QE"
    QVERIFY(!r.child<QWidget>("CRCParText").isHidden());
    // Three probe waits of about a second each take at least 2.9 s of wall time.
    QVERIFY2(cost.wallMs >= 2900, qPrintable(QString::number(cost.wallMs)));
    // CPU use below a quarter of the wall time shows the waits slept rather than turned.
    QVERIFY2(
        cost.cpuSeconds < 0.25 * cost.wallMs / 1000.0,
        qPrintable(QStringLiteral("%1 s of CPU in %2 ms").arg(cost.cpuSeconds).arg(cost.wallMs)));
}

// A line that keeps talking where the monitor should answer: the first
// probe's wait ends with its count of characters (no second probe), the
// write of window 500 with its count, and the operator is asked within the
// probes' and the write's bounds.
void TestProgramRunSim::monitorProbesOnATalkingLine() {
    using namespace programminglimits;
    RunRig r(lines::Slow);
    mv().EepromByBoot = false;
    r.boot.setMonitorReply(QByteArray());
    r.open({false, true, true}, withValue(PumpParameters, "crc_fp", 43707));
    r.env.dialogs.expectMsg(NoMonitor, MsgResult::No);
    keepTalking(r.boot.sim(), 20);
    QElapsedTimer wall;
    wall.start();
    r.start();

    QVERIFY(r.env.dialogs.scriptDone());
    QCOMPARE(r.boot.dialogue(), QString("z@9600 U@9600 CR@9600 U@9600 CR@9600"));
    // Seconds to send, at the line's speed, twice the write attempts per framing times the reply
    // limit in characters.
    const double writeCut =
        secondsToSay(2 * linklimits::WriteAttemptsPerFraming * linklimits::ReplyLimitChars);
    // The bound is three probe waits, plus that write time and half a second.
    QVERIFY2(wall.elapsed() < 3 * MonitorProbeMs + 1000 * (writeCut + 0.5),
             qPrintable(QString::number(wall.elapsed())));
}

void TestProgramRunSim::closing_data() {
    QTest::addColumn<QString>("line");
    QTest::addColumn<bool>("closeBox");
    QTest::addColumn<bool>("erased");
    QTest::addColumn<QString>("dialogue"); // of the closing
    // Untouched controller: closing sends "z" at the line's speed.
    QTest::newRow("EXIT right after opening, 38400") << lines::Fast << false << false << "z@38400";
    QTest::newRow("close box right after opening, 9600") << lines::Slow << true << false << "z@9600";
    // After an erase, closing sends nothing, by EXIT or by the close box.
    QTest::newRow("EXIT after an erase: nothing sent") << lines::Fast << false << true << "";
    QTest::newRow("close box after an erase: nothing sent") << lines::Fast << true << true << "";
}

void TestProgramRunSim::closing() {
    QFETCH(QString, line);
    QFETCH(bool, closeBox);
    QFETCH(bool, erased);
    QFETCH(QString, dialogue);
    RunRig r(line);
    // FLASH is ticked only in the erased rows.
    r.open({erased, false, false});
    if (erased) {
        r.boot.loader().setRecordAnswer("#\r\n? "); // the program step fails at once
        r.env.dialogs.expectMsg("Flash program error");
        r.start();
        // The erase passed before the program step failed.
        QCOMPARE(r.results().first(), QStringLiteral("PASS"));
        // Clears what the run sent, so only closing's bytes are checked below.
        r.boot.sim().clearTranscript();
    }
    // The close box and EXIT must behave alike.
    if (closeBox)
        r.form->close();
    else
        r.exit();
    QVERIFY(r.env.dialogs.scriptDone());
    QVERIFY(r.form->unloaded());
    if (erased) {
        // No byte arrives within 300 ms after closing.
        QVERIFY(!r.boot.sim().waitForReceived(1, 300));
        return;
    }
    // Closing sends its "z" within a second.
    QVERIFY(r.boot.sim().waitForReceived(1, 1000));
    QCOMPARE(r.boot.sim().receivedBytes(), QByteArray("z"));
    QCOMPARE(r.boot.dialogue(), dialogue);
    QCOMPARE(r.boot.running(), BootloaderSim::Running::Application);
}

void TestProgramRunSim::closingPortUnavailable() {
    RunRig r;
    r.open({false, false, false});
    // The port is taken away after opening, so closing cannot reach the controller.
    platform::saveSetting("Ports", "COM1", r.env.programFolder() + "/no-such-tty");
    r.env.dialogs.expectMsg(
        "The controller was not told to leave its bootloader: the port cannot be opened.");
    r.exit();
    QVERIFY(r.env.dialogs.scriptDone());
    // The informative text names the port's path.
    QVERIFY(r.env.dialogs.shown().last().informative.contains("no-such-tty"));
    // The window closes all the same.
    QVERIFY(r.form->unloaded());
}

// While a run waits, the HV boxes are held as they were at START, and
// neither START (pressed all the same) nor the close box starts a second run
// or closes the window under it; the run's end gives the HV boxes back.
void TestProgramRunSim::secondStartDuringRun() {
    RunRig r;
    // A splitter box with an HV listing, so the HV boxes are in play.
    mv().DeviceModel = models::SplitterBox;
    platform::saveSetting("Settings", "ProgramHV", "/hv/module.s19");
    // The FLASH erase is answered after 300 ms, which leaves time for the 100 ms single shot to
    // act during the run.
    r.boot.loader().setFlashEraseAnswer("*", 300);
    r.open({true, false, true});
    QCheckBox& runHv = r.child<QCheckBox>("CheckRunHV");
    bool tried = false;
    // Runs inside the run's wait, because the window's waits let events run.
    QTimer::singleShot(100, r.form.get(), [&] {
        QTest::mouseClick(&runHv, Qt::LeftButton);
        // The click is taken, but CheckRunHV stays as START found it: unchecked.
        QVERIFY(!runHv.isChecked());
        QVERIFY(!r.button("StartCommand").isEnabled());
        // Calls the slot directly, since the disabled START button would ignore a click.
        QMetaObject::invokeMethod(r.form.get(), "on_StartCommand_clicked");
        r.form->close();
        tried = true;
    });
    r.start();
    // The timer fired during the run.
    QVERIFY(tried);
    QVERIFY(r.env.dialogs.shown().isEmpty());
    // The HV box is usable again once the run ends.
    QVERIFY(runHv.isEnabled());
    QVERIFY(!r.form->unloaded());
    // One erase and one "w" show that no second run started.
    QCOMPARE(r.boot.loader().flashErasures(), 1);
    QCOMPARE(r.boot.sim().receivedBytes().count('w'), qsizetype(1));
    // FLASH erase and program both passed.
    QCOMPARE(r.results().mid(0, 2), (QStringList{"PASS", "PASS"}));
}

void TestProgramRunSim::calibrationNotSaved_data() {
    QTest::addColumn<QString>("way"); // "Close", "close box", "load fails"
    QTest::newRow("Close: abandoned") << "Close";
    QTest::newRow("close box") << "close box";
    QTest::newRow("the window closed itself while loading") << "load fails";
}

void TestProgramRunSim::calibrationNotSaved() {
    QFETCH(QString, way);
    RunRig r;
    mv().BackupState = backupstate::Done;
    // Meridallo with a VREF that is no number makes the calibration load fail; Maker with 2222
    // lets the Calibration dialog open.
    mv().CurrentCustomer = way == "load fails" ? customers::Meridallo : customers::Maker;
    // One calibration entry, at index 0: VREF.
    mv().CalibLast = 0;
    mv().CalibNames[0] = "VREF";
    mv().CalibValues[0] = way == "load fails" ? "not a number" : "2222";
    // Eleven section lines, each the shared tag.
    fixture::setSectionLines(mv(), QStringList(11, fixture::SharedTag));
    // The identification words are appended after the parameter records.
    ProgramFormNEW& form = r.open({true, true, true}, PumpParameters, identificationWords());
    r.env.dialogs.expectMsg(ImportQuestion, MsgResult::Yes);
    if (way == "load fails")
        r.env.dialogs.expectMsg("Impossible to complete the calibration import");
    // Object names of the modal dialogs opened during the run.
    QStringList modals;
    // Stands in for a modal exec: shows the dialog, closes it with its Close button or with
    // close(), and returns its result.
    r.env.dialogs.onModal([&](QDialog& d) {
        modals << d.objectName();
        d.show();
        if (way == "Close")
            QTest::mouseClick(d.findChild<QToolButton*>("CmdClose"), Qt::LeftButton);
        else
            d.close();
        return d.result();
    });
    form.show();
    r.start();

    QVERIFY(r.env.dialogs.scriptDone());
    QCOMPARE(modals, way == "load fails" ? QStringList{} : QStringList{"Calibration"});
    // Closing the dialog either way leaves the calibration not marked aborted.
    QCOMPARE(mv().CalibAborted, std::uint8_t(0));
    // The window hides itself without unloading and sends nothing.
    QVERIFY(form.isHidden());
    QVERIFY(!form.unloaded());
    QVERIFY(r.boot.sim().receivedBytes().isEmpty());
    // Nothing was disabled: the next device job finds the window as it was.
    QVERIFY(r.button("StartCommand").isEnabled());
    QVERIFY(r.child<QCheckBox>("CheckEeprom").isEnabled());
    QCOMPARE(r.results(), (QStringList{"-", "-", "-", "-"}));
}

void TestProgramRunSim::crcDisplay_data() {
    QTest::addColumn<QByteArray>("records");
    QTest::addColumn<QString>("shown"); // "-": none
    // 43707 = 0xAABB.
    QTest::newRow("43707") << QByteArray("4,CRC_FP,43707\r\n") << "AABB";
    // In two bytes -21829 is 65536 - 21829 = 43707, also AABB.
    QTest::newRow("-21829") << QByteArray("2,CRC_FP,-21829\r\n") << "AABB";
    // Always four hexadecimal digits, padded with zeros.
    QTest::newRow("5") << QByteArray("2,CRC_FP,5\r\n") << "0005";
    // 4660 = 0x1234; the name matches in any letter case.
    QTest::newRow("any letter case") << QByteArray("2,Crc_fp,4660\r\n") << "1234";
    // With two CRC_FP records, the later one, 2, is shown.
    QTest::newRow("a later record wins")
        << QByteArray("2,crc_fp,1\r\n1,P1,7\r\n2,CRC_FP,2\r\n") << "0002";
    // With no CRC_FP record there is no value, shown as "-".
    QTest::newRow("no such record") << QByteArray("2,CRC,5\r\n") << "-";
    // The download reads these names as CRC_FP too.
    QTest::newRow("a blank after the name") << QByteArray("2,CRC_FP ,6699\r\n") << "1A2B";
    QTest::newRow("blanks around the name") << QByteArray("2,  CRC_FP  ,6699\r\n") << "1A2B";
}

void TestProgramRunSim::crcDisplay() {
    QFETCH(QByteArray, records);
    QFETCH(QString, shown);
    TestEnvironment env;
    const QString path = env.writeProgramFile("par.txt", "&HB600\r\n2,VREF,1\r\n" + records);
    // crcDisplay reads the listing file directly; an empty optional becomes "-".
    QCOMPARE(runlistings::crcDisplay(path).value_or("-"), shown);
}

// Builds the application object and runs each private slot of the class as a test.
QTEST_MAIN(TestProgramRunSim)
#include "tst_programrun_sim.moc"
