// The bootloader check's window, its rules, and the paths whose timing
// matters (silence, the break-in), on a fake port and the virtual clock.
#include "AccessibleNames.h"
#include "BootTypeForm.h"
#include "Dialogs.h"
#include "FakePort.h"
#include "ModuleValues.h"
#include "RuntimeError.h"
#include "Settings.h"
#include "SharedNames.h"
#include "TestEnvironment.h"
#include "Twips.h"
#include "VirtualClock.h"

#include <QLabel>
#include <QProgressBar>
#include <QSignalSpy>
#include <QTest>
#include <functional>
#include <optional>

using namespace programming;

namespace {

// A "NEW" bootloader's banner; Menu is the banner followed by the prompt, the full answer to a
// carriage return.
const QByteArray Banner = "\r\nNEW Bootloader V1.07\r\n";
const QByteArray Prompt = "\r\n? ";
const QByteArray Menu = Banner + Prompt;

// One check by the window on a fake port: everything sent is logged with its
// virtual time and the port's settings; `controller` may answer.
struct CheckOnFake {
    // One write to the port: the virtual time it happened, its bytes, and the port's settings
    // string at that moment.
    struct Out {
        double time;
        QByteArray bytes;
        QString settings;
    };

    TestEnvironment env;
    VirtualClock clock;
    // Points into the FakePort moved into the form; it stays valid until form is reset.
    FakePort* port = nullptr; // owned by the form
    std::unique_ptr<BootTypeForm> form;
    QList<Out> sent;
    std::function<void(const QByteArray&)> controller;

    CheckOnFake() {
        // The virtual clock is installed before the fake port and the form are made. Each write is
        // logged before the controller sees it, so answers scheduled by the controller come after
        // the logged send.
        platform::setClock(&clock);
        auto fake = std::make_unique<FakePort>(clock);
        port = fake.get();
        port->setPortOpen(false); // as a window's serial control starts
        port->onOutput([this](const QByteArray& bytes) {
            sent.append({clock.now(), bytes, port->settings()});
            if (controller)
                controller(bytes);
        });
        // The form takes ownership of the fake port; port keeps a plain pointer to it.
        form = std::make_unique<BootTypeForm>(nullptr, std::move(fake));
    }
    ~CheckOnFake() {
        // The form, and the port it owns, go before the clock is cleared.
        form.reset();
        platform::setClock(nullptr);
    }

    // One full check: load runs it, then unload; the tests inspect the log and the form's state
    // afterwards.
    void run() {
        form->load();
        form->unload();
    }
    // Answers `bytes` after `delay` when the port is at `settings`.
    void answer(const QByteArray& bytes, double delay = 0.005) { port->arrive(bytes, delay); }
    // Compares the whole settings string, e.g. lines::Slow, so an answer can depend on the current
    // speed.
    bool at(const QString& settings) const { return port->settings() == settings; }

    // Finds the named child of type T and dereferences it; the name must exist in the form.
    template <typename T> T& child(const char* name) const { return *form->findChild<T*>(name); }
    QLabel& label(const char* name) const { return child<QLabel>(name); }

    // The bootloader dialogue sent (window requests left out): "CR@9600",
    // and "BREAK@9600*500" for 500 break-in sequences in a row.
    QString dialogue() const {
        QStringList words;
        QString last;
        int run = 0;
        // Emits the pending word, with its count only when it ran more than once.
        const auto flush = [&] {
            if (run > 0)
                words << (run == 1 ? last : QStringLiteral("%1*%2").arg(last).arg(run));
        };
        for (const Out& o : dialogueOut()) {
            const QString word = (o.bytes == "\r"              ? QStringLiteral("CR")
                                  : o.bytes == BreakInSequence ? QStringLiteral("BREAK")
                                                               : QString::fromLatin1(o.bytes)) +
                                 "@" + o.settings.section(',', 0, 0);
            // Repeated carriage returns stay separate words; only break-in runs are counted.
            if (word == last && word.startsWith(QLatin1String("BREAK"))) {
                ++run;
                continue;
            }
            flush();
            last = word;
            run = 1;
        }
        flush();
        return words.join(' ');
    }
    QList<Out> dialogueOut() const {
        QList<Out> out;
        // Writes starting with 0x02 or 0x09 are the window requests and are not part of the
        // bootloader dialogue.
        for (const Out& o : sent)
            if (!o.bytes.startsWith('\x02') && !o.bytes.startsWith('\x09'))
                out.append(o);
        return out;
    }
    // Times of the dialogue's sends, relative to its first.
    QList<double> dialogueTimes() const {
        QList<double> times;
        const QList<Out> out = dialogueOut();
        // Relative to the first dialogue send, so t[0] is always 0.
        for (const Out& o : out)
            times.append(o.time - out.first().time);
        return times;
    }
};

// A controller whose bootloader wakes with the k-th break-in sequence, then
// answers every carriage return at 9600 baud with its menu.
void bootloaderCaughtAt(CheckOnFake& c, int k) {
    // The counter is shared so that every copy of the lambda counts the same break-in sequences.
    auto count = std::make_shared<int>(0);
    c.controller = [&c, k, count](const QByteArray& bytes) {
        // On the k-th sequence the banner arrives after 5 ms and the prompts 0.1 s and 0.2 s
        // later; earlier sequences get no answer.
        if (bytes == BreakInSequence && ++*count == k) {
            c.answer(Banner);
            c.answer(Prompt, 0.1);
            c.answer(Prompt, 0.2);
        }
        // Carriage returns are answered only once the bootloader is awake and only at the slow
        // settings, so probes at 38400 stay silent.
        if (bytes == "\r" && *count >= k && c.at(lines::Slow))
            c.answer(Menu);
    };
}

// Virtual times match to 2 ms unless a looser tolerance is given.
bool near(double a, double b, double tolerance = 0.002) {
    return std::abs(a - b) < tolerance;
}

// Every paint of the count-down bar, with its virtual time and the value it
// showed. A paint may cost time, as it does on a busy display.
class PaintWatch : public QObject {
public:
    struct Paint {
        double time;
        int value;
        qsizetype sentBefore; // bytes sent until then
    };

    // Filters the count-down bar's events; it must be built before run so it sees every paint.
    PaintWatch(CheckOnFake& c, double cost) : m_check(c), m_cost(cost) {
        c.child<QProgressBar>("ProgressBarComm").installEventFilter(this);
    }
    QList<Paint> paints;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        // Records the paint before charging its cost, so the logged time is when the paint began;
        // returning false lets the bar paint as usual.
        if (event->type() == QEvent::Paint) {
            paints.append({m_check.clock.now(), static_cast<QProgressBar*>(watched)->value(),
                           m_check.sent.size()});
            m_check.clock.advance(m_cost);
        }
        return false;
    }

private:
    CheckOnFake& m_check;
    double m_cost;
};

} // namespace

// init builds a fresh CheckOnFake for each test; cleanup requires that every message box a test
// scripted was actually shown.
class TestBootTypeForm : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void layout_data();
    void layout();
    void designState();
    void reachedByScreenReaders();
    void logoRule_data();
    void logoRule();
    void captionRule_data();
    void captionRule();
    void portSetting_data();
    void portSetting();
    void invalidPortSetting();

    void silentController();
    void bannerDuringBreakIn_data();
    void bannerDuringBreakIn();
    void breakInPaints_data();
    void breakInPaints();
    void charactersDuringBreakIn_data();
    void charactersDuringBreakIn();
    void eepromMarkWithoutBanner();
    void speedMenuUnanswered();
    void captionFailsAfterDetection();

private:
    std::optional<CheckOnFake> m_check;
};

void TestBootTypeForm::init() {
    m_check.emplace();
}

void TestBootTypeForm::cleanup() {
    // Checked before the reset, while the dialog log still exists.
    QVERIFY2(m_check->env.dialogs.scriptDone(), "a scripted message box was not shown");
    m_check.reset();
}

void TestBootTypeForm::layout_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("container");
    QTest::addColumn<QRect>("twips");

    // Each row gives a widget, its parent's object name, and its geometry in twips.
    QTest::newRow("SSPanel1") << "SSPanel1"
                              << "BootTypeForm" << QRect(120, 120, 5775, 2175);
    QTest::newRow("LabelType") << "LabelType"
                               << "SSPanel1" << QRect(240, 120, 1335, 255);
    QTest::newRow("SSBootType") << "SSBootType"
                                << "SSPanel1" << QRect(240, 360, 5295, 615);
    QTest::newRow("LabelProtocol") << "LabelProtocol"
                                   << "SSPanel1" << QRect(240, 1080, 1935, 255);
    QTest::newRow("SSComPort") << "SSComPort"
                               << "SSPanel1" << QRect(240, 1320, 5295, 735);
    QTest::newRow("ProgressBarComm") << "ProgressBarComm"
                                     << "SSComPort" << QRect(120, 360, 5055, 255);
    QTest::newRow("LabelComm") << "LabelComm"
                               << "SSComPort" << QRect(1680, 120, 1935, 255);
    QTest::newRow("Image1") << "Image1"
                            << "BootTypeForm" << QRect(120, 2400, 5775, 1275);
    QTest::newRow("Image2") << "Image2"
                            << "BootTypeForm" << QRect(2160, 2400, 1620, 1320);
}

void TestBootTypeForm::layout() {
    QFETCH(QString, name);
    QFETCH(QString, container);
    QFETCH(QRect, twips);
    const QWidget* w = m_check->form->findChild<QWidget*>(name);
    QVERIFY(w);
    QCOMPARE(w->parentWidget()->objectName(), container);
    QCOMPARE(platform::twipsGeometry(*w), twips);
}

void TestBootTypeForm::designState() {
    const CheckOnFake& c = *m_check;
    QCOMPARE(c.form->windowTitle(), QString("Check Bootloader Type"));
    // Only the size is fixed; the window's position is not checked.
    QCOMPARE(platform::twipsGeometry(*c.form).size(), QSize(6030, 3855));
    QCOMPARE(c.label("LabelType").text(), QString("Bootloader Type:"));
    QCOMPARE(c.label("LabelProtocol").text(), QString("Communication Protocol:"));
    QCOMPARE(c.label("LabelComm").text(), QString("POWER ON TARGET"));
    QVERIFY(c.label("LabelComm").font().bold());
    QVERIFY(c.label("LabelComm").isHidden());
    QVERIFY(c.label("SSBootType").text().isEmpty());
    QVERIFY(c.label("SSComPort").text().isEmpty());
    QVERIFY(!c.label("SSComPort").font().bold());
    const auto& bar = c.child<QProgressBar>("ProgressBarComm");
    // The bar counts down from 500, one step per break-in sequence.
    QCOMPARE(bar.minimum(), 0);
    QCOMPARE(bar.maximum(), 500);
    QVERIFY(bar.isHidden());
    // The captions show whole within their designed widths, whatever the font.
    for (const char* name : {"LabelType", "LabelProtocol", "LabelComm"}) {
        const QLabel& l = c.label(name);
        // Each caption's text must fit its label's contents width in the label's own font, so no
        // font can clip it.
        QVERIFY2(QFontMetrics(l.font()).horizontalAdvance(l.text()) <= l.contentsRect().width(),
                 name);
    }
}

// A dialog to screen readers and automation, with a name on every control,
// both logos and the count-down bar.
void TestBootTypeForm::reachedByScreenReaders() {
    BootTypeForm& form = *m_check->form;
    form.show();
    // The window reports the dialog role and its title as its name.
    QCOMPARE(accessibleRole(form), QAccessible::Dialog);
    QCOMPARE(QAccessible::queryAccessibleInterface(&form)->text(QAccessible::Name),
             QString("Check Bootloader Type"));
    const QStringList unnamed = unnamedInWindow(form);
    QVERIFY2(unnamed.isEmpty(), qPrintable(unnamed.join(", ")));
    // The result panels say what they show while still empty.
    for (const char* name : {"SSBootType", "SSComPort"}) {
        QAccessibleInterface* panel = QAccessible::queryAccessibleInterface(&m_check->label(name));
        QVERIFY2(!panel->text(QAccessible::Description).isEmpty(), name);
    }
}

void TestBootTypeForm::logoRule_data() {
    // Only the first row's code shows the customer's logo (Image2); any other code, or an empty
    // one, shows Image1.
    QTest::addColumn<QString>("customerCode");
    QTest::addColumn<bool>("customerLogo");

    QTest::newRow("KALDEN: the customer's logo") << "1349" << true;
    QTest::newRow("MERIDALLO: the maker's logo") << "6472" << false;
    QTest::newRow("none: the maker's logo") << "" << false;
}

void TestBootTypeForm::logoRule() {
    QFETCH(QString, customerCode);
    QFETCH(bool, customerLogo);
    CheckOnFake& c = *m_check;
    mv().CustomerCode = customerCode;
    bool shownAtStart = false;
    // The first write happens while the check runs; the logos are compared at that moment, with
    // the window already on screen.
    c.controller = [&](const QByteArray&) {
        if (!shownAtStart) {
            shownAtStart = c.form->isVisible();
            QCOMPARE(c.label("Image2").isVisible(), customerLogo);
            QCOMPARE(c.label("Image1").isVisible(), !customerLogo);
        }
    };
    c.run();
    QVERIFY(shownAtStart);
    // The window was visible during the check and is closed once run returns.
    QVERIFY(!c.form->isVisible());
}

void TestBootTypeForm::captionRule_data() {
    // The rows show the rule: a capital K anywhere wins over an N, and the caption starts at that
    // letter. It runs 21 characters from a K or 18 from an N, or less if the answer ends first. So
    // "No. 7 NEW Bootloader" gives "No. 7 NEW Bootload", 18 characters.
    QTest::addColumn<QString>("answer");
    QTest::addColumn<QString>("caption");

    QTest::newRow("NEW banner and four more") << "\r\nNEW Bootloader V1.07\r\n? "
                                              << "NEW Bootloader V1.";
    QTest::newRow("KALDEN banner and four more") << "x\r\nKALDEN Bootloader V2.0\r\n? "
                                                 << "KALDEN Bootloader V2.";
    QTest::newRow("a K after the NEW banner wins") << "NEW Bootloader (Kx) :"
                                                   << "Kx) :";
    QTest::newRow("an N before the banner") << "No. 7 NEW Bootloader"
                                            << "No. 7 NEW Bootload";
    QTest::newRow("answer ends sooner") << "NEW Boot"
                                        << "NEW Boot";
    QTest::newRow("letters are exact: a lower-case k does not count") << "kit NEW Bootloader V1"
                                                                      << "NEW Bootloader V1";
    QTest::newRow("neither letter: no caption") << "\r\n? " << QString();
}

void TestBootTypeForm::captionRule() {
    QFETCH(QString, answer);
    QFETCH(QString, caption);
    if (caption.isNull()) {
        // The error quotes the answer, its control characters by their codes.
        try {
            bootCaption(answer);
            QFAIL("a caption from an answer without a name");
        } catch (const platform::RuntimeError& e) {
            QCOMPARE(e.message(), QStringLiteral("The bootloader's answer holds no name (no \"K\" "
                                                 "and no \"N\"): \"<0d><0a>? \""));
        }
    } else
        QCOMPARE(bootCaption(answer), caption);
}

void TestBootTypeForm::portSetting_data() {
    // The stored "Port" setting is trimmed and rounded half to even; with nothing stored the port
    // is 1, and a non-number, 0 or 256 throws.
    QTest::addColumn<QString>("stored");
    QTest::addColumn<int>("port");

    QTest::newRow("none stored: 1") << QString() << 1;
    QTest::newRow("3") << "3" << 3;
    QTest::newRow("blanks around") << " 4 " << 4;
    QTest::newRow("a half rounds to even") << "2.5" << 2;
    QTest::newRow("not a number") << "COM3" << -1;
    QTest::newRow("0") << "0" << -1;
    QTest::newRow("beyond the ports") << "256" << -1;
}

void TestBootTypeForm::portSetting() {
    QFETCH(QString, stored);
    QFETCH(int, port);
    if (!stored.isNull())
        platform::saveSetting("Settings", "Port", stored);
    if (port < 0) {
        // The free function, not the slot of the same name.
        QVERIFY_THROWS_EXCEPTION(platform::RuntimeError, ::portSetting());
        return;
    }
    QCOMPARE(::portSetting(), port);
}

void TestBootTypeForm::invalidPortSetting() {
    CheckOnFake& c = *m_check;
    platform::saveSetting("Settings", "Port", "COM3");
    // Scripted: cleanup fails unless this message box appears.
    c.env.dialogs.expectMsg(QStringLiteral("Port COM1 already open"));
    // Set beforehand so the test shows the failed check clears it.
    mv().BootType = NewBoot;

    c.run();

    QCOMPARE(c.env.dialogs.shown().first().style, platform::MsgStyle::Critical);
    QCOMPARE(c.env.dialogs.shown().first().informative,
             QStringLiteral("The port setting \"COM3\" is not a port number: choose the port "
                            "with Config Program"));
    // Nothing reached the port, not even a window request.
    QVERIFY(c.sent.isEmpty());
    QCOMPARE(mv().BootType, QString());
}

// About 9 s of probing, then 500 break-in cycles, then "CHECK CONNECTION".
void TestBootTypeForm::silentController() {
    CheckOnFake& c = *m_check;
    QSignalSpy bar(&c.child<QProgressBar>("ProgressBarComm"), &QProgressBar::valueChanged);
    bool breakInShown = false;
    c.controller = [&](const QByteArray& bytes) {
        // Records whether the "POWER ON TARGET" label and the bar were both showing when the first
        // break-in sequence went out.
        if (bytes == BreakInSequence && !breakInShown)
            breakInShown = c.label("LabelComm").isVisible() &&
                           c.child<QProgressBar>("ProgressBarComm").isVisible() &&
                           c.label("LabelComm").text() == "POWER ON TARGET";
    };
    // Set so the test shows a failed check clears it.
    mv().EepromByBoot = true;

    c.run();

    // One carriage return at 9600, two at 38400, then all 500 break-in sequences at 9600, with no
    // probe after them.
    QCOMPARE(c.dialogue(), QString("CR@9600 CR@38400 CR@38400 BREAK@9600*500"));
    const QList<double> t = c.dialogueTimes();
    // Each prompt wait ends on its first look past 3 s: a millisecond later at most.
    QVERIFY(near(t[1], 3.0, 0.005) && near(t[2], 6.0, 0.005) && near(t[3], 9.0, 0.005));
    // Break-in sequences go out every 20 ms.
    for (int i = 4; i < t.size(); ++i)
        QVERIFY2(near(t[i] - t[i - 1], 0.020), qPrintable(QString::number(i)));
    // The last window read's reply wait, then a second before the probe.
    const QList<CheckOnFake::Out> window = {c.sent.begin(), c.sent.begin() + 8};
    QVERIFY(std::all_of(window.begin(), window.end(), [](const auto& o) {
        return o.bytes.startsWith('\x02') || o.bytes.startsWith('\x09');
    }));
    QVERIFY(near(c.sent[8].time - c.sent[7].time, 0.501 + 1.0));
    // Two prompt waits, a second, and the result for three.
    QVERIFY(near(c.clock.now() - c.sent.last().time, 0.020 + 3.0 + 3.0 + 1.0 + 3.0, 0.005));

    QVERIFY(breakInShown);
    // The bar takes the count as it is painted, about every 100 ms: from 500
    // down to 1, never up.
    QVERIFY2(bar.size() > 90 && bar.size() < 110, qPrintable(QString::number(bar.size())));
    QCOMPARE(bar.first().first().toInt(), 500);
    QCOMPARE(bar.last().first().toInt(), 1);
    for (qsizetype i = 1; i < bar.size(); ++i)
        QVERIFY(bar[i].first().toInt() < bar[i - 1].first().toInt());
    // After the failure the label and bar are hidden, BootType, EepromByBoot and the type caption
    // are cleared, and the port is closed.
    QVERIFY(c.label("LabelComm").isHidden());
    QVERIFY(c.child<QProgressBar>("ProgressBarComm").isHidden());
    QCOMPARE(mv().BootType, QString());
    QCOMPARE(mv().BootSettings, lines::Slow);
    QCOMPARE(mv().EepromByBoot, false);
    QCOMPARE(c.label("SSBootType").text(), QString());
    QCOMPARE(c.label("SSComPort").text(), QString("CHECK CONNECTION"));
    QVERIFY(c.label("SSComPort").font().bold());
    QVERIFY(!c.port->portOpen());
}

void TestBootTypeForm::bannerDuringBreakIn_data() {
    QTest::addColumn<int>("k");
    QTest::newRow("first cycle") << 1;
    // The first cycle, one in the middle and the last, where the bootloader wakes just before the
    // count-down would end.
    QTest::newRow("cycle 37") << 37;
    QTest::newRow("last cycle") << 500;
}

void TestBootTypeForm::bannerDuringBreakIn() {
    QFETCH(int, k);
    CheckOnFake& c = *m_check;
    bootloaderCaughtAt(c, k);
    QSignalSpy bar(&c.child<QProgressBar>("ProgressBarComm"), &QProgressBar::valueChanged);

    c.run();

    // After k sequences, two carriage returns at 9600 each get the menu; a single sequence is
    // written without a count.
    QCOMPARE(c.dialogue(), QStringLiteral("CR@9600 CR@38400 CR@38400 %1 CR@9600 CR@9600")
                               .arg(k == 1 ? QStringLiteral("BREAK@9600")
                                           : QStringLiteral("BREAK@9600*%1").arg(k)));
    // The bar stopped at the value it showed for the k-th sequence, e.g. 464 for k = 37.
    QCOMPARE(bar.last().first().toInt(), 500 - k + 1);
    // The prompts come 0.1 s and 0.2 s after the banner, then a second passes.
    const QList<double> t = c.dialogueTimes();
    // Dialogue index 2 + k is the k-th break-in and 3 + k the first carriage return after it.
    QVERIFY(near(t[3 + k] - t[2 + k], 0.2 + 1.0));
    QCOMPARE(mv().BootType, NewBoot);
    QCOMPARE(mv().BootSettings, lines::Slow);
    QCOMPARE(c.label("SSBootType").text(), QString("NEW Bootloader V1."));
    // The caption keeps 18 characters from the N, and the detected speed is shown in place of a
    // connection error.
    QCOMPARE(c.label("SSComPort").text(), lines::Slow);
}

void TestBootTypeForm::breakInPaints_data() {
    QTest::addColumn<int>("paintMs");
    // paintMs is the virtual time each paint costs.
    QTest::addColumn<int>("caughtAt"); // 0: never

    QTest::newRow("quick display, silent controller") << 0 << 0;
    QTest::newRow("quick display, caught at cycle 37") << 0 << 37;
    QTest::newRow("a paint longer than a period") << 30 << 0;
}

// The count-down is painted about every 100 ms, each time right after a
// sequence went out; a slow paint delays one sequence and the schedule makes
// up for it, so the cadence holds on average.
void TestBootTypeForm::breakInPaints() {
    QFETCH(int, paintMs);
    QFETCH(int, caughtAt);
    CheckOnFake& c = *m_check;
    if (caughtAt > 0)
        bootloaderCaughtAt(c, caughtAt);
    PaintWatch watch(c, paintMs / 1000.0);

    c.run();

    QList<double> sends;
    // The index among all writes lets paints be matched to the point in the send log where they
    // happened.
    qsizetype firstSend = -1; // its index among all sends
    for (qsizetype i = 0; i < c.sent.size(); ++i)
        if (c.sent[i].bytes == BreakInSequence) {
            sends.append(c.sent[i].time);
            if (firstSend < 0)
                firstSend = i;
        }
    const int cycles = caughtAt > 0 ? caughtAt : 500;
    QCOMPARE(sends.size(), cycles);
    double longest = 0;
    for (qsizetype i = 1; i < sends.size(); ++i)
        longest = std::max(longest, sends[i] - sends[i - 1]);
    // On average the period stays 20 ms, within 0.2 ms, even when a paint delays one send.
    QVERIFY(near((sends.last() - sends.first()) / (cycles - 1), 0.020, 0.0002));
    // The longest gap is the period, or the paint cost when larger: with 30 ms paints, one gap of
    // 30 ms.
    QVERIFY2(near(longest, std::max(0.020, paintMs / 1000.0)), qPrintable(QString::number(longest)));

    QList<PaintWatch::Paint> during;
    for (const PaintWatch::Paint& p : watch.paints)
        if (p.sentBefore > firstSend && p.time < sends.last())
            during.append(p);
    QVERIFY(!during.isEmpty());
    for (qsizetype i = 0; i < during.size(); ++i) {
        const PaintWatch::Paint& p = during[i];
        // Exact equality holds because the virtual clock moves only when advanced, so a paint
        // right after a send carries that send's time.
        QVERIFY2(sends.contains(p.time), "painted at another time than right after a send");
        if (i > 0) {
            const double gap = p.time - during[i - 1].time;
            QVERIFY2(gap > 0.1 - 1e-6 && gap < 0.12 + 1e-6, qPrintable(QString::number(gap)));
        }
    }
    QCOMPARE(during.first().value, 500);
    // Where the count-down stopped is painted before the prompts are awaited.
    const PaintWatch::Paint last = watch.paints.last();
    // The final paint shows where the count stopped: 1 when silent, 464 when caught at cycle 37.
    QCOMPARE(last.value, 500 - cycles + 1);
    QVERIFY(last.time >= sends.last() && last.time < sends.last() + 0.1);
}

void TestBootTypeForm::charactersDuringBreakIn_data() {
    QTest::addColumn<QByteArray>("noise");
    QTest::addColumn<QString>("afterBreakIn");

    // Two stray characters leave the check at one probe; three start a second probe after the
    // break-in, which ends at the fast settings.
    QTest::newRow("two characters: no second probe") << QByteArray("\r\n") << QString();
    QTest::newRow("three characters: a second probe")
        << QByteArray("\r\n\xff") << " CR@9600 CR@38400 CR@38400";
}

void TestBootTypeForm::charactersDuringBreakIn() {
    QFETCH(QByteArray, noise);
    QFETCH(QString, afterBreakIn);
    CheckOnFake& c = *m_check;
    int sequences = 0;
    c.controller = [&](const QByteArray& bytes) {
        // The noise arrives at the tenth sequence, yet the break-in still runs all 500 cycles.
        if (bytes == BreakInSequence && ++sequences == 10)
            c.answer(noise);
    };

    c.run();

    QCOMPARE(c.dialogue(), "CR@9600 CR@38400 CR@38400 BREAK@9600*500" + afterBreakIn);
    QCOMPARE(mv().BootType, QString());
    QCOMPARE(mv().BootSettings, afterBreakIn.isEmpty() ? lines::Slow : lines::Fast);
}

// "x." in an answer without a banner still tells of EEPROM commands.
void TestBootTypeForm::eepromMarkWithoutBanner() {
    CheckOnFake& c = *m_check;
    c.controller = [&](const QByteArray& bytes) {
        // Only returns at the fast settings are answered, so no banner is ever seen, yet the
        // EEPROM mark still sets EepromByBoot.
        if (bytes == "\r" && c.at(lines::Fast))
            c.answer("x. EEPROM\r\n? ");
    };
    c.run();
    QCOMPARE(mv().EepromByBoot, true);
    QCOMPARE(mv().BootType, QString());
}

void TestBootTypeForm::speedMenuUnanswered() {
    CheckOnFake& c = *m_check;
    c.controller = [&](const QByteArray& bytes) {
        // Every carriage return is answered with a menu offering "y) Baud rate", while "y" and "1"
        // get no answer.
        if (bytes == "\r")
            c.answer(Banner + "y) Baud rate" + Prompt);
    };

    c.run();

    QCOMPARE(c.dialogue(), QString("CR@9600 y@9600 1@9600 CR@9600"));
    const QList<double> t = c.dialogueTimes();
    // The unanswered "y" is given 3 s before "1" follows.
    QVERIFY(near(t[2] - t[1], 3.0));
    QCOMPARE(mv().BootSettings, lines::Slow);
    QCOMPARE(mv().BootType, NewBoot);
}

// The bootloader answers the first carriage return but not the closing one:
// no name for the caption, so the check fails after the detection.
void TestBootTypeForm::captionFailsAfterDetection() {
    CheckOnFake& c = *m_check;
    bool answered = false;
    c.controller = [&](const QByteArray& bytes) {
        // Only the first carriage return gets the menu; the closing one gets silence.
        if (bytes == "\r" && !answered) {
            answered = true;
            c.answer(Menu);
        }
    };
    c.env.dialogs.expectMsg(QStringLiteral("Port COM1 already open"));

    c.run();

    // With no answer at all, the message quotes it as "nothing".
    QCOMPARE(c.env.dialogs.shown().first().informative,
             QStringLiteral("The bootloader's answer holds no name (no \"K\" and no \"N\"): "
                            "nothing"));
    QCOMPARE(c.dialogue(), QString("CR@9600 CR@9600"));
    // The type was already detected and stays set, but neither caption is filled and the port is
    // closed.
    QCOMPARE(mv().BootType, NewBoot);
    QCOMPARE(c.label("SSBootType").text(), QString());
    QCOMPARE(c.label("SSComPort").text(), QString());
    QVERIFY(!c.port->portOpen());
}

QTEST_MAIN(TestBootTypeForm)
#include "tst_boottypeform.moc"
