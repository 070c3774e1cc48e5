// The programming window's HV column through the HV module phase, against
// the simulated HV module behind the splitter box: result labels, status
// texts, the port caption, the two timers and the drawing, and a window that
// cannot be closed while the phase uses the port.
#include "BootOpsFixture.h"
#include "HvPhaseFixture.h"
#include "PortFree.h"
#include "ProgramFormNEW.h"
#include "RegisteredTessaro.h"

#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>
#include <QTimer>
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

    WindowRig(bool flash, bool run, int clockScale = ClockScale) : HvPhaseRig(clockScale) {
        env.dialogs.acceptAllMessages();
        registerTessaro();
        port.setPortOpen(false); // the window's own port takes the line
        mv().BootSettings = lines::Fast;
        mv().EepromByBoot = true;
        platform::saveSetting("Settings", "ProgramHV", mv().ProgramHVFile);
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
    QLabel& label(const QString& name) const { return child<QLabel>(name); }
    bool timerOn(const QString& name) const { return child<QTimer>(name).isActive(); }
    bool anyLineShown() const {
        for (int k = 0; k < displays::PathLines; ++k)
            if (!child<QWidget>(QStringLiteral("Line%1").arg(k)).isHidden())
                return true;
        return false;
    }
    short flag(const char* name) const { return form->property(name).value<short>(); }

    // Runs the phase, watching the window while its waits let events run;
    // meanwhile EXIT and the close box are pressed once.
    Seen runPhase() {
        Seen seen;
        bool pressed = false;
        QTimer watch;
        QObject::connect(&watch, &QTimer::timeout, [&] {
            const QLineEdit& text = status();
            if (text.text() == displays::ConnectingHv) {
                seen.faultWhileConnecting = flag("HvFault") != 0;
                seen.yellowConnecting |=
                    text.font().bold() && text.palette().color(QPalette::Base) == displays::Yellow;
                if (!pressed) {
                    pressed = true;
                    child<QPushButton>("ExitCommand").click();
                    form->reject();
                }
            }
            seen.lineShown |= anyLineShown();
        });
        watch.start(5);
        form->HvModulePhase();
        return seen;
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

QTEST_MAIN(TestProgramFormHv)
#include "tst_programform_hv.moc"
