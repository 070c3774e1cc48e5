// The HV module phase through the real serial layer against the simulated
// controller and the HV module behind its splitter box: what goes on the
// wire and when, the HV FLASH against the listing, and what the HV column
// shows.
#include "BootOpsFixture.h"
#include "HvPhaseFixture.h"
#include "LinkLimits.h"
#include "PortFree.h"
#include "ProgrammingLimits.h"
#include "TalkingLine.h"
#include "WindowProtocol.h"

#include <QTest>
#include <QTimer>
#include <optional>

using namespace programming;
using namespace programminglimits;
namespace MsgStyle = platform::MsgStyle;

namespace {

const QString HvModuleError = "HV Module Error\r\nImpossible to enter in Boot mode";
const QString RunRefused = "Impossible Run Application";

// The HV column as plain values, with the run's RunStep over the same port.
struct RecordedHv : HvDisplay {
    QString status = displays::ApplicationRunning;
    bool statusShown = false;
    bool statusPlain = false;
    QString operation = "Operation:...";
    bool barShown = true;
    QStringList captions;
    bool hvFault = false;
    bool blinking = false;
    bool animating = false;
    bool pathHidden = false;
    bool start = true;
    bool exit = false;
    bool touched = false;
    bool flash = true;
    bool run = true;
    QMap<HvStep, QString> results{{HvStep::FlashEraseHV, displays::NotRun},
                                  {HvStep::FlashProgramHV, displays::NotRun}};
    QStringList statusTexts;

    void setStatusText(const QString& text) override {
        status = text;
        statusTexts << text;
    }
    void setStatusVisible(bool v) override { statusShown = v; }
    void setStatusPlain() override { statusPlain = true; }
    void setOperationText(const QString& text) override { operation = text; }
    void setBarVisible(bool v) override { barShown = v; }
    void setPortCaption(const QString& caption) override { captions << caption; }
    void setHvFault(bool f) override { hvFault = f; }
    void setBlinking(bool on) override { blinking = on; }
    void setAnimating(bool on) override { animating = on; }
    void hidePath() override { pathHidden = true; }
    void setStartEnabled(bool e) override { start = e; }
    void setExitEnabled(bool e) override { exit = e; }
    void setControllerTouched() override { touched = true; }
    bool flashTicked() const override { return flash; }
    bool runTicked() const override { return run; }
    QString result(HvStep step) const override { return results[step]; }
};

struct OnHv : HvPhaseRig {
    RecordingDisplay bar;
    ControlImage image;
    BootOperations ops{port, bar, bar, image};
    RecordedHv column;
    HvConnection connection{port, column, [this](HvStep step) {
                                column.results[step] = displays::Running;
                                if (step == HvStep::FlashEraseHV) {
                                    column.touched = true;
                                    ops.FlashEraseHV();
                                } else {
                                    ops.FlashProgramHV();
                                }
                                column.results[step] = ops.OperationOK == OperationTrue
                                                           ? displays::Pass
                                                           : displays::Fail;
                            }};

    explicit OnHv(int clockScale = ClockScale) : HvPhaseRig(clockScale) {
        env.dialogs.acceptAllMessages();
    }
    QStringList messages() const { return env.dialogs.shownTexts(); }
};

QString caption(const QString& settings) {
    return QStringLiteral("Com1  (%1) - 485 Address (07)").arg(settings);
}

} // namespace

class TestHvPhaseSim : public QObject {
    Q_OBJECT
private slots:
    void cleanup() { s.reset(); }

    void connectsProgramsAndStarts_data();
    void connectsProgramsAndStarts();
    void waitsOnTheWire();
    void noBanner_data();
    void noBanner();
    void portCannotReopen_data();
    void portCannotReopen();
    void hvSteps_data();
    void hvSteps();
    void listingReadBeforeTheErase_data();
    void listingReadBeforeTheErase();
    void refusedCpuStartStillConnects();

private:
    std::optional<OnHv> s;
};

void TestHvPhaseSim::connectsProgramsAndStarts_data() {
    QTest::addColumn<QByteArray>("menu");
    QTest::addColumn<QByteArray>("speedMenu");
    QTest::addColumn<int>("baud");

    QTest::newRow("NEW banner, menu with 2")
        << HvModuleSim::DefaultMenu << HvModuleSim::DefaultSpeedMenu << 38400;
    QTest::newRow("KALDEN banner amid noise, menu with 2")
        << QByteArray("\x7f\x01junk KALDEN Bootloader HV\r\n? ") << HvModuleSim::DefaultSpeedMenu
        << 38400;
    QTest::newRow("NEW banner, menu without 2")
        << HvModuleSim::DefaultMenu << QByteArray("\r\n1) 9600 baud\r\n? ") << 9600;
    QTest::newRow("menu prompt never comes")
        << HvModuleSim::DefaultMenu << QByteArray("\r\n1) 9600 baud 2) 38400 baud") << 9600;
}

void TestHvPhaseSim::connectsProgramsAndStarts() {
    QFETCH(QByteArray, menu);
    QFETCH(QByteArray, speedMenu);
    QFETCH(int, baud);
    s.emplace();
    s->hv.setMenu(menu);
    s->hv.setSpeedMenu(speedMenu);

    QVERIFY(s->connection.run());

    const QString at = QStringLiteral("@%1").arg(baud);
    const QString speedChange = baud == 38400 ? "2@9600 CR@38400" : "CR@9600";
    QTRY_VERIFY(s->hv.applicationRunning());
    QCOMPARE(s->hv.dialogue(),
             "CR@9600 y@9600 " + speedChange + " w" + at + " " + s->recordsAt(baud) + " z" + at);
    QVERIFY(s->flashIsListing());
    QCOMPARE(s->hv.wakeUps(), 1);
    // The boot code went to window 999 once, in the standard framing.
    const QList<ControllerSim::Request> requests = s->cpu.sim().requests();
    QCOMPARE(requests.size(), 1);
    QCOMPARE(requests[0].kind, 'W');
    QCOMPARE(requests[0].window, 999);
    QCOMPARE(requests[0].data, QByteArray(HvPhaseRig::BootCode));
    QVERIFY(!mv().HalvornMode);

    const QString settings = baud == 38400 ? lines::Fast : lines::Slow;
    QCOMPARE(s->port.settings(), settings);
    QCOMPARE(s->column.captions.last(), caption(settings));
    QCOMPARE(s->column.captions.first(), caption(lines::Slow));
    QCOMPARE(s->column.statusTexts,
             (QStringList{"Connecting HV Module...", "HV Module Connected....",
                          "APPLICATION RUNNING...."}));
    QVERIFY(s->column.statusShown);
    QVERIFY(s->column.statusPlain);
    QCOMPARE(s->column.operation, "Application running...");
    QVERIFY(!s->column.barShown);
    QVERIFY(!s->column.hvFault);
    QVERIFY(s->column.blinking);
    QVERIFY(!s->column.animating);
    QVERIFY(s->column.pathHidden);
    QVERIFY(!s->column.start);
    QVERIFY(s->column.touched);
    QCOMPARE(s->column.results[HvStep::FlashEraseHV], "PASS");
    QCOMPARE(s->column.results[HvStep::FlashProgramHV], "PASS");
    QCOMPARE(s->messages(), QStringList());
    // The run's end closes the port and enables EXIT.
    QVERIFY(s->port.portOpen());
    QVERIFY(!s->column.exit);
}

// Every wait of the phase, measured on the simulator's time stamps: from
// the call to the boot code 9 + 2 s, after it 1 s to the CR, 1 s to the
// speed menu, 2 s to its choice, 2 s to the CR at 38400, the erase at once,
// 3 s to the download, the start at once after the download's prompt.
void TestHvPhaseSim::waitsOnTheWire() {
    // A scheduling delay counts times the clock's scale. At twice the pace,
    // 0.45 s of it (several wake-ups on a busy machine) still stays under
    // the shortest wait the phase could add, 1 s.
    s.emplace(2);
    s->cpu.sim().clearTranscript();
    const double called = s->clock.now();
    QVERIFY(s->connection.run());
    QTRY_VERIFY(s->hv.applicationRunning());

    const double scale = s->clock.scale();
    const QList<ControllerSim::Received> wire = s->cpu.sim().transcript();
    const QByteArray frame = BuildWriteFrame(999, HvPhaseRig::BootCode);
    QVERIFY(wire.size() > frame.size());
    QByteArray sent;
    for (qsizetype i = 0; i < frame.size(); ++i)
        sent += char(wire[i].byte);
    QCOMPARE(sent, frame);

    const QList<HvModuleSim::Heard> heard = s->hv.heard();
    QStringList words;
    for (const HvModuleSim::Heard& h : heard)
        words << h.word;
    const qsizetype s0 = words.indexOf("S0");
    const qsizetype s9 = words.indexOf("S9");
    QVERIFY(s0 > 0 && s9 > s0);
    const auto t = [&](qsizetype k) { return heard[k].time * scale; };

    struct Gap {
        const char* what;
        double from;
        double to;
        double wait;
    };
    const QList<Gap> gaps{
        {"call to boot code", called, wire.first().time * scale, 11.0},
        {"boot code to CR", wire[frame.size() - 1].time * scale, t(0), 1.0},
        {"CR to y", t(0), t(1), 1.0},
        {"y to 2", t(1), t(2), 2.0},
        {"2 to CR at 38400", t(2), t(3), 2.0},
        {"CR to erase", t(3), t(4), 0.0},
        {"erase to download", t(4), t(s0), 3.0},
        {"download to start", t(s9), t(s9 + 1), 0.0},
    };
    // The simulator stamps a byte when its thread reads it, which a busy
    // machine may delay by 0.1 s of real time; a missing wait is 1 s short.
    const double early = 0.1 * scale;
    // Less than the shortest wait the phase could add.
    constexpr double Late = 0.9;
    for (const Gap& g : gaps) {
        const double gap = g.to - g.from;
        QVERIFY2(
            gap >= g.wait - early && gap <= g.wait + Late,
            qPrintable(QStringLiteral("%1: %2 s, expected %3 s").arg(g.what).arg(gap).arg(g.wait)));
    }
    QCOMPARE(words.mid(0, 5), (QStringList{"CR", "y", "2", "CR", "w"}));
    QCOMPARE(words.last(), "z");
}

void TestHvPhaseSim::noBanner_data() {
    QTest::addColumn<QByteArray>("menu"); // "" for a silent HV module
    QTest::addColumn<bool>("configured");
    QTest::addColumn<bool>("talking");         // the line never pauses
    QTest::addColumn<QStringList>("messages"); // $INI: the settings file

    const QStringList failure{HvModuleError};
    QTest::newRow("banner in lower case")
        << QByteArray("\r\nnew bootloader HV\r\n? ") << true << false << failure;
    QTest::newRow("KALDEN banner in capitals")
        << QByteArray("\r\nKALDEN BOOTLOADER\r\n? ") << true << false << failure;
    QTest::newRow("silent HV module") << QByteArray() << true << false << failure;
    QTest::newRow("a line that keeps talking") << QByteArray() << true << true << failure;
    QTest::newRow("boot code not configured")
        << HvModuleSim::DefaultMenu << false << false
        << QStringList{"The product code HvBootCode is not configured: setting \"HvBootCode\" in "
                       "section \"Codes\" of $INI must hold six decimal digits.\nWindow 999 is not "
                       "written; the "
                       "work goes on without it.",
                       HvModuleError};
}

// No banner after the CR: the message, the error text blinking, EXIT
// enabled, the port closed, nothing further sent, the labels untouched; and
// no later than the phase's waits and the boot code's write allow.
void TestHvPhaseSim::noBanner() {
    QFETCH(QByteArray, menu);
    QFETCH(bool, configured);
    QFETCH(bool, talking);
    QFETCH(QStringList, messages);
    s.emplace();
    if (menu.isEmpty())
        s->hv.setSilent(true);
    else
        s->hv.setMenu(menu);
    if (!configured)
        platform::deleteSetting("Codes", "HvBootCode");
    if (talking)
        keepTalking(s->cpu.sim(), 20);

    const double start = s->clock.now();
    QVERIFY(!s->connection.run());
    // The write's attempts, each ended by its count of characters on a
    // talking line; half a second of real time for late wake-ups.
    const double writeCut =
        secondsToSay(2 * linklimits::WriteAttemptsPerFraming * linklimits::ReplyLimitChars);
    const double bound =
        (HvBeforeReopenMs + HvAfterOpenMs + HvAfterBootCodeMs + HvAfterCrMs) / 1000.0 +
        (writeCut + 0.5) * s->clock.scale();
    QVERIFY2(s->clock.now() - start < bound, qPrintable(QString::number(s->clock.now() - start)));

    messages.replaceInStrings("$INI", platform::settingsFilePath());
    QCOMPARE(s->messages(), messages);
    const ScriptedDialogs::Shown& box = s->env.dialogs.shown().last();
    QCOMPARE(box.style, MsgStyle::Critical);
    QCOMPARE(box.title, QString());
    QCOMPARE(box.informative, QString());
    QCOMPARE(s->hv.dialogue(), configured ? "CR@9600" : "");
    QVERIFY(!s->port.portOpen());
    QVERIFY(comPortFree());
    QVERIFY(s->column.exit);
    QVERIFY(s->column.hvFault);
    QCOMPARE(s->column.status, "HV Module Connection Error");
    QVERIFY(s->column.statusShown);
    QVERIFY(s->column.blinking);
    QVERIFY(!s->column.animating);
    QCOMPARE(s->column.results[HvStep::FlashEraseHV], "Esito");
    QCOMPARE(s->column.results[HvStep::FlashProgramHV], "Esito");
    QVERIFY(!s->column.touched);
    for (const ScriptedDialogs::Shown& shown : s->env.dialogs.shown())
        QVERIFY(!shown.text.contains(HvPhaseRig::BootCode) &&
                !shown.informative.contains(HvPhaseRig::BootCode));
}

void TestHvPhaseSim::portCannotReopen_data() {
    QTest::addColumn<bool>("at38400");
    QTest::newRow("line gone before 9600") << false;
    QTest::newRow("device missing at 38400") << true;
}

// A port that cannot be opened again ends the phase as a failed connection,
// the cause beneath the message.
void TestHvPhaseSim::portCannotReopen() {
    QFETCH(bool, at38400);
    s.emplace();
    const QString missing = s->env.settingsFolder() + "/no-such-tty";
    QTimer remap;
    if (at38400) {
        // While the speed menu's wait lets events run, the port is mapped
        // to a device that does not exist.
        QObject::connect(&remap, &QTimer::timeout, [&] {
            if (s->hv.dialogue().contains("y@9600"))
                platform::saveSetting("Ports", "COM1", missing);
        });
        remap.start(1);
    } else {
        s->cpu.sim().vanish();
    }

    QVERIFY(!s->connection.run());

    QCOMPARE(s->messages(), QStringList{HvModuleError});
    const ScriptedDialogs::Shown& box = s->env.dialogs.shown().last();
    QCOMPARE(box.style, MsgStyle::Critical);
    QVERIFY2(box.informative.contains(at38400 ? missing : QString("COM1")),
             qPrintable(box.informative));
    QCOMPARE(s->hv.dialogue(), at38400 ? "CR@9600 y@9600 2@9600" : "");
    QVERIFY(!s->port.portOpen());
    QVERIFY(s->column.exit);
    QVERIFY(s->column.hvFault);
    QCOMPARE(s->column.status, "HV Module Connection Error");
    QVERIFY(!s->column.animating);
    QCOMPARE(s->column.results[HvStep::FlashEraseHV], "Esito");
}

void TestHvPhaseSim::hvSteps_data() {
    QTest::addColumn<bool>("flash");
    QTest::addColumn<bool>("run");
    QTest::addColumn<QString>("before"); // both labels before the phase
    QTest::addColumn<QByteArray>("eraseAnswer");
    QTest::addColumn<QByteArray>("recordAnswer");
    QTest::addColumn<QString>("sent");    // after the CR at 38400; S*: the whole listing
    QTest::addColumn<QString>("results"); // erase, program afterwards
    QTest::addColumn<QStringList>("messages");

    const QString all = "w S* z";
    const QByteArray ack = "*";
    QTest::newRow("erase, program, start")
        << true << true << "Esito" << ack << ack << all << "PASS PASS" << QStringList();
    QTest::newRow("only CheckFlashHV ticked") << true << false << "Esito" << ack << ack << "w S*"
                                              << "PASS PASS" << QStringList();
    QTest::newRow("only CheckRunHV ticked") << false << true << "Esito" << ack << ack << "z"
                                            << "Esito Esito" << QStringList();
    QTest::newRow("erase FAIL refuses the start")
        << true << true << "Esito" << QByteArray("Flash erase failed\r\n? ") << ack << "w"
        << "FAIL Esito" << QStringList{"Flash erase error", RunRefused};
    QTest::newRow("download refused after the erase: no start")
        << true << true << "Esito" << ack << QByteArray("#\r\n? ") << "w S0 S1"
        << "PASS FAIL" << QStringList{"Flash program error", RunRefused};
    QTest::newRow("labels of an earlier run: PASS") << true << true << "PASS" << ack << ack << "z"
                                                    << "PASS PASS" << QStringList();
    QTest::newRow("labels of an earlier run: FAIL") << true << true << "FAIL" << ack << ack << ""
                                                    << "FAIL FAIL" << QStringList{RunRefused};
}

// The HV steps after a connection at 38400 baud, as the check boxes and the
// result labels say.
void TestHvPhaseSim::hvSteps() {
    QFETCH(bool, flash);
    QFETCH(bool, run);
    QFETCH(QString, before);
    QFETCH(QByteArray, eraseAnswer);
    QFETCH(QByteArray, recordAnswer);
    QFETCH(QString, sent);
    QFETCH(QString, results);
    QFETCH(QStringList, messages);
    s.emplace();
    s->column.flash = flash;
    s->column.run = run;
    s->column.results[HvStep::FlashEraseHV] = before;
    s->column.results[HvStep::FlashProgramHV] = before;
    s->hv.loader().setFlashEraseAnswer(eraseAnswer);
    s->hv.loader().setRecordAnswer(recordAnswer);

    QVERIFY(s->connection.run());
    const bool started = sent.contains('z');
    if (started)
        QTRY_VERIFY(s->hv.applicationRunning());

    QStringList expected{"CR@9600", "y@9600", "2@9600", "CR@38400"};
    for (const QString& word : sent.split(' ', Qt::SkipEmptyParts))
        expected << (word == "S*" ? s->recordsAt(38400) : word + "@38400");
    QCOMPARE(s->hv.dialogue(), expected.join(' '));
    QCOMPARE(s->column.results[HvStep::FlashEraseHV] + " " +
                 s->column.results[HvStep::FlashProgramHV],
             results);
    QCOMPARE(s->messages(), messages);
    QCOMPARE(s->flashIsListing(), sent.contains("S*"));
    QCOMPARE(s->hv.applicationRunning(), started);
    QCOMPARE(s->column.touched, started || sent.contains('w'));
    QCOMPARE(s->column.start, !started);
    QCOMPARE(s->column.statusShown, started);
    QCOMPARE(s->column.operation, started ? "Application running..." : "Operation:...");
    // The drawing runs on until the HV application step, which stops it.
    QCOMPARE(s->column.animating, !run);
    QCOMPARE(s->column.pathHidden, run);
    QCOMPARE(s->column.blinking, run);
}

void TestHvPhaseSim::listingReadBeforeTheErase_data() {
    QTest::addColumn<QByteArray>("listing"); // "": the file is gone
    QTest::addColumn<QString>("beneath");

    QList<QByteArray> lines = HvPhaseRig::hvListing().split('\n');
    QTest::newRow("cut at a line end") << lines.mid(0, 3).join('\n') + '\n'
                                       << "hv.s19: line 3: the last data record, and no end record";
    lines[2][6] = lines[2][6] == '0' ? '1' : '0';
    QTest::newRow("a damaged record") << lines.join('\n') << "hv.s19: line 3: its checksum is ";
    QTest::newRow("the file gone") << QByteArray() << "File not found: ";
}

// The HV listing is read whole again right before the HV erase: one that
// cannot be programmed whole (changed since the run tested it) ends the
// phase as a failed connection does, with the listing's refusal; the HV
// module hears no erase.
void TestHvPhaseSim::listingReadBeforeTheErase() {
    QFETCH(QByteArray, listing);
    QFETCH(QString, beneath);
    s.emplace();
    QFile::remove(mv().ProgramHVFile);
    if (!listing.isEmpty())
        s->env.writeProgramFile("hv.s19", listing);

    QVERIFY(!s->connection.run());

    QCOMPARE(s->hv.dialogue(), "CR@9600 y@9600 2@9600 CR@38400");
    QCOMPARE(s->hv.loader().flashErasures(), 0);
    QCOMPARE(s->messages(), QStringList{"Program Listing: File not found."});
    const ScriptedDialogs::Shown& box = s->env.dialogs.shown().last();
    QCOMPARE(box.style, MsgStyle::Critical);
    QVERIFY2(box.informative.contains(beneath), qPrintable(box.informative));
    QVERIFY(!s->port.portOpen());
    QVERIFY(comPortFree());
    QVERIFY(s->column.exit);
    QVERIFY(s->column.hvFault);
    QCOMPARE(s->column.status, "HV Module Connection Error");
    QVERIFY(s->column.blinking);
    QVERIFY(!s->column.animating);
    QCOMPARE(s->column.results[HvStep::FlashEraseHV], "Esito");
    QCOMPARE(s->column.results[HvStep::FlashProgramHV], "Esito");
    QVERIFY(!s->column.touched);
    QVERIFY(!s->hv.applicationRunning());
}

// A controller left in its bootloader (its application start was refused)
// does not answer windows: the boot code's write goes unanswered, and the HV
// module, woken by it, is still reached.
void TestHvPhaseSim::refusedCpuStartStillConnects() {
    s.emplace();
    s->cpu.setRunning(BootloaderSim::Running::Bootloader);
    QVERIFY(s->connection.run());
    QTRY_VERIFY(s->hv.applicationRunning());
    QCOMPARE(s->hv.dialogue(),
             "CR@9600 y@9600 2@9600 CR@38400 w@38400 " + s->recordsAt(38400) + " z@38400");
    QVERIFY(s->flashIsListing());
    // The controller's bootloader heard nothing of it.
    QCOMPARE(s->cpu.dialogue(), QString());
    QCOMPARE(s->cpu.loader().flashErasures(), 0);
}

QTEST_MAIN(TestHvPhaseSim)
#include "tst_hvphase_sim.moc"
