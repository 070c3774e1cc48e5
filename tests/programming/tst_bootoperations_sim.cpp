// Bootloader operations through the real serial layer against the simulated
// bootloader: its memories must hold exactly what the listings say.
#include "BootOpsFixture.h"
#include "BootloaderSim.h"
#include "Clock.h"
#include "ListingItems.h"
#include "ModuleValues.h"
#include "ProgramFolder.h"
#include "ProgrammingLimits.h"
#include "RuntimeError.h"
#include "SRecords.h"
#include "ScaledClock.h"
#include "SerialCommPort.h"
#include "Settings.h"
#include "SharedNames.h"
#include "TestEnvironment.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTest>
#include <optional>

using namespace programming;
using platform::RuntimeError;

// Each slot runs against a fresh OnSim that init builds and cleanup destroys, so the simulated
// bootloader's memories, the dialog log and the open port never carry over from one test or data
// row to the next.
class TestBootOperationsSim : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void flashEraseAndProgram_data();
    void flashEraseAndProgram();
    void eepromEraseAndProgram_data();
    void eepromEraseAndProgram();
    void recordAnsweredWithLineEnd();
    void eraseFailsWithVfp();
    void bootloaderFallsSilent();
    void portVanishesMidDownload_data();
    void portVanishesMidDownload();

private:
    // Bundles one test's world: the environment, the simulated bootloader, the real serial port,
    // two recording displays and the control image, with the BootOperations under test last. The
    // members build in declaration order, so everything ops takes by reference exists before ops
    // does.
    struct OnSim {
        TestEnvironment env;
        BootloaderSim boot;
        platform::SerialCommPort port;
        RecordingDisplay display;
        RecordingDisplay displayHV;
        ControlImage image;
        BootOperations ops{port, display, displayHV, image};

        // Messages are all accepted, so warnings land in the dialog log instead of blocking. COM1
        // is pointed at the simulator's device before port 1 opens, so the real serial layer talks
        // to the simulator at the slow line settings with XOn/XOff.
        OnSim() {
            env.dialogs.acceptAllMessages();
            platform::saveSetting("Ports", "COM1", boot.sim().devicePath());
            boot.setRunning(BootloaderSim::Running::Bootloader);
            // The port as the run opens it for the bootloader.
            port.setCommPort(1);
            port.setHandshaking(platform::Handshaking::XOnXOff);
            port.setSettings(lines::Slow);
            port.setPortOpen(true);
        }
        // Texts of the dialogs titled "Warning", in the order shown; an empty list means no
        // operation was refused.
        QStringList warnings() const {
            QStringList texts;
            for (const ScriptedDialogs::Shown& s : env.dialogs.shown())
                if (s.title == "Warning")
                    texts << s.text;
            return texts;
        }
        // Writes the records as a listing file, points ParameterFile at it and loads it into the
        // control image. A nonzero result from LoadFilePar stops the whole run, since every later
        // check would depend on it.
        void loadParameters(const QList<ParameterRecord>& records) {
            mv().ParameterFile = env.writeProgramFile("par.txt", listingText(records));
            if (image.control.LoadFilePar(mv().ParameterFile) != 0)
                qFatal("listing not loaded");
        }
        // Checks whether the temporary tmp.s19 is still in the program folder; the EEPROM tests
        // require it gone, even after a lost port.
        bool tmpS19Left() const { return QFile::exists(platform::programFilePath("tmp.s19")); }
    };
    std::optional<OnSim> s;
};

void TestBootOperationsSim::init() {
    s.emplace();
}

void TestBootOperationsSim::cleanup() {
    s.reset();
    // The clocks tests install are locals of the test function; this runs after OnSim is gone so
    // nothing keeps a pointer to a destroyed clock.
    platform::setClock(nullptr);
}

void TestBootOperationsSim::flashEraseAndProgram_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QByteArray>("listing");
    QTest::addColumn<int>("minRecords");

    QByteArray data;
    // A varied byte pattern, so a dropped or shifted byte changes the compared memory; the value
    // wraps in char, e.g. k = 300 gives 3900 + 1 = 3901, stored as 61.
    for (int k = 0; k < 4096; ++k)
        data += char(k * 13 + k / 256);
    const QByteArray listing = srec::listing(data, 0x4000);
    QTest::newRow("program listing") << "prog.s19" << listing << 128;
    // The same records with LF line ends under another name and extension; the download must
    // produce the same memory and byte stream.
    QTest::newRow("DSP listing, LF line ends")
        << "dsp.s" << QByteArray(listing).replace("\r\n", "\n") << 128;
    // A listing from the fixture that needs at least 1500 records.
    QTest::newRow("srec_cat listing of a build file") << "big.s19" << srecCatListing() << 1500;
}

void TestBootOperationsSim::flashEraseAndProgram() {
    QFETCH(QString, name);
    QFETCH(QByteArray, listing);
    QFETCH(int, minRecords);
    mv().ProgramFile = s->env.writeProgramFile(name, listing);

    // Erasing comes first; the simulated loader refuses records into unerased FLASH, as
    // eraseFailsWithVfp relies on.
    s->ops.FlashErase();
    QCOMPARE(s->ops.OperationOK, OperationTrue);
    s->ops.FlashProgram();
    QCOMPARE(s->ops.OperationOK, OperationTrue);
    QCOMPARE(s->warnings(), QStringList());

    QVERIFY(s->boot.loader().recordsWritten() >= minRecords);
    QCOMPARE(s->boot.loader().flash(), srec::memoryOf(listing));
    // The simulator received exactly the "w" command followed by every listing item back to back,
    // with nothing added or dropped.
    QCOMPARE(s->boot.sim().receivedBytes(), "w" + concatenated(listing));
    // SentLines counts one fewer than the items the listing splits into.
    QCOMPARE(mv().SentLines, int(ListingItems::split(listing).size()) - 1);
}

void TestBootOperationsSim::eepromEraseAndProgram_data() {
    QTest::addColumn<QString>("model");
    QTest::addColumn<qint32>("ve");
    // ve is the VE value expected in EEPROM: 777 from MakeEepromImage for the pump, 500 for MX40,
    // whose image leaves VE alone.
    QTest::newRow("pump: VREF and VE") << "pump 700" << 777;
    QTest::newRow("MX40: VREF only") << models::Mx40 << 500;
}

void TestBootOperationsSim::eepromEraseAndProgram() {
    QFETCH(QString, model);
    QFETCH(qint32, ve);
    mv().DeviceModel = model;
    s->loadParameters(PumpParameters);
    const QString parameterFile = mv().ParameterFile;
    s->boot.loader().setEepromEraseDelay(300); // the mark comes in a burst of its own

    // Builds the image with VREF 4321 and VE 777 before the erase and the download.
    s->ops.MakeEepromImage("4321", "777");
    s->ops.EepromErase();
    QCOMPARE(s->ops.OperationOK, OperationTrue);
    s->ops.EepromProgram();
    QCOMPARE(s->ops.OperationOK, OperationTrue);
    QCOMPARE(s->warnings(), QStringList());

    // The expected EEPROM holds the parameters with VREF and VE replaced, encoded by eepromBytes
    // and laid out byte by byte from 0xB600.
    const auto expected = withValue(withValue(PumpParameters, "VREF", 4321), "VE", ve);
    const QByteArray bytes = eepromBytes(expected);
    srec::Memory memory;
    for (qsizetype k = 0; k < bytes.size(); ++k)
        memory[0xB600 + quint32(k)] = quint8(bytes[k]);
    QCOMPARE(s->boot.loader().eeprom(), memory);
    // Exactly one erasure; a second would mean the program step erased again.
    QCOMPARE(s->boot.loader().eepromErasures(), 1);
    QVERIFY(!s->tmpS19Left());
    QCOMPARE(mv().ParameterFile, parameterFile);
}

void TestBootOperationsSim::recordAnsweredWithLineEnd() {
    const QByteArray listing = srec::listing(QByteArray(256, 'A'), 0x4000);
    mv().ProgramFile = s->env.writeProgramFile("prog.s19", listing);
    // Every record gets this answer instead of the loader's usual one, so the first record is
    // already refused.
    s->boot.loader().setRecordAnswer("*\r\n");
    s->ops.FlashErase();
    s->ops.FlashProgram();
    QCOMPARE(s->ops.OperationOK, OperationFalse);
    QCOMPARE(s->warnings(), QStringList{"Flash program error"});
    // Header and first record only; nothing after the refused answer.
    const QList<QByteArray> items = ListingItems::split(listing);
    // The wait and the extra 50 ms let the serial layer flush anything still queued, so a record
    // sent after the refusal would show in the comparison.
    QVERIFY(s->boot.sim().waitUntilSent(1000));
    QTest::qWait(50);
    QCOMPARE(s->boot.sim().receivedBytes(), "w" + items[0] + items[1]);
}

// A reply that names the missing programming voltage; FLASH stays
// unerased, so the download that follows is refused at its first record.
void TestBootOperationsSim::eraseFailsWithVfp() {
    FastClock clock;
    platform::setClock(&clock);
    // The erase gets an error line and a prompt instead of success, so FLASH stays unerased.
    s->boot.loader().setFlashEraseAnswer("ERR: Vfp low\r\n? ");
    mv().ProgramFile = s->env.writeProgramFile("prog.s19", srec::listing("abcdef", 0x4000));
    s->ops.FlashErase();
    QCOMPARE(s->ops.OperationOK, OperationFalse);
    s->ops.FlashProgram();
    QCOMPARE(s->ops.OperationOK, OperationFalse);
    // Both warnings, in order: one for the erase, one for the refused first record.
    QCOMPARE(s->warnings(), (QStringList{"Vfp not present", "Flash program error"}));
    QVERIFY(!s->boot.loader().flashErased());
    QVERIFY(s->boot.loader().flash().isEmpty());
}

void TestBootOperationsSim::bootloaderFallsSilent() {
    // The answer limit passes in 2 s; a scheduling delay counts five times.
    ScaledClock clock(5);
    platform::setClock(&clock);
    mv().ProgramFile =
        s->env.writeProgramFile("prog.s19", srec::listing(QByteArray(32 * 20, 'B'), 0x4000));
    s->ops.FlashErase();
    // Set after the erase so the erase itself is still answered; records 1 to 5 are acknowledged
    // and the sixth is not.
    s->boot.loader().setSilentAfterRecords(5);
    QElapsedTimer wall;
    wall.start();
    s->ops.FlashProgram();
    QCOMPARE(s->ops.OperationOK, OperationFalse);
    QCOMPARE(s->warnings(), QStringList{"Flash program error"});
    QCOMPARE(s->boot.loader().recordsWritten(), 5);
    // Six lines went out: the five answered records and the unanswered sixth.
    QCOMPARE(mv().SentLines, 6);
    // From the unanswered record on, on its clock: the whole limit, and not
    // a further wait (a collection's is 3 s); 1.5 s is 0.3 s of real time
    // for the thread to wake on a busy machine.
    const double silentFor = clock.now() - s->display.valueTimes.last();
    QVERIFY2(silentFor >= programminglimits::RecordAnswerLimitSeconds &&
                 silentFor < programminglimits::RecordAnswerLimitSeconds + 1.5,
             qPrintable(QString::number(silentFor)));
    // No hang in real time.
    QVERIFY(wall.elapsed() < 10000);
}

void TestBootOperationsSim::portVanishesMidDownload_data() {
    QTest::addColumn<bool>("eeprom");
    QTest::newRow("FLASH") << false;
    QTest::newRow("EEPROM") << true;
}

// A lost port is no refused record: no warning, the error reaches the run.
void TestBootOperationsSim::portVanishesMidDownload() {
    QFETCH(bool, eeprom);
    // The simulated device disappears once three records are through, in the middle of either
    // download.
    s->boot.vanishAfterRecords(3);
    try {
        if (eeprom) {
            QList<ParameterRecord> many;
            // A long parameter list, so the EEPROM download still has records to send after the
            // third.
            for (int k = 0; k < 100; ++k)
                many.append({2, QStringLiteral("P%1").arg(k), k});
            many.append({2, "VREF", 1});
            many.append({2, "VE", 2});
            s->loadParameters(many);
            s->ops.MakeEepromImage("10", "20");
            s->ops.EepromProgram();
        } else {
            mv().ProgramFile = s->env.writeProgramFile(
                "prog.s19", srec::listing(QByteArray(32 * 20, 'C'), 0x4000));
            s->ops.FlashErase();
            s->ops.FlashProgram();
        }
        // Reached only if neither download raises; the lost port must surface as a RuntimeError.
        QFAIL("no error");
    } catch (const RuntimeError& e) {
        // The error names the port, COM1.
        QVERIFY2(e.message().contains("COM1"), qPrintable(e.message()));
    }
    QCOMPARE(s->ops.OperationOK, OperationFalse);
    QCOMPARE(s->warnings(), QStringList());
    // After the loss the port is closed and no temporary listing is left behind.
    QVERIFY(!s->port.portOpen());
    QVERIFY(!s->tmpS19Left());
}

QTEST_MAIN(TestBootOperationsSim)
#include "tst_bootoperations_sim.moc"
