// The programming window's HV column through the HV module phase, against
// the simulated HV module behind the splitter box: result labels, status
// texts, the port caption, the two timers and the drawing, a window that
// cannot be closed while the phase uses the port, and HV boxes that a run
// holds as they were at START.
#include "BootOpsFixture.h"
#include "HvPhaseFixture.h"
#include "PortFree.h"
#include "ProgramFormNEW.h"
#include "RegisteredTessaro.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <functional>
#include <optional>

using namespace programming;

namespace {

// What the window showed while the phase's waits let its events run.
struct Seen {
    bool yellowConnecting = false; // Timer3 blinked the connecting text bold on yellow
    bool faultWhileConnecting = false;
    bool lineShown = false; // Timer2 lit a stage of the path
};

struct WindowRig : HvPhaseRig {
    std::unique_ptr<ProgramFormNEW> form;

    WindowRig(bool flash, bool run, int clockScale = ClockScale, bool hvListingChosen = true)
        : HvPhaseRig(clockScale) {
        env.dialogs.acceptAllMessages();
        registerTessaro();
        port.setPortOpen(false); // the window's own port takes the line
        mv().BootSettings = lines::Fast;
        mv().EepromByBoot = true;
        platform::saveSetting("Settings", "ProgramHV",
                              hvListingChosen ? mv().ProgramHVFile : QString());
        platform::saveSetting("Settings", "CFEPHV", flash ? "1" : "0");
        platform::saveSetting("Settings", "CRApplHV", run ? "1" : "0");
        form = std::make_unique<ProgramFormNEW>();
        form->load();
        form->show();
    }
    template <typename T> T& child(const QString& name) const {
        T* found = form->findChild<T*>(name);
        if (!found)
            qFatal("no control %s", qPrintable(name));
        return *found;
    }
    QLineEdit& status() const { return child<QLineEdit>("TextOperationHV"); }
    QCheckBox& box(const QString& name) const { return child<QCheckBox>(name); }
    QPushButton& button(const QString& name) const { return child<QPushButton>(name); }
    QLabel& label(const QString& name) const { return child<QLabel>(name); }
    bool timerOn(const QString& name) const { return child<QTimer>(name).isActive(); }
    bool anyLineShown() const {
        for (int k = 0; k < displays::PathLines; ++k)
            if (!child<QWidget>(QStringLiteral("Line%1").arg(k)).isHidden())
                return true;
        return false;
    }
    short flag(const char* name) const { return form->property(name).value<short>(); }

    // Does `work`, watching the window while its waits let events run;
    // `connecting` is done once while the HV module is being reached.
    Seen watch(const std::function<void()>& work, const std::function<void()>& connecting) {
        Seen seen;
        bool done = false;
        QTimer watch;
        QObject::connect(&watch, &QTimer::timeout, [&] {
            const QLineEdit& text = status();
            if (text.text() == displays::ConnectingHv) {
                seen.faultWhileConnecting = flag("HvFault") != 0;
                seen.yellowConnecting |=
                    text.font().bold() && text.palette().color(QPalette::Base) == displays::Yellow;
                if (!done) {
                    done = true;
                    connecting();
                }
            }
            seen.lineShown |= anyLineShown();
        });
        watch.start(5);
        work();
        return seen;
    }

    // Runs the phase; meanwhile EXIT and the close box are pressed once.
    Seen runPhase() {
        return watch([this] { form->HvModulePhase(); },
                     [this] {
                         button("ExitCommand").click();
                         form->reject();
                     });
    }

    // A whole run from START, the controller in its bootloader at 9600 baud
    // as the check left it; `connecting` as in watch().
    void start(const std::function<void()>& connecting = [] {}) {
        cpu.setRunning(BootloaderSim::Running::Bootloader);
        mv().BootSettings = lines::Slow;
        watch([this] { QTest::mouseClick(&button("StartCommand"), Qt::LeftButton); }, connecting);
    }

    // Everything after the HV module's CR at 38400 baud, `sent` in words
    // ("w", "z", and S* for the whole listing).
    QString dialogueAfterConnecting(const QString& sent) const {
        QStringList words{"CR@9600", "y@9600", "2@9600", "CR@38400"};
        for (const QString& word : sent.split(' ', Qt::SkipEmptyParts))
            words << (word == "S*" ? recordsAt(38400) : word + "@38400");
        return words.join(' ');
    }
};

} // namespace

class TestProgramFormHv : public QObject {
    Q_OBJECT
private slots:
    void cleanup() { w.reset(); }

    void connectedPhase_data();
    void connectedPhase();
    void unreachableHvModule();
    void hvBoxesHeldDuringARun_data();
    void hvBoxesHeldDuringARun();
    void hvListingChangedAfterStart();
    void hvBoxesBetweenRuns();

private:
    std::optional<WindowRig> w;
};

void TestProgramFormHv::connectedPhase_data() {
    QTest::addColumn<bool>("run");
    QTest::newRow("erase, program, start") << true;
    QTest::newRow("only CheckFlashHV ticked") << false;
}

void TestProgramFormHv::connectedPhase() {
    QFETCH(bool, run);
    // The path's animation ticks in real time while the phase's waits pass on
    // the faster clock: at twice the pace its stages have seconds to light,
    // not the fraction of one a late tick on a busy machine would miss.
    w.emplace(true, run, 2);

    const Seen seen = w->runPhase();

    QVERIFY(seen.yellowConnecting);
    QVERIFY(seen.faultWhileConnecting);
    QVERIFY(seen.lineShown);
    QVERIFY2(!w->form->unloaded() && w->form->isVisible(), "the window closed under the phase");
    QVERIFY(!w->form->portBusy());

    QTRY_VERIFY(w->flashIsListing());
    QCOMPARE(w->label("ComPortHV").text(), "Com1  (38400,N,8,1) - 485 Address (07)");
    for (const char* name : {"EsitoFlashEraseHV", "EsitoFlashProgramHV"}) {
        QCOMPARE(w->label(name).text(), "PASS");
        QVERIFY(!w->label(name).isHidden());
    }
    QCOMPARE(w->flag("ControllerTouched"), short(-1));
    QCOMPARE(w->flag("HvFault"), short(0));
    QCOMPARE(w->status().text(), "APPLICATION RUNNING....");
    QCOMPARE(w->status().isHidden(), !run);
    QCOMPARE(w->timerOn("Timer3"), run);
    QCOMPARE(w->timerOn("Timer2"), !run);
    if (run) {
        QTRY_VERIFY(w->hv.applicationRunning());
        QVERIFY(!w->anyLineShown());
        QCOMPARE(w->label("OperationHV").text(), "Application running...");
        QVERIFY(w->child<QProgressBar>("PBarOperationHV").isHidden());
        QVERIFY(!w->child<QPushButton>("StartCommand").isEnabled());
    } else {
        QVERIFY(!w->hv.applicationRunning());
        QVERIFY(!w->child<QProgressBar>("PBarOperationHV").isHidden());
    }
}

// No banner: the message, the error text blinking red, the drawing stopped,
// EXIT enabled, the port released, the labels untouched; the window can be
// closed afterwards.
void TestProgramFormHv::unreachableHvModule() {
    w.emplace(true, true);
    w->hv.setSilent(true);
    w->child<QPushButton>("ExitCommand").setEnabled(false); // as the run leaves it

    w->runPhase();

    QCOMPARE(w->env.dialogs.shownTexts(),
             QStringList{"HV Module Error\r\nImpossible to enter in Boot mode"});
    QVERIFY(w->child<QPushButton>("ExitCommand").isEnabled());
    QVERIFY(comPortFree());
    QCOMPARE(w->status().text(), "HV Module Connection Error");
    QVERIFY(!w->status().isHidden());
    QCOMPARE(w->flag("HvFault"), short(-1));
    QVERIFY(w->timerOn("Timer3"));
    QVERIFY(!w->timerOn("Timer2"));
    for (const char* name : {"EsitoFlashEraseHV", "EsitoFlashProgramHV"}) {
        QCOMPARE(w->label(name).text(), "Esito");
        QVERIFY(w->label(name).isHidden());
    }
    QCOMPARE(w->flag("ControllerTouched"), short(0));
    // Timer3 blinks the error text on red.
    QTRY_VERIFY(w->status().font().bold() &&
                w->status().palette().color(QPalette::Base) == displays::Red);

    w->child<QPushButton>("ExitCommand").click();
    QVERIFY(w->form->unloaded());
}

void TestProgramFormHv::hvBoxesHeldDuringARun_data() {
    QTest::addColumn<bool>("flash");        // CheckFlashHV at START; CheckRunHV always
    QTest::addColumn<QString>("hvListing"); // "good", "cut", "none" chosen
    QTest::addColumn<QString>("sent");      // after the connection

    QTest::newRow("both HV boxes clicked while connecting") << true << "good"
                                                            << "w S* z";
    QTest::newRow("HV FLASH clicked while connecting, no HV listing chosen") << false << "none"
                                                                             << "z";
    QTest::newRow("HV FLASH clicked while connecting, HV listing cut short") << false << "cut"
                                                                             << "z";
}

// The run does what was ticked at START: clicks on the HV boxes (and then on
// RUN Application) while the HV module is reached change nothing (no
// dialog, no HV erase for a tick given then, no HV module left waiting in
// its bootloader for a tick taken away), and START and RUN Application stay
// as the run left them. The HV boxes come back afterwards as they were.
void TestProgramFormHv::hvBoxesHeldDuringARun() {
    QFETCH(bool, flash);
    QFETCH(QString, hvListing);
    QFETCH(QString, sent);
    w.emplace(flash, true, HvPhaseRig::ClockScale, hvListing != "none");
    if (hvListing == "cut")
        w->env.writeProgramFile("hv.s19", w->listing.split('\n').mid(0, 3).join('\n'));
    bool startEnabled = true;
    bool runApplEnabled = true;
    w->start([&] {
        for (const char* name : {"CheckFlashHV", "CheckRunHV", "CheckRunAppl"})
            QTest::mouseClick(&w->box(name), Qt::LeftButton);
        startEnabled = w->button("StartCommand").isEnabled();
        runApplEnabled = w->box("CheckRunAppl").isEnabled();
    });

    QCOMPARE(w->env.dialogs.shownTexts(), QStringList());
    QVERIFY(!startEnabled);
    QVERIFY(!runApplEnabled);
    QTRY_VERIFY(w->hv.applicationRunning());
    QCOMPARE(w->hv.dialogue(), w->dialogueAfterConnecting(sent));
    QCOMPARE(w->hv.loader().flashErasures(), flash ? 1 : 0);
    QCOMPARE(w->flashIsListing(), flash);
    QCOMPARE(w->box("CheckFlashHV").isChecked(), flash);
    QVERIFY(w->box("CheckRunHV").isChecked());
    QVERIFY(w->box("CheckFlashHV").isEnabled());
    QVERIFY(w->box("CheckRunHV").isEnabled());
    QVERIFY(!w->button("StartCommand").isEnabled());
    QVERIFY(w->box("CheckRunAppl").isChecked());
    QVERIFY(!w->box("CheckRunAppl").isEnabled());
    QVERIFY(w->button("ExitCommand").isEnabled());
    QVERIFY(comPortFree());
}

// An HV listing that changed after START is read whole again before the HV
// erase: refused there, the phase ends as a failed connection does, with the
// listing's refusal, and the HV module hears no erase.
void TestProgramFormHv::hvListingChangedAfterStart() {
    w.emplace(true, true);
    w->start(
        [&] { w->env.writeProgramFile("hv.s19", w->listing.split('\n').mid(0, 3).join('\n')); });

    QCOMPARE(w->env.dialogs.shownTexts(), QStringList{"Program Listing: File not found."});
    const QString beneath = w->env.dialogs.shown().last().informative;
    QVERIFY2(beneath.contains("hv.s19: line 3: the last data record"), qPrintable(beneath));
    QCOMPARE(w->hv.dialogue(), w->dialogueAfterConnecting(""));
    QCOMPARE(w->hv.loader().flashErasures(), 0);
    for (const char* name : {"EsitoFlashEraseHV", "EsitoFlashProgramHV"})
        QCOMPARE(w->label(name).text(), "Esito");
    QCOMPARE(w->status().text(), "HV Module Connection Error");
    QCOMPARE(w->flag("HvFault"), short(-1));
    QVERIFY(w->timerOn("Timer3"));
    QVERIFY(!w->timerOn("Timer2"));
    QVERIFY(w->button("ExitCommand").isEnabled());
    QVERIFY(comPortFree());
}

// Between runs the HV boxes work as before: a tick enables START for a
// second run that reaches the HV module; but clearing an HV box never gives
// back the RUN Application box that the first run holds.
void TestProgramFormHv::hvBoxesBetweenRuns() {
    w.emplace(false, false);
    QTest::mouseClick(&w->box("CheckRunAppl"), Qt::LeftButton);
    w->start();
    QVERIFY(w->env.dialogs.shownTexts().isEmpty());
    QVERIFY(!w->button("StartCommand").isEnabled());
    QVERIFY(!w->box("CheckRunAppl").isEnabled());
    QCOMPARE(w->hv.wakeUps(), 0);

    QCheckBox& runHv = w->box("CheckRunHV");
    QTest::mouseClick(&runHv, Qt::LeftButton);
    QTest::mouseClick(&runHv, Qt::LeftButton);
    QVERIFY(!w->box("CheckRunAppl").isEnabled());
    QTest::mouseClick(&runHv, Qt::LeftButton);
    QVERIFY(runHv.isChecked());
    QVERIFY(w->button("StartCommand").isEnabled());
    QVERIFY(!w->box("CheckRunAppl").isEnabled());

    w->start();
    QVERIFY(w->env.dialogs.shownTexts().isEmpty());
    QTRY_VERIFY(w->hv.applicationRunning());
    QCOMPARE(w->hv.dialogue(), w->dialogueAfterConnecting("z"));
}

QTEST_MAIN(TestProgramFormHv)
#include "tst_programform_hv.moc"
