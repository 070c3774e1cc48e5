// Bootloader operations on the virtual clock: the limits of the reply
// collection, the erases and the downloads, checked exactly and fast.
#include "BootOpsFixture.h"
#include "FakePort.h"
#include "ListingItems.h"
#include "ModuleValues.h"
#include "ProgramFolder.h"
#include "RuntimeError.h"
#include "SRecords.h"
#include "Settings.h"
#include "SharedNames.h"
#include "TestEnvironment.h"

#include <QDir>
#include <QTest>
#include <optional>

using namespace programming;
using platform::ErrorKind;
using platform::RuntimeError;

using Arrivals = QList<QPair<double, QByteArray>>;

namespace {

// The one title warnings() accepts. Any box with another title, or not in the Critical style,
// aborts the whole run.
const QString Warning = QStringLiteral("Warning");

// A bootloader behind the fake port: no answer to a header, the prompt to an
// end record, `answer` to every other record after `delay`; silent after
// `silentAfter` data records, the port closed under the program after `closeAfter`.
struct ScriptedLoader {
    // The port the loader answers on. Its answers are queued as arrivals on the port's virtual
    // clock.
    FakePort& port;
    // The reply to each data record. The download treats anything but this bare mark as a refusal,
    // so a row sets "E" or "*\r\n" to make a record fail.
    QByteArray answer = "*";
    // Seconds between a record's write and its answer. Download timings are built from this: for
    // example, 0.004 per answered record.
    double delay = 0.004;
    // -1 keeps the loader answering for ever. With 3, records one to three are answered and the
    // fourth gets nothing.
    int silentAfter = -1;
    // -1 never closes. With 3, the fourth data record closes the port instead of being answered.
    int closeAfter = -1;
    // Counts data records only. Headers, erase commands and end records return before the
    // increment.
    int records = 0;

    // Runs on every write the operations make, through the port's output hook set in the Fixture.
    // Erase commands get no answer here because the erase rows script their own arrivals.
    void operator()(const QByteArray& item) {
        if (item.startsWith("S0") || item == FlashEraseCommand || item == EepromEraseCommand)
            return;
        // The end record is answered with the prompt, not with `answer`, so the download's last
        // step sees a different reply than the records before it.
        if (item.startsWith("S9")) {
            port.arrive("\r\n? ", delay);
            return;
        }
        // The count rises before both limits are compared, so a limit of n lets exactly n records
        // through.
        ++records;
        if (closeAfter >= 0 && records > closeAfter)
            port.setPortOpen(false);
        else if (silentAfter < 0 || records <= silentAfter)
            port.arrive(answer, delay);
    }
};

// A line that keeps talking: a character every 7 ms from `from` seconds on,
// far longer than any wait of the operations (so one that never ends shows
// as a wait of 100 s). Never a 50 ms pause.
Arrivals talking(double from = 0) {
    // Characters come at from + k·7 ms for as long as k·0.007 stays under 100. Three seconds from
    // the first character then hold 429 of them: k = 0 to 428, since 428·0.007 = 2.996.
    Arrivals arrivals;
    for (int k = 0; k * 0.007 < 100.0; ++k)
        arrivals.append({from + k * 0.007, "#"});
    return arrivals;
}

// A listing of `records` data records of 32 bytes.
QByteArray programListing(int records) {
    // Each byte is k·7 cut to a char, so the data varies. Five records give 160 bytes.
    QByteArray data;
    for (int k = 0; k < records * 32; ++k)
        data += char(k * 7);
    // The download rows rely on this listing being one S0 header, one data record per 32 bytes and
    // an S9 end record, for example 7 items for five records.
    return srec::listing(data, 0x4000);
}

} // namespace

// init and cleanup build and drop a whole Fixture around every test function, so no clock time,
// sent bytes or shown boxes leak from one to the next.
class TestBootOperations : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void collectReply_data();
    void collectReply();
    void flashErase_data();
    void flashErase();
    void eepromErase_data();
    void eepromErase();
    void download_data();
    void download();
    void downloadPacesRecords();
    void listingEndsEarly_data();
    void listingEndsEarly();
    void portClosedMidDownload();
    void eepromProgram_data();
    void eepromProgram();
    void eepromImageCannotBeWritten();
    void eepromValueRefused();
    void items_data();
    void items();

private:
    // Members are built in declaration order. The port needs the clock, ops needs the port, both
    // displays and the image, and the loader needs the port, so this order must stay.
    struct Fixture {
        TestEnvironment env;
        VirtualClock clock;
        FakePort port{clock};
        RecordingDisplay display;
        RecordingDisplay displayHV;
        ControlImage image;
        // The first display receives the ordinary operations, the second the HV ones. The tests
        // check that only the matching one gets labels.
        BootOperations ops{port, display, displayHV, image};
        ScriptedLoader loader{port};

        // The virtual clock is installed before any operation runs, so every wait inside ops
        // advances it instead of sleeping.
        Fixture() {
            platform::setClock(&clock);
            // Failure warnings would otherwise wait on a scripted answer; accepting all of them
            // lets each failure path run to its end.
            env.dialogs.acceptAllMessages();
            port.onOutput([this](const QByteArray& bytes) { loader(bytes); });
        }
        // Clears the global clock so nothing keeps a pointer to this fixture's clock after it is
        // destroyed.
        ~Fixture() { platform::setClock(nullptr); }
        // Each delay counts from the clock's time at this call. The timing tests call this before
        // reading their start time.
        void arrive(const Arrivals& arrivals) {
            for (const auto& [delay, bytes] : arrivals)
                port.arrive(bytes, delay);
        }
        QString programFile(const QString& name, const QByteArray& text) {
            return env.writeProgramFile(name, text);
        }
        // Only the bytes of each write, without their times, for comparing against lists of
        // listing items.
        QList<QByteArray> sentItems() const {
            QList<QByteArray> items;
            for (const FakePort::Sent& s : port.sent())
                items.append(s.bytes);
            return items;
        }
        // The warnings shown, in order.
        QStringList warnings() const {
            // Every box must be a Critical box titled Warning. Anything else stops the run through
            // qFatal rather than failing one comparison.
            QStringList texts;
            for (const ScriptedDialogs::Shown& s : env.dialogs.shown()) {
                if (s.title != Warning || s.style != platform::MsgStyle::Critical)
                    qFatal("box \"%s\" is no warning", qPrintable(s.text));
                texts << s.text;
            }
            return texts;
        }
    };
    // Held in an optional so that init can emplace it and cleanup can destroy it per test
    // function.
    std::optional<Fixture> f;
};

void TestBootOperations::init() {
    f.emplace();
}

void TestBootOperations::cleanup() {
    f.reset();
}

// Each row gives the arrivals, the reply expected, and the virtual seconds CollectReply should
// take.
void TestBootOperations::collectReply_data() {
    QTest::addColumn<Arrivals>("arrivals");
    QTest::addColumn<QString>("reply");
    QTest::addColumn<double>("seconds");

    QTest::newRow("nothing: empty after 3 s") << Arrivals{} << "" << 3.0;
    // Text already waiting is read at once, and 50 ms of silence then ends the collection at 0.05.
    QTest::newRow("waiting at the call") << Arrivals{{0, "ab"}} << "ab" << 0.05;
    // The gaps of 40 ms never reach 50 ms, so the reply ends 50 ms after the last piece: 1.08 +
    // 0.05 = 1.13.
    QTest::newRow("pieces closer than 50 ms")
        << Arrivals{{1.0, "ab"}, {1.04, "cd"}, {1.08, "ef"}} << "abcdef" << 1.13;
    // The silence is measured from 1.0, so the collection ends at 1.05, one millisecond before
    // "cd" arrives.
    QTest::newRow("a 50 ms gap ends it") << Arrivals{{1.0, "ab"}, {1.051, "cd"}} << "ab" << 1.05;
    QTest::newRow("first character just in time") << Arrivals{{2.999, "a"}} << "a" << 3.049;
    // The first character must come within 3 s. At 3.001 it misses, and the call returns empty at
    // exactly 3.0.
    QTest::newRow("first character too late") << Arrivals{{3.001, "a"}} << "" << 3.0;
    // 3 s from the first character: the characters of 0 to 2.996 s.
    QTest::newRow("a line that keeps talking: ended 3 s on")
        << talking() << QString(429, '#') << 3.0;
    // The first character is at 2.0 and the cap is 3 s from it, so the call ends at 5.0 with the
    // same 429 characters as the row before.
    QTest::newRow("a line that starts talking late: 3 s from its first character")
        << talking(2.0) << QString(429, '#') << 5.0;
}

void TestBootOperations::collectReply() {
    QFETCH(Arrivals, arrivals);
    QFETCH(QString, reply);
    QFETCH(double, seconds);
    f->arrive(arrivals);
    const double start = f->clock.now();
    QCOMPARE(f->ops.CollectReply(), reply);
    // The virtual clock advances in exact steps, so a tolerance of 1e-6 is enough to check the
    // expected durations.
    QVERIFY2(qAbs(f->clock.now() - start - seconds) < 1e-6,
             qPrintable(QString::number(f->clock.now() - start)));
}

// The rows expect ordinary erases to collect until 6 s have passed, and HV erases until 12 s, each
// silent collection lasting 3 s.
void TestBootOperations::flashErase_data() {
    QTest::addColumn<bool>("hv");
    QTest::addColumn<Arrivals>("arrivals");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<QString>("warning");
    QTest::addColumn<double>("seconds");

    // The mark at 0.2 ends the first collection 50 ms later, and no further collection follows.
    QTest::newRow("mark in the first collection")
        << false << Arrivals{{0.2, "\r\n*"}} << true << "" << 0.25;
    // The first collection ends silent at 3.0. The second sees the mark at 4.0 and ends at 4.05.
    QTest::newRow("mark in a later collection")
        << false << Arrivals{{4.0, "*"}} << true << "" << 4.05;
    QTest::newRow("mark while the last collection outlasts the limit")
        << false << Arrivals{{5.5, "*"}} << true << "" << 5.55;
    QTest::newRow("silent: two collections") << false << Arrivals{} << false << "Flash erase error"
                                             << 6.0;
    QTest::newRow("mark after the last collection")
        << false << Arrivals{{6.5, "*"}} << false << "Flash erase error" << 6.0;
    // "ERR: Vfp low" has Vfp at characters 6 to 8 counting from one. The rows still expect two
    // silent collections after it: 0.15 + 3 + 3 = 6.15.
    QTest::newRow("Vfp at characters 6 to 8")
        << false << Arrivals{{0.1, "ERR: Vfp low"}} << false << "Vfp not present" << 6.15;
    // The extra blank moves Vfp to characters 7 to 9, so only the general error is shown.
    QTest::newRow("Vfp elsewhere")
        << false << Arrivals{{0.1, "ERR:  Vfp low"}} << false << "Flash erase error" << 6.15;
    QTest::newRow("HV: mark after 8 s") << true << Arrivals{{8.0, "*"}} << true << "" << 8.05;
    QTest::newRow("HV: silent, four collections")
        << true << Arrivals{} << false << "Flash erase error" << 12.0;
    // Each capped collection after the first begins with the next character, 3 ms on.
    QTest::newRow("a line that keeps talking: two capped collections")
        << false << talking() << false << "Flash erase error" << 6.003;
    // Each collection after the first waits 3 ms for its next character: 3.0, 6.003, 9.006 and
    // 12.009.
    QTest::newRow("HV: a line that keeps talking, four capped collections")
        << true << talking() << false << "Flash erase error" << 12.009;
}

// SentLines starts at 9 and OperationOK starts true, so the test catches an erase that leaves
// either value unchanged.
void TestBootOperations::flashErase() {
    QFETCH(bool, hv);
    QFETCH(Arrivals, arrivals);
    QFETCH(bool, ok);
    QFETCH(QString, warning);
    QFETCH(double, seconds);
    mv().SentLines = 9;
    f->ops.OperationOK = OperationTrue;
    f->arrive(arrivals);
    const double start = f->clock.now();
    hv ? f->ops.FlashEraseHV() : f->ops.FlashErase();

    QCOMPARE(f->ops.OperationOK, ok ? OperationTrue : OperationFalse);
    QCOMPARE(f->warnings(), warning.isEmpty() ? QStringList() : QStringList{warning});
    QVERIFY2(qAbs(f->clock.now() - start - seconds) < 1e-6,
             qPrintable(QString::number(f->clock.now() - start)));
    QCOMPARE(f->sentItems(), QList<QByteArray>{"w"});
    QCOMPARE(mv().SentLines, 0);
    const RecordingDisplay& shown = hv ? f->displayHV : f->display;
    QCOMPARE(shown.labels, (QStringList{"FLASH Erase in progress...", "Operation:..."}));
    QCOMPARE(shown.values, (QList<int>{0, 0}));
    QVERIFY(shown.yields >= 2);
    QVERIFY((hv ? f->display : f->displayHV).labels.isEmpty());
}

// The EEPROM erase expects the echo "x" to open the first collection and the mark to come in a
// later one. Collections end 50 ms after text, as before.
void TestBootOperations::eepromErase_data() {
    QTest::addColumn<Arrivals>("arrivals");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<double>("seconds");

    QTest::newRow("echo, mark a second later") << Arrivals{{0.01, "x"}, {1.0, "*"}} << true << 1.05;
    // The first collection ends at 0.06 with the echo and mark together. The rows still expect one
    // more 3 s collection, ending at 3.06, and the erase succeeds.
    QTest::newRow("echo and mark together") << Arrivals{{0.01, "x*"}} << true << 3.06;
    // The second collection opens at 0.06, so a mark at 3.0 is in time and ends it at 3.05.
    QTest::newRow("mark within 3 s of the echo")
        << Arrivals{{0.01, "x"}, {3.0, "*"}} << true << 3.05;
    QTest::newRow("mark more than 3 s after the echo")
        << Arrivals{{0.01, "x"}, {3.2, "*"}} << false << 3.06;
    QTest::newRow("no echo") << Arrivals{{0.01, "*"}} << false << 3.06;
    // The reply must begin with the echo, so a line end before it fails the erase.
    QTest::newRow("something before the echo") << Arrivals{{0.01, "\r\nx*"}} << false << 3.06;
    QTest::newRow("echo only") << Arrivals{{0.01, "x"}} << false << 3.06;
    // Two silent collections of 3 s each.
    QTest::newRow("silent") << Arrivals{} << false << 6.0;
    QTest::newRow("a line that keeps talking: two capped collections")
        << talking() << false << 6.003;
}

void TestBootOperations::eepromErase() {
    QFETCH(Arrivals, arrivals);
    QFETCH(bool, ok);
    QFETCH(double, seconds);
    f->arrive(arrivals);
    const double start = f->clock.now();
    f->ops.EepromErase();
    QVERIFY2(qAbs(f->clock.now() - start - seconds) < 1e-6,
             qPrintable(QString::number(f->clock.now() - start)));
    QCOMPARE(f->ops.OperationOK, ok ? OperationTrue : OperationFalse);
    QCOMPARE(f->warnings(), ok ? QStringList() : QStringList{"EEprom erase error"});
    QCOMPARE(f->sentItems(), QList<QByteArray>{"x"});
    QCOMPARE(f->display.labels, (QStringList{"EEPROM Erase in progress...", "Operation:..."}));
}

// itemsSent counts every write, header included, before the download stopped.
void TestBootOperations::download_data() {
    QTest::addColumn<bool>("hv");
    QTest::addColumn<QByteArray>("listing");
    QTest::addColumn<QByteArray>("waiting"); // in the buffer when the download starts
    QTest::addColumn<QByteArray>("answer");
    QTest::addColumn<int>("silentAfter");
    QTest::addColumn<int>("itemsSent");
    QTest::addColumn<bool>("ok");

    const QByteArray five = programListing(5); // S0, 5 records, S9
    QTest::newRow("ordinary listing") << false << five << QByteArray() << QByteArray("*") << -1
                                      << 7 << true;
    QTest::newRow("HV listing") << true << five << QByteArray() << QByteArray("*") << -1 << 7
                                << true;
    // The line end after the mark makes the reply differ from the bare mark, so only the header
    // and the first record go out.
    QTest::newRow("record answered with a line end")
        << false << five << QByteArray() << QByteArray("*\r\n") << -1 << 2 << false;
    QTest::newRow("record refused") << false << five << QByteArray() << QByteArray("E") << -1
                                    << 2 << false;
    // The fourth record is sent and never answered, giving 5 items and one wait of the 10 s bound.
    QTest::newRow("silent after three records")
        << false << five << QByteArray() << QByteArray("*") << 3 << 5 << false;
    // The first record's own answer then comes with the second's.
    QTest::newRow("a mark waiting counts for the first record")
        << false << five << QByteArray("*") << QByteArray("*") << -1 << 3 << false;
    // The waiting "?" is taken as the first record's reply, so the download stops after two items.
    QTest::newRow("anything else waiting refuses the first record")
        << false << five << QByteArray("?") << QByteArray("*") << -1 << 2 << false;
    // Removes the trailing S9 line so that a data record can be appended as the listing's last
    // line.
    QByteArray noEnd = five;
    noEnd.chop(QByteArray("S9030000FC\r\n").size());
    QTest::newRow("last line a data record: its answer is not examined")
        << false << noEnd + "S1054020AABBCC\r\n" << QByteArray() << QByteArray("*") << -1 << 7
        << true;
    // Without the S0 line, the five records and the end record make 6 items.
    QTest::newRow("no header: the first record is awaited alone")
        << false << five.mid(five.indexOf("S1")) << QByteArray() << QByteArray("*") << -1 << 6
        << true;
    // The empty items that the extra line ends create are never sent, so 7 items still go out.
    QTest::newRow("blank lines and LF line ends")
        << false << QByteArray(five).replace("\r\n", "\n\n") << QByteArray() << QByteArray("*")
        << -1 << 7 << true;
}

void TestBootOperations::download() {
    QFETCH(bool, hv);
    QFETCH(QByteArray, listing);
    QFETCH(QByteArray, waiting);
    QFETCH(QByteArray, answer);
    QFETCH(int, silentAfter);
    QFETCH(int, itemsSent);
    QFETCH(bool, ok);
    (hv ? mv().ProgramHVFile : mv().ProgramFile) = f->programFile("prog.s19", listing);
    // The answer and silence limit are set before the run, and the waiting bytes arrive with no
    // delay, so they sit in the buffer when the download starts.
    f->loader.answer = answer;
    f->loader.silentAfter = silentAfter;
    f->port.arrive(waiting);
    const double start = f->clock.now();
    hv ? f->ops.FlashProgramHV() : f->ops.FlashProgram();

    QCOMPARE(f->ops.OperationOK, ok ? OperationTrue : OperationFalse);
    QCOMPARE(f->warnings(), ok ? QStringList() : QStringList{"Flash program error"});
    // The expected writes come from the same splitter with the empty items dropped, matching what
    // the download is expected to send.
    QList<QByteArray> items = ListingItems::split(listing);
    items.removeAll(QByteArray());
    QCOMPARE(f->sentItems(), items.first(itemsSent));
    QCOMPARE(mv().SentLines, itemsSent - 1);
    const RecordingDisplay& shown = hv ? f->displayHV : f->display;
    QCOMPARE(shown.max, int(items.size()) - 1);
    // The progress display starts at 0, counts 1 up to itemsSent − 1, and returns to 0 only on
    // success.
    QList<int> values{0};
    for (int k = 1; k < itemsSent; ++k)
        values << k;
    if (ok)
        values << 0;
    QCOMPARE(shown.values, values);
    QCOMPARE(shown.labels.last(), ok ? "Operation:..." : "FLASH Program in progress...");
    // A silent bootloader costs the bound once, and no more.
    const double elapsed = f->clock.now() - start;
    // One silent record costs the 10 s bound once, on top of 0.004 s per answered record: with
    // three answered that is 10.012 s.
    QVERIFY2(silentAfter < 0 ? elapsed < 1 : qAbs(elapsed - 10.0 - 0.004 * silentAfter) < 1e-3,
             qPrintable(QString::number(elapsed)));
}

// The header goes out with the first record; every further line waits for
// the answer to the one before.
void TestBootOperations::downloadPacesRecords() {
    // Three records give five writes: the header, three records and the end record.
    mv().ProgramFile = f->programFile("prog.s19", programListing(3));
    f->ops.FlashProgram();
    const QList<FakePort::Sent>& sent = f->port.sent();
    QCOMPARE(sent.size(), 5);
    // The header gets no answer from the loader, so the first record leaves at the same instant as
    // the header.
    QCOMPARE(sent[1].time, sent[0].time);
    for (int k = 2; k < sent.size(); ++k)
        QVERIFY(qAbs(sent[k].time - sent[k - 1].time - f->loader.delay) < 1e-9);
}

// The kind is stored as int so the data column can carry it. "(none)" marks the row where no file
// is written.
void TestBootOperations::listingEndsEarly_data() {
    QTest::addColumn<QByteArray>("listing");
    QTest::addColumn<int>("kind");
    QTest::newRow("empty file") << QByteArray() << int(ErrorKind::InputPastEndOfFile);
    QTest::newRow("header only") << QByteArray("S00600004844521B\r\n")
                                 << int(ErrorKind::InputPastEndOfFile);
    QTest::newRow("end record only") << QByteArray("S9030000FC") << int(ErrorKind::InputPastEndOfFile);
    QTest::newRow("no such file") << QByteArray("(none)") << int(ErrorKind::FileNotFound);
}

// A short or missing listing raises an error naming the file instead of showing a warning box, and
// OperationOK must still end false.
void TestBootOperations::listingEndsEarly() {
    QFETCH(QByteArray, listing);
    QFETCH(int, kind);
    mv().ProgramFile = listing == "(none)" ? f->env.programFolder() + "/missing.s19"
                                           : f->programFile("prog.s19", listing);
    try {
        f->ops.FlashProgram();
        QFAIL("no error");
    } catch (const RuntimeError& e) {
        QCOMPARE(e.number(), kind);
        QVERIFY2(e.message().contains(mv().ProgramFile), qPrintable(e.message()));
    }
    QCOMPARE(f->ops.OperationOK, OperationFalse);
    QVERIFY(f->env.dialogs.shown().isEmpty());
}

// Records one to three are answered and the fourth closes the port, so five writes go out before
// the error is raised.
void TestBootOperations::portClosedMidDownload() {
    mv().ProgramFile = f->programFile("prog.s19", programListing(8));
    f->loader.closeAfter = 3;
    QVERIFY_THROWS_EXCEPTION(RuntimeError, f->ops.FlashProgram());
    QCOMPARE(f->ops.OperationOK, OperationFalse);
    QVERIFY(f->env.dialogs.shown().isEmpty());
    QCOMPARE(f->port.sent().size(), 5);
}

void TestBootOperations::eepromProgram_data() {
    QTest::addColumn<QString>("model");
    QTest::addColumn<QByteArray>("answer");
    QTest::addColumn<qint32>("ve");
    QTest::addColumn<bool>("ok");
    // A pump model writes both the VREF and the VE passed in, so VE reads 777 afterwards.
    QTest::newRow("pump: VREF and VE") << "pump 700" << QByteArray("*") << 777 << true;
    // For MX40 only VREF is written, and VE is expected to read 500 even though 777 is passed.
    QTest::newRow("MX40: VREF only") << models::Mx40 << QByteArray("*") << 500 << true;
    QTest::newRow("record refused") << "pump 700" << QByteArray("E") << 777 << false;
}

// The image sent is the listing with the two values written; tmp.s19 goes in
// every outcome, and the parameter listing stays what it was.
void TestBootOperations::eepromProgram() {
    QFETCH(QString, model);
    QFETCH(QByteArray, answer);
    QFETCH(qint32, ve);
    QFETCH(bool, ok);
    mv().DeviceModel = model;
    mv().ParameterFile = f->programFile("par.txt", listingText(PumpParameters));
    QCOMPARE(f->image.control.LoadFilePar(mv().ParameterFile), 0);
    f->loader.answer = answer;
    f->ops.MakeEepromImage("4321", "777");
    QVERIFY(QFile::exists(platform::programFilePath("tmp.s19")));
    QVERIFY(f->port.sent().isEmpty());
    f->ops.EepromProgram();

    QCOMPARE(f->ops.OperationOK, ok ? OperationTrue : OperationFalse);
    QCOMPARE(f->warnings(), ok ? QStringList() : QStringList{"EEprom program error"});
    QVERIFY(!QFile::exists(platform::programFilePath("tmp.s19")));
    // The VE value is checked on both outcomes, so a refused record does not undo what
    // MakeEepromImage wrote.
    QCOMPARE(f->image.control.Parameter("VE").toInt(), ve);
    if (ok) {
        QByteArray sent;
        for (const QByteArray& item : f->sentItems())
            sent += item + "\r\n";
        // The images are compared by their memory contents at 0xB600, not by their text, so the
        // records may be laid out differently as long as the bytes match.
        const auto expected = withValue(withValue(PumpParameters, "VREF", 4321), "VE", ve);
        QCOMPARE(srec::memoryOf(sent), srec::memoryOf(srec::listing(eepromBytes(expected), 0xB600)));
    }
    QCOMPARE(f->display.labels.first(), "EEPROM Program in progress...");
}

void TestBootOperations::eepromImageCannotBeWritten() {
    mv().ParameterFile = f->programFile("par.txt", listingText(PumpParameters));
    QCOMPARE(f->image.control.LoadFilePar(mv().ParameterFile), 0);
    // The setting points to a folder that does not exist, so tmp.s19 cannot be created and the
    // error must name its full path.
    const QString folder = f->env.programFolder() + "/gone";
    platform::saveSetting("Settings", "ProgramFolder", folder);
    try {
        f->ops.MakeEepromImage("1", "2");
        QFAIL("no error");
    } catch (const RuntimeError& e) {
        QVERIFY2(e.message().contains(folder + "/tmp.s19"), qPrintable(e.message()));
    }
    QVERIFY(f->ops.TmpS19File.isEmpty());
    QVERIFY(f->port.sent().isEmpty());
}

void TestBootOperations::eepromValueRefused() {
    mv().ParameterFile = f->programFile("par.txt", listingText(PumpParameters));
    QCOMPARE(f->image.control.LoadFilePar(mv().ParameterFile), 0);
    try {
        // VE is given as "abc". The error must quote it, and no image, write or file may remain
        // afterwards.
        f->ops.MakeEepromImage("12", "abc");
        QFAIL("no error");
    } catch (const RuntimeError& e) {
        QVERIFY2(e.message().contains("VE = \"abc\""), qPrintable(e.message()));
    }
    QVERIFY(f->ops.TmpS19File.isEmpty());
    QVERIFY(f->port.sent().isEmpty());
    QVERIFY(!QFile::exists(platform::programFilePath("tmp.s19")));
}

// Lines end at CR, LF or CR LF, and commas split fields. Leading blanks are dropped but trailing
// ones stay, as in "VREF ". An empty field between commas is kept, while blank lines make no item.
void TestBootOperations::items_data() {
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<QList<QByteArray>>("items");
    QTest::newRow("CR LF lines") << QByteArray("S0a\r\nS1b\r\n") << QList<QByteArray>{"S0a", "S1b"};
    QTest::newRow("LF and CR lines") << QByteArray("a\nb\rc") << QList<QByteArray>{"a", "b", "c"};
    QTest::newRow("commas and leading blanks")
        << QByteArray("2, VREF ,  1234\r\n") << QList<QByteArray>{"2", "VREF ", "1234"};
    QTest::newRow("empty field") << QByteArray("1,,5") << QList<QByteArray>{"1", "", "5"};
    QTest::newRow("line ends at the end make no item")
        << QByteArray("a\r\n\r\n  \r\n") << QList<QByteArray>{"a"};
    // A lone line end gives an empty list, not one empty item.
    QTest::newRow("nothing") << QByteArray("\r\n") << QList<QByteArray>{};
}

void TestBootOperations::items() {
    QFETCH(QByteArray, text);
    QFETCH(QList<QByteArray>, items);
    QCOMPARE(ListingItems::split(text), items);
}

QTEST_MAIN(TestBootOperations)
#include "tst_bootoperations.moc"
