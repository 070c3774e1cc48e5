// The programming window: its set-up from the settings, the option boxes and
// file buttons, the displays' timers, and how the device job keeps it; with
// the real Tessaro control, real listings in a temporary folder and scripted
// dialogs.
#include "Control.h"
#include "DeviceJob.h"
#include "Dialogs.h"
#include "HatchShape.h"
#include "JobSteps.h"
#include "ModuleValues.h"
#include "ProgramDisplays.h"
#include "ProgramFormNEW.h"
#include "RegisteredTessaro.h"
#include "Settings.h"
#include "SharedNames.h"
#include "ShowProgramForm.h"
#include "TestEnvironment.h"
#include "Twips.h"
#include "TypingLimit.h"

#include <QAbstractButton>
#include <QAccessible>
#include <QAction>
#include <QCheckBox>
#include <QClipboard>
#include <QGroupBox>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <csignal>
#include <algorithm>
#include <memory>
#include <sys/resource.h>

using namespace programming;
namespace MsgStyle = platform::MsgStyle;

namespace {

// The title every message box in these tests is checked to carry.
const QString Warning = QStringLiteral("Warning");
// Records read size, name, value: ListingA gives VREF 1234 and VE 255, ListingB gives 4321 and 17,
// the values the VREFText and VEText boxes are checked to show.
const QByteArray ListingA = "&H400\r\n2,VREF,1234\r\n1,VE,255\r\n";
const QByteArray ListingB = "&H400\r\n2,VREF,4321\r\n1,VE,17\r\n";
const QByteArray NoVref = "&H400\r\n1,VE,7\r\n";
const QByteArray NotNumbers = "&H400\r\n2,VREF,1234\r\n1,VE,seven\r\n";

void store(const QString& key, const QString& value) {
    platform::saveSetting("Settings", key, value);
}
QString stored(const QString& key) {
    // An absent key reads as '<missing>', so the checks can tell a key never written from one
    // written empty.
    return platform::getSetting("Settings", key, "<missing>");
}

// "Key=Value" pairs, "$A" in a value standing for `path`.
void storeAll(const QStringList& pairs, const QString& path) {
    for (const QString& pair : pairs) {
        // Split at the first '=', so a value may itself hold '='; "$A" is replaced in the value
        // only, never in the key.
        const qsizetype eq = pair.indexOf('=');
        store(pair.left(eq), pair.mid(eq + 1).replace("$A", path));
    }
}

QString colourName(const QColor& c) {
    // Names the display colours as the expected rows spell them; any other colour falls back to
    // QColor::name(), e.g. '#000000'.
    if (c == displays::White)
        return "white";
    if (c == displays::Green)
        return "green";
    if (c == displays::Red)
        return "red";
    if (c == displays::Yellow)
        return "yellow";
    return c.name();
}

// What a window shows and offers: every named control (caption or text,
// tick, hidden, disabled, colour), its width, its timers and whether it
// counts the controller as touched.
QStringList faceOf(ProgramFormNEW& form) {
    // Starts with the window's width in twips and its ControllerTouched property read as a whole
    // number.
    QStringList face{QString("width %1").arg(platform::twipsGeometry(form).width()),
                     QString("touched %1").arg(form.property("ControllerTouched").toInt())};
    const QWidget* control = form.findChild<QWidget*>("FileParCtrl1");
    for (const QWidget* w : form.findChildren<QWidget*>()) {
        // Unnamed widgets and everything inside FileParCtrl1 are left out, so the face holds only
        // the window's own named controls.
        if (w->objectName().isEmpty() || control->isAncestorOf(w))
            continue;
        QString text;
        // Text comes from labels, line edits and buttons, with ' ticked' added for a checked
        // button; any other widget gets an empty caption.
        if (const auto* label = qobject_cast<const QLabel*>(w))
            text = label->text();
        else if (const auto* edit = qobject_cast<const QLineEdit*>(w))
            text = edit->text();
        else if (const auto* button = qobject_cast<const QAbstractButton*>(w))
            text = button->text() + (button->isChecked() ? " ticked" : "");
        // One line per control, e.g. "EELabel 'x' hidden white" for a hidden, enabled, white label
        // captioned x; ' disabled' follows ' hidden' when both apply.
        face << QString("%1 '%2'%3%4 %5")
                    .arg(w->objectName(), text, w->isHidden() ? " hidden" : "",
                         w->isEnabled() ? "" : " disabled",
                         colourName(w->palette().color(w->backgroundRole())));
    }
    // Each timer is listed by objectName as 'running' or 'still', so two faces differ if a timer
    // was left active.
    for (const QTimer* t : form.findChildren<QTimer*>())
        face << t->objectName() + (t->isActive() ? " running" : " still");
    return face;
}

// While it lives no byte more reaches any file this process writes, as on a
// full disk; root is held too, unlike by a file made read-only.
class FullDisk {
public:
    FullDisk() {
        std::signal(SIGXFSZ, SIG_IGN); // a refused write fails instead of ending the test
        // The limits in force are kept so the destructor can put them back.
        getrlimit(RLIMIT_FSIZE, &m_saved);
        rlimit none = m_saved;
        // Only the soft limit drops to zero; the hard limit is left as it was, so the destructor
        // can raise the soft limit again without privilege.
        none.rlim_cur = 0;
        setrlimit(RLIMIT_FSIZE, &none);
    }
    // Restores the saved limits; SIGXFSZ stays ignored afterwards.
    ~FullDisk() { setrlimit(RLIMIT_FSIZE, &m_saved); }
    // Not copyable, so the limits are restored exactly once, by the one object that lowered them.
    FullDisk(const FullDisk&) = delete;
    FullDisk& operator=(const FullDisk&) = delete;

private:
    rlimit m_saved{};
};

// The window over the real control, in a test environment of its own.
struct FormRig {
    TestEnvironment env;
    std::unique_ptr<ProgramFormNEW> form;

    FormRig() {
        // The control is registered so the window finds it; without this, showProgramForm reports
        // the control missing, as controlMissing checks.
        registerTessaro();
        // Defaults that a test may overwrite through mv() before it calls load: the fast line, and
        // EEPROM written by the bootloader.
        mv().BootSettings = lines::Fast;
        mv().EepromByBoot = true;
    }
    ProgramFormNEW& make() {
        // Makes a new window on each call; the unique_ptr destroys any earlier one.
        form = std::make_unique<ProgramFormNEW>();
        return *form;
    }
    ProgramFormNEW& load() {
        // Builds the window and runs its Load, which reads the settings and asks any prompts.
        make().load();
        return *form;
    }
    template <typename T> T& child(const QString& name) const {
        return control<T>(*form, name);
    }
    QLineEdit& text(const QString& name) const { return child<QLineEdit>(name); }
    QCheckBox& box(const QString& name) const { return child<QCheckBox>(name); }
    bool startEnabled() const { return child<QPushButton>("StartCommand").isEnabled(); }
    // Uses isHidden, not isVisible: it tells whether the control was hidden explicitly, which
    // works before the window itself is shown.
    bool shown(const QString& name) const { return !child<QWidget>(name).isHidden(); }
    int widthTwips() const { return platform::twipsGeometry(*form).width(); }
};

} // namespace

class TestProgramForm : public QObject {
    Q_OBJECT
private slots:
    void load_data();
    void load();
    void pathDisplay_data();
    void pathDisplay();
    void portCaption_data();
    void portCaption();
    void captionsReachScreenReaders_data();
    void captionsReachScreenReaders();
    void hvBoxesHoldRunAppl_data();
    void hvBoxesHoldRunAppl();
    void clearingRunApplEnablesStart();
    void accessibleToggleClicks_data();
    void accessibleToggleClicks();
    void newListingReloads();
    void cancelKeepsPath_data();
    void cancelKeepsPath();
    void veTakesDigitsOnly_data();
    void veTakesDigitsOnly();
    void timerTicks_data();
    void timerTicks();
    void timersAtLoad();
    void loadedForEachJob();
    void nextJobSetUpAfresh_data();
    void nextJobSetUpAfresh();
    void controlMissing();
    void layoutAndNames_data();
    void layoutAndNames();
    void escapeKeepsOpen_data();
    void escapeKeepsOpen();
    void jobEndsWithStoredCustomer_data();
    void jobEndsWithStoredCustomer();
    void choiceNotKept_data();
    void choiceNotKept();
    void tickNotKept_data();
    void tickNotKept();
};

void TestProgramForm::load_data() {
    QTest::addColumn<QString>("model");
    QTest::addColumn<bool>("byBoot");
    QTest::addColumn<QByteArray>("listing"); // written as par.txt; "$A" in settings
    QTest::addColumn<QStringList>("settings");
    QTest::addColumn<QStringList>("messages"); // shown in order, answered OK
    QTest::addColumn<QStringList>("open");     // open dialog answers, "$A" the listing
    QTest::addColumn<int>("width");
    QTest::addColumn<bool>("start");
    QTest::addColumn<QString>("vref"); // "-" hidden
    QTest::addColumn<QString>("ve");
    QTest::addColumn<QString>("runAppl"); // ticked, shown, enabled: 1 or 0 each
    QTest::addColumn<QStringList>("after"); // settings afterwards

    const QStringList none;
    // With nothing stored: 6180 twips wide, Start disabled, RUN Application '011' (clear, shown,
    // enabled), and Load writes neither CEEP nor CRAppl.
    QTest::newRow("CPU model, nothing stored")
        << "Pump 700" << true << QByteArray() << none << none << none << 6180 << false << ""
        << "" << "011" << QStringList{"CEEP=<missing>", "CRAppl=<missing>"};
    // The HV listing is stored with blanks around it and read back trimmed; width 12165 holds both
    // columns; RUN Application is ticked and locked ('110'), and CRAppl is written as 1.
    QTest::newRow("Splitter Box: HV listing and box restored, CPU application forced on")
        << models::SplitterBox << true << QByteArray()
        << QStringList{"ProgramHV= /hv/cpu.s19 ", "CFEPHV=1"} << none << none << 12165 << true
        << "" << "" << "110" << QStringList{"CRAppl=1", "CFEPHV=1"};
    // For Mx40 the HV keys are ignored: ProgramHVFile keeps its earlier value and CRAppl is not
    // written.
    QTest::newRow("other model: the HV settings are not read")
        << models::Mx40 << true << QByteArray() << QStringList{"ProgramHV=/hv/a.s19", "CFEPHV=1",
                                                                "CRApplHV=1"}
        << none << none << 6180 << false << "" << "" << "011" << QStringList{"CRAppl=<missing>"};
    // EEPROM is ticked and written by the bootloader, so the listing's VREF and VE are shown and
    // RUN Application stays clear.
    QTest::newRow("CEEP 1 with a listing, EEPROM by the bootloader: values shown")
        << "Pump 700" << true << ListingA << QStringList{"Parameter=$A", "CEEP=1"} << none << none
        << 6180 << true << "1234" << "255" << "011" << QStringList{"CEEP=1"};
    // In monitor mode VREF and VE are hidden ('-'), and RUN Application is ticked but hidden
    // ('101'), with CRAppl written as 1.
    QTest::newRow("CEEP 1 with a listing, EEPROM through monitor mode: application forced")
        << "Pump 700" << false << ListingA << QStringList{"Parameter=$A", "CEEP=1"} << none
        << none << 6180 << true << "-" << "-" << "101" << QStringList{"CEEP=1", "CRAppl=1"};
    // Parameter is absent while EEPROM is ticked: one warning, then the open dialog answered with
    // the listing, which Load stores and reads.
    QTest::newRow("CEEP 1 without a listing: warning, dialog, then loaded")
        << "Pump 700" << true << ListingA << QStringList{"CEEP=1"}
        << QStringList{"Select Parameter Listing"} << QStringList{"$A"} << 6180 << true << "1234"
        << "255" << "011" << QStringList{"CEEP=1", "Parameter=$A"};
    // An empty answer means Cancel: Parameter is stored empty and Start stays disabled.
    QTest::newRow("CEEP 1 without a listing, dialog cancelled: nothing stored")
        << "Pump 700" << true << QByteArray() << QStringList{"CEEP=1"}
        << QStringList{"Select Parameter Listing"} << QStringList{""} << 6180 << false << ""
        << "" << "011" << QStringList{"CEEP=1", "Parameter="};
    QTest::newRow("listing without VREF")
        << "Pump 700" << true << NoVref << QStringList{"Parameter=$A", "CEEP=1"} << none << none
        << 6180 << true << "" << "7" << "011" << QStringList{"CEEP=1"};
    // '<listing error>' makes load() accept every message instead of scripting one; a single
    // Critical message is expected.
    QTest::newRow("listing whose field is no number: told, values empty, window usable")
        << "Pump 700" << true << NotNumbers << QStringList{"Parameter=$A", "CEEP=1"}
        << QStringList{"<listing error>"} << none << 6180 << true << "" << "" << "011"
        << QStringList{"CEEP=1"};
    QTest::newRow("listing read in part: told, values empty, window usable")
        << "Pump 700" << true << QByteArray("&H400\r\n2,VREF,1234\r\n2,GAIN\r\n1,VE,255\r\n")
        << QStringList{"Parameter=$A", "CEEP=1"} << QStringList{"<listing error>"} << none << 6180
        << true << "" << "" << "011" << QStringList{"CEEP=1"};
    // Empty and blank lines after the last record cause no error.
    QTest::newRow("listing ending with empty lines and blanks: values shown, nothing told")
        << "Pump 700" << true << ListingA + "\r\n  \r\n"
        << QStringList{"Parameter=$A", "CEEP=1"} << none << none << 6180 << true << "1234"
        << "255"
        << "011" << QStringList{"CEEP=1"};
    QTest::newRow("empty line with a record after it: told, values empty")
        << "Pump 700" << true << QByteArray("&H400\r\n2,VREF,1234\r\n\r\n1,VE,255\r\n")
        << QStringList{"Parameter=$A", "CEEP=1"} << QStringList{"<listing error>"} << none << 6180
        << true << ""
        << ""
        << "011" << QStringList{"CEEP=1"};
    // 'yes', an empty string and '2' all read as cleared boxes, so Start stays disabled; the
    // stored text is left as it was.
    QTest::newRow("box states that are no whole number read as cleared")
        << "Pump 700" << true << ListingA
        << QStringList{"Parameter=$A", "CEEP=yes", "CFEP=", "CRAppl=2"} << none << none << 6180
        << false << "" << "" << "011" << QStringList{"CEEP=yes", "CRAppl=2"};
}

void TestProgramForm::load() {
    QFETCH(QString, model);
    QFETCH(bool, byBoot);
    QFETCH(QByteArray, listing);
    QFETCH(QStringList, settings);
    QFETCH(QStringList, messages);
    QFETCH(QStringList, open);
    QFETCH(int, width);
    QFETCH(bool, start);
    QFETCH(QString, vref);
    QFETCH(QString, ve);
    QFETCH(QString, runAppl);
    QFETCH(QStringList, after);
    FormRig r;
    mv().DeviceModel = model;
    mv().EepromByBoot = byBoot;
    // Set before Load so each row can see whether Load replaced it; only the Splitter Box row
    // does.
    mv().ProgramHVFile = "/kept/hv.s19";
    // Written even when the row's listing is empty, so "$A" always has a path.
    const QString path = r.env.writeProgramFile("par.txt", listing);
    storeAll(settings, path);
    // Scripts the expected messages in order; a listing-error row accepts every message instead.
    for (const QString& m : messages)
        if (m == "<listing error>")
            r.env.dialogs.acceptAllMessages();
        else
            r.env.dialogs.expectMsg(m);
    for (QString answer : open)
        r.env.dialogs.expectOpenFile(answer.replace("$A", path));

    r.load();
    // Every scripted answer was used.
    QVERIFY(r.env.dialogs.scriptDone());
    QCOMPARE(r.env.dialogs.shown().size(), messages.size());
    for (const ScriptedDialogs::Shown& s : r.env.dialogs.shown()) {
        QCOMPARE(s.title, Warning);
        // The first expected message decides for all shown messages, since an error row expects
        // only that one message.
        if (messages.first() == "<listing error>") {
            QCOMPARE(s.style, MsgStyle::Critical);
            QCOMPARE(s.text, "Parameter Listing: " + path + " cannot be read.");
            QVERIFY2(s.informative.contains("line 3"), qPrintable(s.informative));
        } else {
            QCOMPARE(s.style, MsgStyle::Exclamation);
        }
    }
    QCOMPARE(r.env.dialogs.openAsked().size(), open.size());

    QCOMPARE(r.widthTwips(), width);
    // The HV column, Frame2, is enabled only for the Splitter Box.
    QCOMPARE(r.child<QGroupBox>("Frame2").isEnabled(), model == models::SplitterBox);
    QCOMPARE(r.startEnabled(), start);
    // EELabel and EPMMLabel show in opposite states, chosen by EepromByBoot.
    QCOMPARE(r.shown("EELabel"), byBoot);
    QCOMPARE(r.shown("EPMMLabel"), !byBoot);
    QCOMPARE(r.shown("VREFText"), vref != "-");
    QCOMPARE(r.shown("VEText"), ve != "-");
    // The values are checked only where the row expects the boxes to be shown.
    if (vref != "-") {
        QCOMPARE(r.text("VREFText").text(), vref);
        QCOMPARE(r.text("VEText").text(), ve);
    }
    const QCheckBox& run = r.box("CheckRunAppl");
    // Three digits, each 1 or 0, for ticked, shown and enabled, in the form the column gives them.
    QCOMPARE(QString("%1%2%3").arg(run.isChecked()).arg(!run.isHidden()).arg(run.isEnabled()),
             runAppl);
    // "$A" in an expected value stands for the listing's path.
    for (QString pair : after) {
        pair.replace("$A", path);
        const qsizetype eq = pair.indexOf('=');
        QCOMPARE(stored(pair.left(eq)), pair.mid(eq + 1));
    }
    if (model == models::SplitterBox) {
        QCOMPARE(mv().ProgramHVFile, QString("/hv/cpu.s19"));
        QCOMPARE(r.text("ProgTxtHV").text(), QString("/hv/cpu.s19"));
    } else {
        QCOMPARE(mv().ProgramHVFile, QString("/kept/hv.s19"));
    }
    // In every row, the result labels and the CRC controls are hidden after Load.
    for (const char* result : {"EsitoFlashErase", "EsitoFlashProgram", "EsitoEEpromErase",
                               "EsitoEEpromProgram", "EsitoFlashEraseHV", "EsitoFlashProgramHV",
                               "EsitoEEpromProgramMonitor", "CRCParLabel", "CRCParText",
                               "CRCCommand"})
        QVERIFY2(!r.shown(result), result);
}

void TestProgramForm::pathDisplay_data() {
    QTest::addColumn<int>("length");
    QTest::addColumn<bool>("full");
    QTest::newRow("50 characters in full") << 50 << true;
    QTest::newRow("51 characters cut to the last 50") << 51 << false;
}

void TestProgramForm::pathDisplay() {
    QFETCH(int, length);
    QFETCH(bool, full);
    FormRig r;
    // '/' plus length-5 letters plus '.s19' gives exactly length characters: 50 or 51.
    const QString path = "/" + QString(length - 5, 'p') + ".s19";
    QCOMPARE(path.size(), length);
    // Stored with blanks around it; ProgramFile comes back trimmed.
    store("Program", "  " + path + " ");
    store("Parameter", "/short.txt");
    r.load();
    QCOMPARE(mv().ProgramFile, path);
    const QString shown = r.text("ProgTxt").text();
    // 51 characters are more than the 50 shown, so '...' and the last 50 are shown, 53 characters
    // in all.
    QCOMPARE(shown, full ? path : "..." + path.right(50));
    QCOMPARE(shown.size(), full ? 50 : 53);
    QCOMPARE(r.text("ParTxt").text(), QString("/short.txt"));
}

void TestProgramForm::portCaption_data() {
    QTest::addColumn<int>("address");
    QTest::addColumn<QString>("caption");
    QTest::newRow("5") << 5 << "Com2  (9600,N,8,1) - 485 Address (05)";
    QTest::newRow("12") << 12 << "Com2  (9600,N,8,1) - 485 Address (12)";
    // The address is zero-padded to two digits after its sign: -3 gives (-03).
    QTest::newRow("-3") << -3 << "Com2  (9600,N,8,1) - 485 Address (-03)";
}

void TestProgramForm::portCaption() {
    QFETCH(int, address);
    QFETCH(QString, caption);
    FormRig r;
    // The port stored as ' 2 ' is read back trimmed, as PortNumber '2'.
    store("Port", " 2 ");
    // The parenthesised line settings that these captions expect come from lines::Slow.
    mv().BootSettings = lines::Slow;
    mv().DeviceAddress = static_cast<std::int16_t>(address);
    r.load();
    QCOMPARE(r.child<QLabel>("ComPort").text(), caption);
    QCOMPARE(mv().PortNumber, QString("2"));
}

// Captions that change while the window is open reach screen readers as
// they stand, with what each is for beside them.
void TestProgramForm::captionsReachScreenReaders_data() {
    QTest::addColumn<QString>("label");
    QTest::addColumn<QString>("caption");
    QTest::addColumn<QString>("purpose");
    QTest::newRow("port") << "ComPort" << "" << "Port";
    QTest::newRow("FLASH erase result") << "EsitoFlashErase" << "PASS" << "FLASH Erase result";
    QTest::newRow("EEPROM result") << "EsitoEEpromProgramMonitor" << "FAIL"
                                   << "EEPROM Program through MONITOR MODE result";
    QTest::newRow("operation") << "Operation" << "Eeprom Verify in progress..."
                               << "Operation";
    QTest::newRow("HV port") << "ComPortHV" << "Com1  (38400,N,8,1)" << "HV Port";
}

void TestProgramForm::captionsReachScreenReaders() {
    QFETCH(QString, label);
    QFETCH(QString, caption);
    QFETCH(QString, purpose);
    FormRig r;
    // Uses the Splitter Box so that the HV column is enabled as well.
    mv().DeviceModel = models::SplitterBox;
    r.load();
    QLabel& shown = r.child<QLabel>(label);
    // When the row's caption is empty, the label keeps the text Load gave it.
    if (!caption.isEmpty())
        shown.setText(caption);
    QAccessibleInterface* a = QAccessible::queryAccessibleInterface(&shown);
    QVERIFY(a);
    QVERIFY(!shown.text().isEmpty());
    // The accessible name follows the caption as it now stands, and the description gives the
    // purpose from the row.
    QCOMPARE(a->text(QAccessible::Name), shown.text());
    QCOMPARE(a->text(QAccessible::Description), purpose);
}

void TestProgramForm::hvBoxesHoldRunAppl_data() {
    QTest::addColumn<QString>("box");
    QTest::addColumn<QString>("key");
    QTest::newRow("CheckFlashHV") << "CheckFlashHV" << "CFEPHV";
    QTest::newRow("CheckRunHV") << "CheckRunHV" << "CRApplHV";
}

void TestProgramForm::hvBoxesHoldRunAppl() {
    QFETCH(QString, box);
    QFETCH(QString, key);
    FormRig r;
    mv().DeviceModel = models::SplitterBox;
    store("ProgramHV", "/hv/module.s19");
    r.load();
    QCheckBox& hv = r.box(box);
    QCheckBox& run = r.box("CheckRunAppl");
    // At the start, RUN Application is clear and no run is possible.
    QVERIFY(!run.isChecked() && !r.startEnabled());

    // Ticking an HV box ticks RUN Application and locks it, enables Start, and writes both
    // settings as 1.
    hv.click();
    QVERIFY(run.isChecked());
    QVERIFY(!run.isEnabled());
    QVERIFY(r.startEnabled());
    QCOMPARE(stored(key), QString("1"));
    QCOMPARE(stored("CRAppl"), QString("1"));

    // Clearing the HV box unlocks RUN Application but leaves it ticked, and CRAppl stays 1.
    hv.click();
    QVERIFY(run.isChecked());
    QVERIFY(run.isEnabled());
    QCOMPARE(stored(key), QString("0"));
    QCOMPARE(stored("CRAppl"), QString("1"));
    // None of these steps asks or tells the operator anything.
    QVERIFY(r.env.dialogs.shown().isEmpty());
}

void TestProgramForm::clearingRunApplEnablesStart() {
    FormRig r;
    r.load();
    QCheckBox& run = r.box("CheckRunAppl");
    {
        const QSignalBlocker asItStood(run); // no Click
        // The box is ticked without any handler running, so the window is still in its clear-box
        // state, with Start disabled.
        run.setChecked(true);
    }
    QVERIFY(!r.startEnabled());
    // A real mouse click at a point half the box's height from its top-left corner, so the press
    // lands inside the box near its left end.
    QTest::mouseClick(&run, Qt::LeftButton, {}, QPoint(run.height() / 2, run.height() / 2));
    // Clearing RUN Application, unlike ticking it on its own, enables Start and writes CRAppl as
    // 0.
    QVERIFY(!run.isChecked());
    QVERIFY(r.startEnabled());
    QCOMPARE(stored("CRAppl"), QString("0"));
}

void TestProgramForm::accessibleToggleClicks_data() {
    QTest::addColumn<QString>("box");
    QTest::addColumn<QString>("key");
    QTest::newRow("CheckFlash") << "CheckFlash" << "CFEP";
    QTest::newRow("CheckEeprom") << "CheckEeprom" << "CEEP";
    QTest::newRow("CheckRunAppl") << "CheckRunAppl" << "CRAppl";
    QTest::newRow("CheckFlashHV") << "CheckFlashHV" << "CFEPHV";
    QTest::newRow("CheckRunHV") << "CheckRunHV" << "CRApplHV";
}

// A screen reader or a test robot ticks a box through its accessible toggle,
// which changes the value without a click: the box's Click runs all the same.
void TestProgramForm::accessibleToggleClicks() {
    QFETCH(QString, box);
    QFETCH(QString, key);
    FormRig r;
    mv().DeviceModel = models::SplitterBox;
    // All three listings are stored, so whichever of the five boxes gets ticked, Start has
    // something to run.
    storeAll({"Program=/cpu/program.s19", "Parameter=$A", "ProgramHV=/hv/module.s19"},
             r.env.writeProgramFile("a.txt", ListingA));
    r.load();
    // No box is ticked yet, so Start is disabled.
    QVERIFY(!r.startEnabled());

    QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(&r.box(box));
    QVERIFY(iface && iface->actionInterface());
    QVERIFY(iface->actionInterface()->actionNames().contains(
        QAccessibleActionInterface::toggleAction()));
    // The toggle action changes the box without any mouse event; the checks below expect the same
    // outcome as a click.
    iface->actionInterface()->doAction(QAccessibleActionInterface::toggleAction());

    QVERIFY(r.box(box).isChecked());
    QVERIFY(r.startEnabled());
    QCOMPARE(stored(key), QString("1"));
    // No message is shown either.
    QVERIFY(r.env.dialogs.shown().isEmpty());
}

void TestProgramForm::newListingReloads() {
    FormRig r;
    const QString a = r.env.writeProgramFile("a.txt", ListingA);
    const QString b = r.env.writeProgramFile("b.txt", ListingB);
    store("Parameter", a);
    store("CEEP", "1");
    r.load();
    // The first listing's VREF is shown.
    QCOMPARE(r.text("VREFText").text(), QString("1234"));

    // What each Click of the box left stored, in order.
    QStringList written;
    QCheckBox& eeprom = r.box("CheckEeprom");
    // Records CEEP after each clicked signal; because it is connected after the window's own
    // connections and Qt calls slots in connection order, it sees what any window handler on
    // clicked stored.
    connect(&eeprom, &QCheckBox::clicked, &eeprom, [&] { written << stored("CEEP"); });
    r.env.dialogs.expectOpenFile(b);
    // Choosing b through the scripted dialog clicks the EEPROM box twice, clearing then ticking
    // it, so the values are read again from the new listing.
    r.child<QPushButton>("CmdParFile").click();

    // '0' then '1': CEEP was written cleared, then ticked.
    QCOMPARE(written, (QStringList{"0", "1"}));
    QVERIFY(eeprom.isChecked());
    QCOMPARE(r.text("VREFText").text(), QString("4321"));
    QCOMPARE(r.text("VEText").text(), QString("17"));
    QCOMPARE(mv().ParameterFile, b);
    QCOMPARE(stored("Parameter"), b);
    QVERIFY(r.startEnabled());
}

void TestProgramForm::cancelKeepsPath_data() {
    QTest::addColumn<QString>("button");
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("display");
    QTest::addColumn<QString>("filter");
    // Each filter pairs a description with a pattern, separated by '|'.
    QTest::newRow("CmdParFile") << "CmdParFile" << "Parameter" << "ParTxt"
                                << "Parameter Listing [*.txt]|*.txt";
    QTest::newRow("CmdProgFile") << "CmdProgFile" << "Program" << "ProgTxt"
                                 << "Program Listing [*.s19]|*.s19|Program Listing DSP [*.s]|*.s";
    QTest::newRow("CmdProgHV") << "CmdProgHV" << "ProgramHV" << "ProgTxtHV"
                               << "Program Listing [*.s19]|*.s19";
}

void TestProgramForm::cancelKeepsPath() {
    QFETCH(QString, button);
    QFETCH(QString, key);
    QFETCH(QString, display);
    QFETCH(QString, filter);
    FormRig r;
    mv().DeviceModel = models::SplitterBox;
    // '/listings/' plus 50 x's plus '.txt' makes 64 characters, so the display shows '...' and the
    // last 50.
    const QString path = "/listings/" + QString(50, 'x') + ".txt";
    store(key, path);
    r.load();
    // An empty answer means Cancel.
    r.env.dialogs.expectOpenFile(QString());
    r.child<QPushButton>(button).click();

    QCOMPARE(r.env.dialogs.openAsked().size(), 1);
    // The dialog opens at the stored path.
    QCOMPARE(r.env.dialogs.openAsked().first().start, path);
    QCOMPARE(r.env.dialogs.openAsked().first().filter, filter);
    // Cancel leaves the setting, the display and Start as they were.
    QCOMPARE(stored(key), path);
    QCOMPARE(r.text(display).text(), "..." + path.right(50));
    QVERIFY(!r.startEnabled()); // its box is not ticked
}

void TestProgramForm::veTakesDigitsOnly_data() {
    QTest::addColumn<QString>("way");
    QTest::addColumn<QString>("text"); // put in at the end of "-50", set from a listing
    QTest::addColumn<QString>("shown");
    // Typing filters key by key: of '1a-2.' only 1 and 2 get through, giving '-5012'.
    QTest::newRow("typed: the digits pass") << "typed" << "1a-2." << "-5012";
    QTest::newRow("pasted by key: digits") << "key paste" << "12" << "-5012";
    // A paste holding anything but digits is refused whole: '-1' adds nothing, not even the 1.
    QTest::newRow("pasted by key: a sign") << "key paste" << "-1" << "-50";
    QTest::newRow("pasted from the context menu") << "menu paste" << "2a" << "-50";
    QTest::newRow("pasted by a middle click") << "middle click" << "1e3" << "-50";
    QTest::newRow("dropped: digits") << "drop" << "77" << "-5077";
    // A drop is refused whole too: '7.5' leaves '-50'.
    QTest::newRow("dropped: a fraction") << "drop" << "7.5" << "-50";
    QTest::newRow("value set through the accessibility interface: digits")
        << "accessible value" << "12" << "-5012";
    QTest::newRow("value set through the accessibility interface: a letter")
        << "accessible value" << "1a" << "-50";
    QTest::newRow("inserted through the accessibility interface: a letter")
        << "accessible insert" << "a" << "-50";
}

// The operator adds digits to VE however text comes in, the accessibility
// interface included; the sign a listing gave stays until deleted. VREF
// takes anything.
void TestProgramForm::veTakesDigitsOnly() {
    QFETCH(QString, way);
    QFETCH(QString, text);
    QFETCH(QString, shown);
    FormRig r;
    r.load();
    QLineEdit& ve = r.text("VEText");
    // Sets the text the way a listing sets it, keeping a '-' that the input ways below cannot add.
    platform::setProgramText(ve, "-50");
    ve.setFocus();
    // Moves the cursor to the end without selecting, so every way below adds its text after '-50'.
    ve.end(false);
    // Filled for the paste ways; the other ways use text directly.
    QGuiApplication::clipboard()->setText(text);
    if (way == "typed") {
        QTest::keyClicks(&ve, text);
    } else if (way == "key paste") {
        QTest::keySequence(&ve, QKeySequence::Paste);
    } else if (way == "menu paste") {
        const std::unique_ptr<QMenu> menu(ve.createStandardContextMenu());
        const QList<QAction*> actions = menu->actions();
        // Found by its text prefix, because Qt's standard menu adds the shortcut after '&Paste'.
        const auto paste = std::ranges::find_if(
            actions, [](const QAction* a) { return a->text().startsWith("&Paste"); });
        QVERIFY(paste != actions.end() && (*paste)->isEnabled());
        (*paste)->trigger();
    } else if (way == "middle click") {
        ve.insert(text); // what a middle click does with the selection's text
    } else if (way.startsWith("accessible")) {
        // A screen reader or an automation tool: the whole value, or an
        // insertion at the end.
        QAccessibleInterface* face = QAccessible::queryAccessibleInterface(&ve);
        QVERIFY(face && face->editableTextInterface());
        // setText replaces the whole value, so it is given the present text with the new text
        // appended.
        if (way == "accessible value")
            face->setText(QAccessible::Value, ve.text() + text);
        else
            face->editableTextInterface()->insertText(int(ve.text().size()), text);
    } else {
        QMimeData mime;
        mime.setText(text);
        // The drop point is the last pixel column at mid height, so the text lands after '-50'.
        const QPoint end(ve.width() - 1, ve.height() / 2);
        // An enter event comes before the drop, as in a real drag.
        QDragEnterEvent enter(end, Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(&ve, &enter);
        QDropEvent drop(end, Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(&ve, &drop);
    }
    QCOMPARE(ve.text(), shown);

    // The sign a listing gave can be deleted: removing it leaves the digits, e.g. '5012'.
    ve.home(false);
    QTest::keyClick(&ve, Qt::Key_Delete);
    QCOMPARE(ve.text(), shown.mid(1));
    // A '+' typed in its place is refused.
    QTest::keyClicks(&ve, "+");
    QCOMPARE(ve.text(), shown.mid(1));

    QLineEdit& vref = r.text("VREFText");
    // VREF keeps letters and signs as typed.
    QTest::keyClicks(&vref, "a-5");
    QCOMPARE(vref.text(), QString("a-5"));
}

void TestProgramForm::timerTicks_data() {
    QTest::addColumn<QString>("timer");
    QTest::addColumn<int>("operationError");
    QTest::addColumn<bool>("hvFault");
    QTest::addColumn<QString>("hvText");
    QTest::addColumn<QStringList>("ticks"); // what shows after each tick

    // Timer1 blinks TextOperation between bold in the result colour and plain white: green when
    // OperationError is 0, red when it is 1.
    QTest::newRow("Timer1 after a clean verify")
        << "Timer1" << 0 << false << "" << QStringList{"bold green", "plain white", "bold green"};
    QTest::newRow("Timer1 after a verify with differences")
        << "Timer1" << 1 << false << "" << QStringList{"bold red", "plain white", "bold red"};
    // Timer3 colours TextOperationHV by its text: yellow while connecting with HvFault set, red
    // after a failed connection, green while the application runs.
    QTest::newRow("Timer3 connecting the HV module")
        << "Timer3" << 0 << true << "Connecting HV Module..."
        << QStringList{"bold yellow", "plain white", "bold yellow"};
    QTest::newRow("Timer3 after a failed connection")
        << "Timer3" << 0 << true << "HV Module Connection Error"
        << QStringList{"bold red", "plain white"};
    QTest::newRow("Timer3 with the HV application running")
        << "Timer3" << 0 << false << "APPLICATION RUNNING...."
        << QStringList{"bold green", "plain white"};
    // lines lit | hatch of Shape1 and Shape2 | AnimStep
    QTest::newRow("Timer2 one cycle from AnimStep 0")
        << "Timer2" << 0 << false << ""
        << QStringList{"|45|1",       "0|45|2",   "012|45|3", "01234|54|4",
                       "01234567|54|5", "1234567|54|6", "34567|54|7", "567|45|8",
                       "|45|9",       "|45|10",   "|54|0",    "|54|1"};
}

void TestProgramForm::timerTicks() {
    QFETCH(QString, timer);
    QFETCH(int, operationError);
    QFETCH(bool, hvFault);
    QFETCH(QString, hvText);
    QFETCH(QStringList, ticks);
    FormRig r;
    mv().DeviceModel = models::SplitterBox;
    // Chooses the colour that Timer1 shows.
    mv().OperationError = static_cast<std::int16_t>(operationError);
    ProgramFormNEW& form = r.load();
    QLineEdit& status = r.text(timer == "Timer1" ? "TextOperation" : "TextOperationHV");
    if (timer == "Timer3") {
        status.setText(hvText);
        // HvFault is a short property, -1 for a fault and 0 otherwise, set directly on the loaded
        // window.
        form.setProperty("HvFault", short(hvFault ? -1 : 0));
    }
    auto& shape1 = r.child<HatchShape>("Shape1");
    auto& shape2 = r.child<HatchShape>("Shape2");
    QStringList seen;
    for (int k = 0; k < ticks.size(); ++k) {
        // Calls the timeout slot by name once per expected entry without starting any timer; the
        // check fails if no such slot exists.
        QVERIFY(QMetaObject::invokeMethod(&form, qPrintable("on_" + timer + "_timeout")));
        if (timer == "Timer2") {
            QString lit;
            // Line0 to Line7 count as lit when they are not hidden.
            for (int n = 0; n < 8; ++n)
                if (r.shown(QString("Line%1").arg(n)))
                    lit += QString::number(n);
            seen << QString("%1|%2%3|%4")
                        .arg(lit)
                        .arg(shape1.fillStyle())
                        .arg(shape2.fillStyle())
                        .arg(form.property("AnimStep").toInt());
        } else {
            // Records the weight and the edit's Base colour after each tick.
            seen << QString("%1 %2").arg(status.font().bold() ? "bold" : "plain",
                                         colourName(status.palette().color(QPalette::Base)));
        }
    }
    QCOMPARE(seen, ticks);
}

void TestProgramForm::timersAtLoad() {
    FormRig r;
    r.load();
    const QList<std::pair<QString, int>> timers{{"Timer1", 500}, {"Timer2", 250}, {"Timer3", 500}};
    for (const auto& [name, interval] : timers) {
        const QTimer& t = r.child<QTimer>(name);
        // Intervals in ms are 500, 250 and 500; all are precise, and none is running after Load.
        QCOMPARE(t.interval(), interval);
        QCOMPARE(t.timerType(), Qt::PreciseTimer);
        QVERIFY(!t.isActive());
    }
    // Shape1 and Shape2 start at fill styles 4 and 5, where Timer2's cycle begins.
    QCOMPARE(r.child<HatchShape>("Shape1").fillStyle(), 4);
    QCOMPARE(r.child<HatchShape>("Shape2").fillStyle(), 5);
    // TextOperation is hidden and the progress bar is shown.
    QVERIFY(!r.shown("TextOperation"));
    QVERIFY(r.shown("PBarOperation"));
}

// The device job's use: Load before each showing (its prompts before the
// window shows), a new window for the next job also after a run hid the last
// one, gone after EXIT.
void TestProgramForm::loadedForEachJob() {
    FormRig r;
    const QString listing = r.env.writeProgramFile("par.txt", ListingA);
    store("CEEP", "1");
    store("Customer", "3030");
    store("Program", "/first.s19");
    // Scripted once only: the first job's Load warns and asks for the listing; a prompt on the
    // second job would find no answer and make scriptDone fail.
    r.env.dialogs.expectMsg("Select Parameter Listing");
    r.env.dialogs.expectOpenFile(listing);
    QWidget main;
    QStringList atShow;
    std::function<void(ProgramFormNEW&)> act;
    r.env.dialogs.onModal([&](QDialog& d) {
        auto& form = dynamic_cast<ProgramFormNEW&>(d);
        // Counts every prompt so far and records what ProgTxt shows when the window goes modal,
        // that is, after Load.
        atShow << QString("%1 prompts, %2").arg(r.env.dialogs.shown().size() +
                                                 r.env.dialogs.openAsked().size())
                      .arg(form.findChild<QLineEdit*>("ProgTxt")->text());
        act(form);
        // Returns the dialog's result as act leaves it.
        return d.result();
    });

    act = [](ProgramFormNEW& form) { form.hide(); }; // as an abandoned calibration leaves it
    showProgramForm(main);
    // The hidden window did not stay under main.
    QVERIFY(!main.findChild<ProgramFormNEW*>());
    store("Program", "/second.s19");
    // Changed before the second job, so the test can see it put back from the stored Customer on
    // EXIT.
    mv().CurrentCustomer = "1349";
    act = [](ProgramFormNEW& form) { form.findChild<QPushButton*>("ExitCommand")->click(); };
    showProgramForm(main);

    // Both showings saw 2 prompts, both from the first job, and ProgTxt showed the Program stored
    // just before each, so each job ran Load on its own window.
    QCOMPARE(atShow, (QStringList{"2 prompts, /first.s19", "2 prompts, /second.s19"}));
    QVERIFY(!main.findChild<ProgramFormNEW*>());
    QCOMPARE(mv().CurrentCustomer, QString("3030"));
    QVERIFY(r.env.dialogs.scriptDone());
}

void TestProgramForm::nextJobSetUpAfresh_data() {
    QTest::addColumn<QString>("firstModel");
    QTest::addColumn<bool>("firstByBoot");
    QTest::addColumn<QString>("nextModel");
    QTest::addColumn<bool>("nextByBoot");
    QTest::newRow("splitter box through monitor mode, then CPU only through the bootloader")
        << models::SplitterBox << false << "Pump 700" << true;
    QTest::newRow("CPU only through the bootloader, then splitter box through monitor mode")
        << "Pump 700" << true << models::SplitterBox << false;
}

// A job whose calibration import was abandoned hides its programming window;
// the next job, on another controller at another port, speed and address,
// shows a window as a first showing sets it up for that job: every control
// as its Load leaves it, the timers still, the controller untouched.
void TestProgramForm::nextJobSetUpAfresh() {
    QFETCH(QString, firstModel);
    QFETCH(bool, firstByBoot);
    QFETCH(QString, nextModel);
    QFETCH(bool, nextByBoot);
    FormRig r;
    store("Customer", "3030");
    // With the crc_fp record added, a run leads to the calibration import offer, as in
    // jobEndsWithStoredCustomer.
    store("Parameter", r.env.writeProgramFile("par.txt", ListingA + "4,crc_fp,6699\r\n"));
    store("CEEP", "1");
    store("ProgramHV", "/hv/cpu.s19");
    // Yes to the import, once; only the first job reaches it.
    r.env.dialogs.expectMsg("Import the read Calibration?", platform::MsgResult::Yes);
    r.env.dialogs.acceptAllMessages(); // what the calibration window tells on its way
    QList<QStringList> faces;
    r.env.dialogs.onModal([&](QDialog& d) {
        // Any modal dialog other than the programming window is the calibration window, which is
        // closed at once.
        if (d.objectName() != "ProgramFormNEW") {
            d.reject(); // the calibration window closed by the operator
            return d.result();
        }
        faces << faceOf(dynamic_cast<ProgramFormNEW&>(d));
        // On the first showing Start is clicked, which runs on to the abandoned import; the second
        // showing is only recorded.
        if (faces.size() == 1)
            d.findChild<QPushButton*>("StartCommand")->click();
        return d.result();
    });
    QWidget main;
    JobSteps steps;
    // Sets a backup state of 1, the structure code and one calibration value, VE = 9, before the
    // program step.
    steps.customers = [](QWidget&) {
        mv().BackupState = 1;
        mv().RevisionData.RevCrcParStructure = "1A2B";
        mv().CalibNames[0] = "VE";
        mv().CalibValues[0] = "9";
        mv().CalibLast = 0;
    };
    steps.program = [](QWidget& m) { showProgramForm(m); };
    // One job: the port goes into the settings, and the model, line, address and boot type go into
    // mv() at the check step; they are captured by copy because the step runs later.
    const auto job = [&](const QString& model, bool byBoot, const QString& port,
                         const QString& line, std::int16_t address) {
        store("Port", port);
        steps.check = [=](QWidget&) {
            mv().DeviceModel = model;
            mv().EepromByBoot = byBoot;
            mv().BootSettings = line;
            mv().DeviceAddress = address;
            mv().BootType = NewBoot;
        };
        shell::DeviceJob(main, steps).run();
    };

    // First job: port 1, fast line, address 0.
    job(firstModel, firstByBoot, "1", lines::Fast, 0);
    QVERIFY(r.env.dialogs.scriptDone());
    // Next job: port 2, slow line, address 5, with the model and EEPROM way swapped.
    job(nextModel, nextByBoot, "2", lines::Slow, 5);

    QCOMPARE(faces.size(), 2);
    const QString shown = faces[1].join('\n');
    // The port caption shows the next job's port, line and address.
    QVERIFY2(shown.contains("ComPort 'Com2  (" + lines::Slow + ") - 485 Address (05)'"),
             qPrintable(shown));
    // The second showing matches a window freshly made and loaded under the same settings and mv()
    // state, so no control, timer or touched flag carried over.
    QCOMPARE(faces[1], faceOf(r.load()));
    // No window is left under main after either job.
    QVERIFY(!main.findChild<ProgramFormNEW*>());
}

void TestProgramForm::controlMissing() {
    TestEnvironment env; // an empty control registry
    QWidget main;
    env.dialogs.acceptAllMessages();
    // Without the registered control no window is made, and one Critical message names
    // tessaro-register and says the control is not registered.
    showProgramForm(main);
    QCOMPARE(env.dialogs.shown().size(), 1);
    const ScriptedDialogs::Shown& told = env.dialogs.shown().first();
    QCOMPARE(told.style, MsgStyle::Critical);
    QVERIFY2(told.text.contains("tessaro-register") && told.text.contains("not registered"),
             qPrintable(told.text));
    QVERIFY(!main.findChild<ProgramFormNEW*>());
}

void TestProgramForm::layoutAndNames_data() {
    QTest::addColumn<QString>("model");
    QTest::newRow("both columns") << models::SplitterBox;
    QTest::newRow("CPU column") << "Pump 700";
}

// Every control can be reached by name, and none is cut off by its container
// or its caption by its width, whatever the system's font.
void TestProgramForm::layoutAndNames() {
    QFETCH(QString, model);
    FormRig r;
    mv().DeviceModel = model;
    // Monitor mode, so EPMMLabel is shown rather than EELabel.
    mv().EepromByBoot = false;
    ProgramFormNEW& form = r.load();
    form.show();
    // Waits until the window is on screen, so geometry and font metrics are those of the shown
    // window.
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    QVERIFY(form.isWindow());
    QCOMPARE(form.accessibleName(), QString("Program Device"));

    const QWidget* face = r.form->findChild<QWidget*>("FileParCtrl1");
    const QWidget& hvColumn = r.child<QWidget>("Frame2");
    for (QWidget* w : form.findChildren<QWidget*>()) {
        // Skips unnamed widgets, direct children of FileParCtrl1, and hidden widgets.
        if (w->objectName().isEmpty() || w->parentWidget() == face || w->isHidden())
            continue;
        // A screen reader names each control; an empty caption still says what it is for.
        const QAccessibleInterface* a = QAccessible::queryAccessibleInterface(w);
        QVERIFY2(a && !(a->text(QAccessible::Name) + a->text(QAccessible::Description)).isEmpty(),
                 qPrintable(w->objectName()));
        // Frame2 is checked to fit only for the Splitter Box; at the CPU model's width the HV
        // column may lie outside the window.
        if (w != &hvColumn || model == models::SplitterBox)
            QVERIFY2(w->parentWidget()->rect().contains(w->geometry()),
                     qPrintable(w->objectName()));
        // A label's text must fit its contents width in the font in use.
        if (auto* label = qobject_cast<QLabel*>(w); label && !label->text().isEmpty())
            QVERIFY2(label->fontMetrics().horizontalAdvance(label->text()) <=
                         label->contentsRect().width(),
                     qPrintable(label->objectName()));
        // A check box must be at least as wide as its size hint, so its caption is not cut off.
        if (auto* box = qobject_cast<QCheckBox*>(w))
            QVERIFY2(box->sizeHint().width() <= box->width(), qPrintable(box->objectName()));
    }
    // Exactly one of Image1 and Image2 is shown.
    QVERIFY(r.shown("Image1") != r.shown("Image2"));
}

void TestProgramForm::escapeKeepsOpen_data() {
    QTest::addColumn<QString>("focus"); // where the key goes: the window or a control
    QTest::newRow("window") << "";
    QTest::newRow("option box") << "CheckFlash";
    QTest::newRow("button") << "StartCommand";
}

// The window has no Cancel key: Escape neither closes it nor leaves the
// bootloader; EXIT and the close box are the ways out.
void TestProgramForm::escapeKeepsOpen() {
    QFETCH(QString, focus);
    FormRig r;
    mv().DeviceModel = "Pump 700";
    ProgramFormNEW& form = r.load();
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    // The key goes to the window itself or to the named control.
    QWidget* target = focus.isEmpty() ? static_cast<QWidget*>(&form) : &r.child<QWidget>(focus);
    QTest::keyClick(target, Qt::Key_Escape);
    QVERIFY(form.isVisible());
    // The window is still shown, not unloaded, and has no result set.
    QVERIFY(!form.unloaded());
    QCOMPARE(form.result(), 0);
    QVERIFY(r.env.dialogs.scriptDone());
}

void TestProgramForm::jobEndsWithStoredCustomer_data() {
    QTest::addColumn<QString>("leave"); // how the operator leaves the programming window
    QTest::newRow("EXIT") << "exit";
    QTest::newRow("close box") << "close";
    QTest::newRow("Escape, then the close box") << "escape";
    QTest::newRow("calibration import abandoned: window hidden") << "import";
}

// A device job for no customer option in the KALDEN edition: however the
// programming window is left, the job ends with the stored customer code, so
// the next customer dialog offers KALDEN alone.
void TestProgramForm::jobEndsWithStoredCustomer() {
    QFETCH(QString, leave);
    FormRig r;
    store("Customer", "1349");
    mv().DeviceModel = "Pump 700";
    // A listing whose structure matches the controller's, for the import offer.
    store("Parameter", r.env.writeProgramFile("par.txt", ListingA + "4,crc_fp,6699\r\n"));
    store("CEEP", "1");
    // Only the import row reaches the offer, by clicking Start.
    if (leave == "import") {
        r.env.dialogs.expectMsg("Import the read Calibration?", platform::MsgResult::Yes);
        r.env.dialogs.acceptAllMessages(); // what the calibration window tells on its way
    }
    QStringList modals;
    r.env.dialogs.onModal([&](QDialog& d) {
        modals << d.objectName();
        if (d.objectName() != "ProgramFormNEW") {
            d.reject(); // the calibration window closed by the operator
            return d.result();
        }
        // Shown and exposed first, so the mouse clicks reach real on-screen buttons.
        d.show();
        if (!QTest::qWaitForWindowExposed(&d))
            return d.result();
        if (leave == "exit") {
            QTest::mouseClick(d.findChild<QPushButton*>("ExitCommand"), Qt::LeftButton);
        } else if (leave == "import") {
            QTest::mouseClick(d.findChild<QPushButton*>("StartCommand"), Qt::LeftButton);
        } else {
            // Escape first, which leaves the window open, then the close box.
            if (leave == "escape")
                QTest::keyClick(&d, Qt::Key_Escape);
            d.close();
        }
        return d.result();
    });
    QWidget main;
    JobSteps steps;
    steps.customers = [](QWidget&) {
        mv().CurrentCustomer = ""; // no option chosen, Yes to the calibration read
        mv().BackupState = 1;
        mv().RevisionData.RevCrcParStructure = "1A2B"; // what this job's backup read
        mv().CalibNames[0] = "VE";
        mv().CalibValues[0] = "9";
        mv().CalibLast = 0;
    };
    steps.check = [](QWidget&) { mv().BootType = NewBoot; };
    steps.program = [](QWidget& m) { showProgramForm(m); };

    shell::DeviceJob(main, steps).run();

    QVERIFY(r.env.dialogs.scriptDone());
    // The calibration window appears only in the import row.
    QCOMPARE(modals, leave == "import" ? QStringList({"ProgramFormNEW", "Calibration"})
                                       : QStringList({"ProgramFormNEW"}));
    QVERIFY(!main.findChild<ProgramFormNEW*>());
    // The customer code that the step cleared is back to the stored 1349, whichever way the window
    // was left.
    QCOMPARE(mv().CurrentCustomer, QString("1349"));
}

void TestProgramForm::choiceNotKept_data() {
    QTest::addColumn<QString>("button");
    QTest::addColumn<QString>("key"); // the setting, also naming the display and the path
    QTest::addColumn<bool>("cancel");
    QTest::newRow("program listing") << "CmdProgFile" << "Program" << false;
    QTest::newRow("parameter listing: the values shown stay the earlier listing's")
        << "CmdParFile" << "Parameter" << false;
    QTest::newRow("HV program listing") << "CmdProgHV" << "ProgramHV" << false;
    QTest::newRow("dialog cancelled: nothing lost, nothing told") << "CmdParFile" << "Parameter"
                                                                  << true;
}

// A listing chosen while the settings file takes no write (a full disk): the
// operator is told, with the cause beneath, and what the window shows is
// what a run uses and what the next start finds: the earlier listing.
void TestProgramForm::choiceNotKept() {
    QFETCH(QString, button);
    QFETCH(QString, key);
    QFETCH(bool, cancel);
    FormRig r;
    mv().DeviceModel = models::SplitterBox;
    // A long file name, so the displays show '...' and the last 50 characters of its path.
    const QString earlier = r.env.writeProgramFile(QString(60, 'e') + ".txt", ListingA);
    const QString chosen = r.env.writeProgramFile("chosen.txt", ListingB);
    store(key, earlier);
    // Parameter also points at the earlier listing, so VREF shows ListingA's 1234 in every row,
    // while the chosen file holds ListingB's 4321.
    store("Parameter", earlier);
    store("CEEP", "1");
    r.load();
    // For each key: the display's name and the mv() field that a run reads.
    const QMap<QString, QPair<QString, QString*>> displays{
        {"Program", {"ProgTxt", &mv().ProgramFile}},
        {"Parameter", {"ParTxt", &mv().ParameterFile}},
        {"ProgramHV", {"ProgTxtHV", &mv().ProgramHVFile}}};
    // An empty answer cancels, and in that case no message is expected.
    r.env.dialogs.expectOpenFile(cancel ? QString() : chosen);
    // The two sentences of the message are joined by CR LF.
    if (!cancel)
        r.env.dialogs.expectMsg("The listing chosen cannot be kept: " + chosen +
                                "\r\nThe listing in use stays " + earlier);
    {
        // The file-size limit applies only around the click and is lifted before the checks read
        // the settings file.
        const FullDisk full;
        r.child<QAbstractButton>(button).click();
    }

    QVERIFY(r.env.dialogs.scriptDone());
    if (!cancel) {
        const ScriptedDialogs::Shown& told = r.env.dialogs.shown().last();
        QCOMPARE(told.style, MsgStyle::Exclamation);
        QCOMPARE(told.title, Warning);
        QCOMPARE(told.informative, "The settings file " + platform::settingsFilePath() +
                                       " cannot be written");
    }
    // The display, the mv() field and the setting all keep the earlier listing.
    QCOMPARE(r.text(displays[key].first).text(), "..." + earlier.right(50));
    QCOMPARE(*displays[key].second, earlier);
    QCOMPARE(stored(key), earlier);
    // Still the earlier listing's VREF.
    QCOMPARE(r.text("VREFText").text(), QString("1234"));
    QFile file(platform::settingsFilePath());
    QVERIFY(file.open(QIODevice::ReadOnly));
    // The chosen file name never reached the settings file.
    QVERIFY(!file.readAll().contains("chosen.txt"));
}

void TestProgramForm::tickNotKept_data() {
    QTest::addColumn<QString>("box");          // clicked once the window is loaded; empty: none
    QTest::addColumn<QStringList>("settings"); // before; "$A" the parameter listing
    QTest::addColumn<QStringList>("lost");     // the boxes told, "name state" each, in order
    // Every row starts from the same three listings.
    const QStringList listings{"Program=/p.s19", "Parameter=$A", "ProgramHV=/hv.s19"};
    QTest::newRow("FLASH ticked") << "CheckFlash" << listings << QStringList{"CheckFlash 1"};
    QTest::newRow("EEPROM ticked: its values shown all the same")
        << "CheckEeprom" << listings << QStringList{"CheckEeprom 1"};
    // CRAppl is stored as 1, so the click clears the box.
    QTest::newRow("RUN Application cleared")
        << "CheckRunAppl" << listings + QStringList{"CRAppl=1"} << QStringList{"CheckRunAppl 0"};
    // An HV box ticks RUN Application along with it, and each change is reported separately, RUN
    // Application first.
    QTest::newRow("HV FLASH ticked: RUN Application ticked with it, both told")
        << "CheckFlashHV" << listings << QStringList{"CheckRunAppl 1", "CheckFlashHV 1"};
    QTest::newRow("RUN HV Application ticked: RUN Application ticked with it, both told")
        << "CheckRunHV" << listings << QStringList{"CheckRunAppl 1", "CheckRunHV 1"};
    // No click: Load itself runs under the full disk, and with the file already holding every
    // tick, nothing is reported and the file stays as it was.
    QTest::newRow("ticks restored at Load: the file holds them, nothing told")
        << "" << listings + QStringList{"CEEP=1", "CFEP=1", "CRAppl=1", "CFEPHV=1", "CRApplHV=1"}
        << QStringList{};
}

// A box ticked or cleared while the settings file takes no write (a full
// disk): the operator is told which box and how the window will open next
// time, with the cause beneath; the box stays as the operator set it for the
// run, and the file keeps what it held.
void TestProgramForm::tickNotKept() {
    QFETCH(QString, box);
    QFETCH(QStringList, settings);
    QFETCH(QStringList, lost);
    FormRig r;
    mv().DeviceModel = models::SplitterBox;
    storeAll(settings, r.env.writeProgramFile("par.txt", ListingA));
    const auto settingsText = [] {
        QFile file(platform::settingsFilePath());
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    };
    // For the Load row the file is read before Load; for the other rows it is read again after
    // Load, so only the click is judged.
    QByteArray before = settingsText();
    if (box.isEmpty()) {
        const FullDisk full;
        r.load();
    } else {
        r.load();
        before = settingsText();
    }
    QStringList told;
    for (const QString& entry : lost) {
        // The entry's last character gives the state the box was set to.
        const bool ticked = entry.endsWith('1');
        // E.g. 'CheckRunAppl 0' expects the box's accessible name with 'cleared', and 'ticked' for
        // the next opening.
        told << QString("The option chosen cannot be kept: %1 %2\r\nThe programming window opens "
                        "with it %3 next time")
                    .arg(r.box(entry.section(' ', 0, 0)).accessibleName(),
                         ticked ? "ticked" : "cleared", ticked ? "cleared" : "ticked");
        r.env.dialogs.expectMsg(told.last());
    }
    if (!box.isEmpty()) {
        const FullDisk full;
        r.box(box).click();
    }

    QVERIFY(r.env.dialogs.scriptDone());
    for (const QString& entry : lost)
        QCOMPARE(r.box(entry.section(' ', 0, 0)).isChecked(), entry.endsWith('1'));
    QStringList shown;
    for (const ScriptedDialogs::Shown& s : r.env.dialogs.shown()) {
        shown << s.text;
        QCOMPARE(s.style, MsgStyle::Exclamation);
        QCOMPARE(s.title, Warning);
        QCOMPARE(s.informative,
                 "The settings file " + platform::settingsFilePath() + " cannot be written");
    }
    QCOMPARE(shown, told);
    // With EEPROM ticked, the listing's VREF is still shown.
    if (box == "CheckEeprom")
        QCOMPARE(r.text("VREFText").text(), QString("1234"));
    // The settings file holds the same content as before.
    QCOMPARE(settingsText(), before);
}

QTEST_MAIN(TestProgramForm)
#include "tst_programform.moc"
