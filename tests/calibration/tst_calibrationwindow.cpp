// "Calibration Update": the import as the window shows it (red records on the
// left, the loaded listing on the right, the names), the revision panels'
// layout by customer and model, the missing-name and failure paths, how the
// window ends for the programming run, hold-to-scroll, and accessibility.
#include "Calibration.h"
#include "CalibrationLimits.h"
#include "CalibrationRun.h"
#include "ListingBox.h"
#include "ListingFixture.h"
#include "ModuleValues.h"
#include "SharedNames.h"
#include "TestEnvironment.h"
#include "Twips.h"

#include <QAccessible>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QTest>
#include <QTextEdit>
#include <QTimer>
#include <QToolButton>
#include <memory>
#include <optional>

using namespace calibration;
using platform::ListingBox;
using platform::twipsGeometry;

namespace {

// The fixed text of every failed-import message box. loadFailures expects the cause to appear
// separately, in the box's informative text.
const QString ImportFailed = QStringLiteral("Impossible to complete the calibration import");

// Part, pump model, special, pump serial, serial, mechanical and HW levels,
// operator, line and bench, date, process count and boundary pressure.
const QString FullIdentification = QStringLiteral("PART-00001MODEL 700 SP01PS-4411   SN00012345"
                                                  "M2        HW3       OP17      L1B2240131"
                                                  "31013.25");
// It holds three fields, part, serial and HW level, for the three section lines prepare gives
// Meridallo. These match the three visible rows "111" in that customer's panels row.
const QString ShortIdentification = "PART-00001SN00012345HW3       ";

// It looks a control up by object name and returns a reference. A missing name stops the whole run
// through qFatal instead of failing one row, because every later check on the control would be
// meaningless.
template <typename T = QWidget> T& child(QWidget& w, const QString& name) {
    T* c = w.findChild<T*>(name);
    if (!c)
        qFatal("no control %s", qPrintable(name));
    return *c;
}

// Ordinary records before and after the calibration records, so that the
// listing scrolls.
QString filler(const QString& prefix, int count) {
    // For example, filler("PAR", 2) gives "2,PAR_1,10\r\n2,PAR_2,20\r\n". That is one record per
    // line, with the value ten times the index.
    QString text;
    for (int i = 1; i <= count; ++i)
        text += QStringLiteral("2,%1_%2,%3\r\n").arg(prefix).arg(i).arg(i * 10);
    return text;
}

// These are the four calibration records as the listing holds them before the import. The import
// tests look for exactly this block, and import() replaces it with the expected records.
const QString Calibrated = QStringLiteral("2,CAL_PRESS_OFFSET,0\r\n2,CAL_PRESS_GAIN,1000\r\n"
                                          "2,CAL_FLOW_OFFSET,0\r\n4,CAL_FLOW_GAIN,1000\r\n");

} // namespace

class TestCalibrationWindow : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void import_data();
    void import();
    void panels_data();
    void panels();
    void key0NotFound();
    void missingName();
    void loadFailures_data();
    void loadFailures();
    void outcomes_data();
    void outcomes();
    void holdToScroll_data();
    void holdToScroll();
    void clickScrollsOneLine();
    void accessibility();
    void escapeKeepsOpen_data();
    void escapeKeepsOpen();
    void screenshots_data();
    void screenshots();

private:
    // A listing for the customer's layout in the program folder, and the
    // values a device job leaves before the import.
    void prepare(const QString& customer, const QString& model);
    // The window after a complete import, shown (not modally).
    std::unique_ptr<Calibration> shownWindow();

    // It is optional so that init can build a fresh environment for each test function and data
    // row, and cleanup can destroy it after checking the scripted dialogs.
    std::optional<TestEnvironment> m_env;
    // The path box handed to Calibration. Its text is the listing path, and its saved field
    // records what an OK would write.
    fixture::PathBox m_parTxt;
    // The full listing text as written to pump.txt. Tests derive expected positions and texts from
    // it.
    QString m_listing;
};

void TestCalibrationWindow::init() {
    // Every test and every data row starts from an empty environment and an empty path box. This
    // keeps one row's module values, scripted dialogs or saved name from reaching the next.
    m_env.emplace();
    m_parTxt = fixture::PathBox();
}

void TestCalibrationWindow::cleanup() {
    // The check runs before the environment is destroyed. An expected message that never appeared
    // is reported against the test that scripted it.
    QVERIFY2(m_env->dialogs.scriptDone(), "a scripted message box was not shown");
    m_env.reset();
}

void TestCalibrationWindow::prepare(const QString& customer, const QString& model) {
    ModuleValues& v = mv();
    v.CurrentCustomer = customer;
    v.CustomerCode = customer;
    v.DeviceModel = model;
    QString words;
    // The section layout follows the customer and the model. Meridallo gets 3 shared lines,
    // Model415 gets keyed tags, and every other case gets 11 shared lines for the full
    // identification.
    if (customer == customers::Meridallo) {
        fixture::setSectionLines(v, QStringList(3, fixture::SharedTag));
        words = fixture::headerWords(ShortIdentification);
    } else if (model == models::Model415) {
        fixture::setSectionLines(v, fixture::keyedTags());
        const QString& f = FullIdentification;
        // The pieces are reordered for Model415. mid(34,10) is "SN00012345", first(10) is
        // "PART-00001", mid(10,24) is the model, special and pump serial, and mid(44,20) is the
        // mechanical and HW levels. Operator onward is dropped, which matches the seven visible
        // rows "1111111" in panels_data.
        words = fixture::headerWords(f.mid(34, 10) + f.first(10) + f.mid(10, 24) + f.mid(44, 20),
                                     fixture::keyedTags());
    } else {
        fixture::setSectionLines(v, QStringList(11, fixture::SharedTag));
        words = fixture::headerWords(FullIdentification);
    }
    // The calibration block has 43 lines above it: the header, VREF, VE and 40 PAR records. It has
    // 40 AUX records below it, so the listing is long enough to scroll both ways from the
    // first-found record.
    m_listing = "&H0400\r\n2,VREF,100\r\n2,VE,250\r\n" + filler("PAR", 40) + Calibrated +
                filler("AUX", 40) + words + "2,LAST,0\r\n";
    // The returned path becomes both the module's parameter file and the path box text that the
    // window reads.
    v.ParameterFile = m_env->writeProgramFile("pump.txt", m_listing.toLatin1());
    m_parTxt.text = v.ParameterFile;
    // These are the values a device job would leave. They differ from the listing's zeros and
    // 1000s so that replaced records can be told apart.
    fixture::setCalibration(v, {"CAL_PRESS_OFFSET=12", "CAL_PRESS_GAIN=40000", "CAL_FLOW_OFFSET=-3",
                                "CAL_FLOW_GAIN=1000"});
    // The revision part number differs from the listing's "PART-00001". The panel tests can then
    // tell the current box from the update box.
    v.RevisionData.RevPartNumber = "PART-00002";
    v.RevisionData.RevSerialNumber = "SN00012345";
    v.RevisionData.RevModifLevel = "HW3";
    v.RevisionData.RevPumpModel = "MODEL 700";
    v.RevisionData.RevPumpSpecial = "SP01";
}

std::unique_ptr<Calibration> TestCalibrationWindow::shownWindow() {
    // The window is shown with show rather than exec, so the test keeps control and can send mouse
    // and key events. A failed load or an unexposed window stops the run, because every caller
    // needs a loaded, visible window.
    auto window = std::make_unique<Calibration>(m_parTxt);
    if (!window->load())
        qFatal("the import failed");
    window->show();
    if (!QTest::qWaitForWindowExposed(window.get()))
        qFatal("the window was not shown");
    return window;
}

void TestCalibrationWindow::import_data() {
    QTest::addColumn<QString>("customer");
    QTest::addColumn<QString>("model");
    QTest::addColumn<QString>("records");
    // For Meridallo the expected gain is 40000 as it reads in 16 bits (40000 − 65536 = −25536).
    // The Kalden rows write each record with a space after the first comma.
    QTest::newRow("6472") << customers::Meridallo << "Pump 700"
                          << "2,CAL_PRESS_OFFSET,12\r\n2,CAL_PRESS_GAIN,-25536\r\n"
                             "2,CAL_FLOW_OFFSET,-3\r\n4,CAL_FLOW_GAIN,1000\r\n";
    QTest::newRow("KALDEN") << customers::Kalden << "Pump 700"
                            << "2, CAL_PRESS_OFFSET,12\r\n2, CAL_PRESS_GAIN,40000\r\n"
                               "2, CAL_FLOW_OFFSET,-3\r\n4, CAL_FLOW_GAIN,1000\r\n";
    QTest::newRow("MX40") << customers::Kalden << models::Mx40
                          << "2, CAL_PRESS_OFFSET,1039516303\r\n2, CAL_PRESS_GAIN,1137180672\r\n"
                             "2, CAL_FLOW_OFFSET,-1124744561\r\n4, CAL_FLOW_GAIN,1092616192\r\n";
}

void TestCalibrationWindow::import() {
    QFETCH(QString, customer);
    QFETCH(QString, model);
    QFETCH(QString, records);
    prepare(customer, model);
    // This overrides prepare's serial so that the proposed save name ends in "_A123".
    mv().RevisionData.RevSerialNumber = "A123";

    Calibration window(m_parTxt);
    QVERIFY(window.load());
    const ListingBox& left = child<ListingBox>(window, "RichTextBox1");
    const ListingBox& right = child<ListingBox>(window, "RichTextBox2");
    // The left listing must be the loaded text with only the calibration block swapped for the
    // row's records. The right listing must be the file exactly as loaded.
    QCOMPARE(left.text(), QString(m_listing).replace(Calibrated, records));
    QCOMPARE(right.text(), m_listing);

    // Every replaced record red up to its line end; the rest as loaded.
    const int from = int(m_listing.indexOf(Calibrated));
    for (int i = 0; i < left.text().size(); ++i) {
        const QChar c = left.text()[i];
        // A character counts as changed only inside the replaced block, and never as a line's
        // first character or a CR/LF. For "2,CAL_PRESS_OFFSET,12\r\n", the type digit and the line
        // end keep their colour, and ",CAL_PRESS_OFFSET,12" must be red.
        const bool changed = i > from && i < from + records.size() && c != '\r' && c != '\n' &&
                             left.text()[i - 1] != '\n';
        QCOMPARE(left.colorAt(i) == QColor(Qt::red), changed);
    }
    // Both listings open with the cursor on the second character of the first calibration record,
    // one past the block's start offset.
    QCOMPARE(left.selStart(), from + 1);
    QCOMPARE(right.selStart(), from + 1);
    QCOMPARE(mv().CalibAborted, std::uint8_t(0));

    QVERIFY(child<QToolButton>(window, "cmdOK").isEnabled());
    const QString proposed = m_env->programFolder() + "/pump_A123.txt";
    // The label shows "..." followed by the last LabelChars characters of the proposed path.
    QCOMPARE(child<QLabel>(window, "Label1").text(), "..." + proposed.right(LabelChars));
    QCOMPARE(child<QLabel>(window, "Label2").text(), "..." + mv().ParameterFile.right(LabelChars));
    // Screen readers read the names shown.
    for (const char* label : {"Label1", "Label2"}) {
        QLabel& shown = child<QLabel>(window, label);
        QCOMPARE(QAccessible::queryAccessibleInterface(&shown)->text(QAccessible::Name),
                 shown.text());
    }
}

void TestCalibrationWindow::panels_data() {
    QTest::addColumn<QString>("customer");
    QTest::addColumn<QString>("model");
    QTest::addColumn<QRect>("panel");
    QTest::addColumn<int>("listingHeight");
    QTest::addColumn<QString>("rows");   // visible rows 1 to 12
    QTest::addColumn<QString>("marked"); // yellow update boxes, rows 1 to 12
    // These are the design coordinates in twips. Meridallo's smaller panel ends at the same bottom
    // edge, 7440 + 1575 = 9015 = 4320 + 4695. Its listings grow by 3000 twips to 6615 to fill the
    // freed space.
    const QRect design(240, 4320, 4335, 4695);
    QTest::newRow("6472") << customers::Meridallo << "Pump 700" << QRect(240, 7440, 4335, 1575)
                          << 6615 << "111000000000"
                          << "100000000000";
    QTest::newRow("KALDEN Pump 700")
        << customers::Kalden << "Pump 700" << design << 3615 << "111111111111"
        << "100000011111";
    QTest::newRow("KALDEN MX40") << customers::Kalden << models::Mx40 << design << 3615
                                 << "111111111111"
                                 << "100000000000";
    QTest::newRow("KALDEN 415 / 627")
        << customers::Kalden << models::Model415 << design << 3615 << "111111100000"
        << "100000000000";
    QTest::newRow("ZOQ Pump 700") << ""
                                  << "Pump 700" << design << 3615 << "111111111111"
                                  << "100000011111";
}

void TestCalibrationWindow::panels() {
    QFETCH(QString, customer);
    QFETCH(QString, model);
    QFETCH(QRect, panel);
    QFETCH(int, listingHeight);
    QFETCH(QString, rows);
    QFETCH(QString, marked);
    prepare(customer, model);
    mv().RevisionData.RevPumpSerialNumber = "PS-4411";
    mv().RevisionData.RevMechModLevel = "M2";

    Calibration window(m_parTxt);
    QVERIFY(window.load());
    for (const char* frame : {"Frame3", "Frame4"})
        QCOMPARE(twipsGeometry(child(window, frame)), panel);
    for (const char* listing : {"RichTextBox1", "RichTextBox2"})
        QCOMPARE(twipsGeometry(child(window, listing)), QRect(240, 720, 4335, listingHeight));

    const QStringList boxes{"txtPartNumber",   "txtSerial",      "txtModifLev",
                            "txtPumpModel",    "txtPumpSpecial", "txtPumpSerialNumber",
                            "txtMechModLev",   "txtOperator",    "txtLineBench",
                            "txtTestStarting", "txtProcessNum",  "txtBoundary"};
    // Entry r gives the label numbers beside row r's current box and update box. The first three
    // update labels run backwards, 8, 7, 6.
    const QList<int> currentLabels{3, 4, 5, 18, 19, 20, 21, 22, 23, 24, 25, 26};
    const QList<int> updateLabels{8, 7, 6, 9, 10, 11, 12, 13, 14, 15, 16, 17};
    for (int r = 0; r < boxes.size(); ++r) {
        const bool visible = rows[r] == '1';
        for (const QString& name :
             {boxes[r], boxes[r] + "Upd", QStringLiteral("Label%1").arg(currentLabels[r]),
              QStringLiteral("Label%1").arg(updateLabels[r])})
            QVERIFY2(child(window, name).isVisibleTo(&window) == visible, qPrintable(name));
        const QLineEdit& update = child<QLineEdit>(window, boxes[r] + "Upd");
        // Only the rows marked '1' may have a yellow base colour in their update box.
        QVERIFY2((update.palette().color(QPalette::Base) == QColor(Qt::yellow)) ==
                     (marked[r] == '1'),
                 qPrintable(boxes[r]));
    }
    // The current box shows the part read from the listing's header words, and the update box
    // shows the revision value set in prepare.
    QCOMPARE(child<QLineEdit>(window, "txtPartNumber").text(), QStringLiteral("PART-00001"));
    QCOMPARE(child<QLineEdit>(window, "txtPartNumberUpd").text(), QStringLiteral("PART-00002"));
}

// The listing's own words stay unread; the update boxes, which OK writes,
// hold the controller's identification, and the import goes on.
void TestCalibrationWindow::key0NotFound() {
    prepare(customers::Meridallo, "Pump 700");
    // The first section line is replaced by a word the listing lacks. The scripted message expects
    // the name cut to "NOWOR".
    mv().SectionLines[0] = ",NOWORD,";
    m_env->dialogs.expectMsg("Parameter \"NOWOR\" not found");
    Calibration window(m_parTxt);
    QVERIFY(window.load());
    // Even with the words unread, the panel keeps Meridallo's short layout, and the boundary row
    // stays hidden.
    QCOMPARE(twipsGeometry(child(window, "Frame3")), QRect(240, 7440, 4335, 1575));
    QVERIFY(!child(window, "txtBoundaryUpd").isVisibleTo(&window));
    QCOMPARE(child<QLineEdit>(window, "txtPartNumber").text(), QString());
    QCOMPARE(child<QLineEdit>(window, "txtPartNumberUpd").text(), QStringLiteral("PART-00002"));
    QCOMPARE(child<QLineEdit>(window, "txtSerialUpd").text(), QStringLiteral("SN00012345"));
    QVERIFY(child<QToolButton>(window, "cmdOK").isEnabled());
    // The calibration import still went through, with the wrapped gain in the left listing.
    QVERIFY(child<ListingBox>(window, "RichTextBox1").text().contains(",CAL_PRESS_GAIN,-25536"));
}

void TestCalibrationWindow::missingName() {
    prepare(customers::Kalden, "Pump 700");
    // This is the same name in lower case. The window must report it as not found rather than
    // match it regardless of case.
    mv().CalibNames[2] = "cal_flow_offset";
    m_env->dialogs.expectMsg("Parameter \"cal_flow_offset\" not found");
    Calibration window(m_parTxt);
    QVERIFY(window.load());
    // Unlike a load failure, a missing name flags the run as aborted. It leaves only Close usable
    // and no file names shown.
    QCOMPARE(mv().CalibAborted, std::uint8_t(1));
    for (const char* name : {"cmdOK", "RichTextBox1", "RichTextBox2", "cmdUp", "cmdDown"})
        QVERIFY2(!child(window, name).isEnabled(), name);
    QVERIFY(child(window, "CmdClose").isEnabled());
    QCOMPARE(child<QLabel>(window, "Label1").text(), QString());
    QCOMPARE(child<QLabel>(window, "Label2").text(), QString());
    // The message box style must match the one loadFailures expects for a failed import.
    QCOMPARE(m_env->dialogs.shown().last().style, 16);
}

void TestCalibrationWindow::loadFailures_data() {
    QTest::addColumn<QString>("customer");
    QTest::addColumn<QString>("fault");
    QTest::newRow("listing missing") << customers::Kalden << "listing";
    QTest::newRow("6472 value no number") << customers::Meridallo << "value";
    QTest::newRow("header word no number") << customers::Kalden << "word";
    QTest::newRow("path of three characters") << customers::Kalden << "path";
    QTest::newRow("revision text too long") << customers::Meridallo << "revision";
}

void TestCalibrationWindow::loadFailures() {
    QFETCH(QString, customer);
    QFETCH(QString, fault);
    prepare(customer, "Pump 700");
    // Each row breaks exactly one input. The listing path points to no file, a calibration value
    // is not a number, a header word's number becomes letters, the path box holds three
    // characters, or a revision text is too long.
    if (fault == "listing")
        mv().ParameterFile += ".gone";
    if (fault == "value")
        mv().CalibValues[1] = "n/a";
    if (fault == "word")
        m_env->writeProgramFile(
            "pump.txt", QString(m_listing).replace(",IDWORD,20545", ",IDWORD,ABCDE").toLatin1());
    if (fault == "path")
        m_parTxt.text = "txt";
    if (fault == "revision")
        mv().RevisionData.RevModifLevel = "HW3-REV-B12";

    m_env->dialogs.expectMsg(ImportFailed);
    // With no parent, showCalibration must stop at load, show the scripted message and report
    // LoadFailed without showing the window.
    QCOMPARE(showCalibration(m_parTxt, nullptr), CalibrationOutcome::LoadFailed);
    QCOMPARE(m_env->dialogs.shown().last().style, 16);
    // What stopped the import stands beneath the fixed text.
    QVERIFY(!m_env->dialogs.shown().last().informative.isEmpty());
    // A failed load leaves CalibAborted at 0, unlike a missing name in missingName.
    QCOMPARE(mv().CalibAborted, std::uint8_t(0));
}

void TestCalibrationWindow::outcomes_data() {
    QTest::addColumn<bool>("nameMissing");
    QTest::addColumn<QString>("leave");
    QTest::addColumn<CalibrationOutcome>("outcome");
    QTest::addColumn<int>("aborted");
    QTest::newRow("Close") << false << "CmdClose" << CalibrationOutcome::Abandoned << 1;
    QTest::newRow("close box") << false << "box" << CalibrationOutcome::Closed << 0;
    QTest::newRow("Close after a missing name")
        << true << "CmdClose" << CalibrationOutcome::Abandoned << 1;
    QTest::newRow("close box after a missing name")
        << true << "box" << CalibrationOutcome::Abandoned << 1;
}

void TestCalibrationWindow::outcomes() {
    QFETCH(bool, nameMissing);
    QFETCH(QString, leave);
    QFETCH(CalibrationOutcome, outcome);
    QFETCH(int, aborted);
    prepare(customers::Kalden, "Pump 700");
    if (nameMissing) {
        mv().CalibNames[0] = "NOPE";
        m_env->dialogs.expectMsg("Parameter \"NOPE\" not found");
    }
    QString shown;
    // The hook stands in for the modal run. It records the title, shows the dialog, leaves by the
    // close box or by clicking the named button, and returns the dialog's result to
    // showCalibration.
    m_env->dialogs.onModal([&](QDialog& d) {
        shown = d.windowTitle();
        d.show();
        if (leave == "box")
            d.close();
        else
            QTest::mouseClick(&child<QToolButton>(d, leave), Qt::LeftButton);
        return d.result();
    });
    QCOMPARE(showCalibration(m_parTxt, nullptr), outcome);
    QCOMPARE(shown, QStringLiteral("Calibration Update"));
    QCOMPARE(int(mv().CalibAborted), aborted);
    // No way of leaving here saves a file.
    QCOMPARE(m_parTxt.saved, QString());
}

void TestCalibrationWindow::holdToScroll_data() {
    QTest::addColumn<QString>("button");
    QTest::addColumn<Qt::MouseButton>("mouse");
    QTest::addColumn<int>("direction");
    QTest::newRow("down, left button") << "cmdDown" << Qt::LeftButton << 1;
    QTest::newRow("down, right button") << "cmdDown" << Qt::RightButton << 1;
    QTest::newRow("up, left button") << "cmdUp" << Qt::LeftButton << -1;
    QTest::newRow("up, middle button") << "cmdUp" << Qt::MiddleButton << -1;
}

// While a scroll button is held both listings move together, a line per
// pass; they stop when it is released.
void TestCalibrationWindow::holdToScroll() {
    QFETCH(QString, button);
    QFETCH(Qt::MouseButton, mouse);
    QFETCH(int, direction);
    prepare(customers::Kalden, "Pump 700");
    const std::unique_ptr<Calibration> shown = shownWindow();
    Calibration& window = *shown;
    const ListingBox& left = child<ListingBox>(window, "RichTextBox1");
    const ListingBox& right = child<ListingBox>(window, "RichTextBox2");
    // Both open on the first-found record, away from both ends of the listing.
    const int start = left.firstVisibleLine();
    // The first visible line is 43, the number of CR/LFs before the calibration block.
    QCOMPARE(start, int(m_listing.first(m_listing.indexOf(Calibrated)).count("\r\n")));
    QCOMPARE(right.firstVisibleLine(), start);
    QCOMPARE(child<QTimer>(window, "ScrollTimer").intervalAsDuration(), ScrollInterval);

    QToolButton& held = child<QToolButton>(window, button);
    QTest::mousePress(&held, mouse);
    QVERIFY(window.scrollActive());
    // Waiting for at least four lines of movement proves that repeated timer passes scroll while
    // the button is held, not only the press.
    QTRY_VERIFY(qAbs(left.firstVisibleLine() - start) >= 4);
    QTest::mouseRelease(&held, mouse);
    QVERIFY(!window.scrollActive());
    const int stopped = left.firstVisibleLine();
    // The division gives +1 or −1 for the direction moved. It cannot divide by zero, because the
    // wait above required a move of four or more.
    QCOMPARE((stopped - start) / qAbs(stopped - start), direction);
    QCOMPARE(right.firstVisibleLine(), stopped);
    // Five timer intervals after release, the line must not have changed, so the timer has
    // stopped.
    QTest::qWait(5 * int(ScrollInterval.count()));
    QCOMPARE(left.firstVisibleLine(), stopped);
}

void TestCalibrationWindow::clickScrollsOneLine() {
    prepare(customers::Kalden, "Pump 700");
    const std::unique_ptr<Calibration> shown = shownWindow();
    Calibration& window = *shown;
    const ListingBox& left = child<ListingBox>(window, "RichTextBox1");
    const ListingBox& right = child<ListingBox>(window, "RichTextBox2");
    const int start = left.firstVisibleLine();
    // Press and release in one go: no timer pass can come between.
    QTest::mouseClick(&child<QToolButton>(window, "cmdDown"), Qt::LeftButton);
    // A single click moves exactly one line, and both listings stay together.
    QCOMPARE(left.firstVisibleLine(), start + 1);
    QCOMPARE(right.firstVisibleLine(), start + 1);
    QTest::mouseClick(&child<QToolButton>(window, "cmdUp"), Qt::LeftButton);
    QCOMPARE(left.firstVisibleLine(), start);
    QCOMPARE(right.firstVisibleLine(), start);
}

void TestCalibrationWindow::accessibility() {
    prepare(customers::Kalden, "Pump 700");
    const std::unique_ptr<Calibration> shown = shownWindow();
    Calibration& window = *shown;

    QAccessibleInterface* face = QAccessible::queryAccessibleInterface(&window);
    QVERIFY(face);
    QCOMPARE(face->role(), QAccessible::Dialog);
    QCOMPARE(face->text(QAccessible::Name), QStringLiteral("Calibration Update"));

    const QList<QWidget*> controls = window.findChildren<QWidget*>();
    for (QWidget* w : controls) {
        // QTextEdit is matched with inherits so that subclasses inside a listing box count. Labels
        // are left out, since import checks their names against their text.
        const bool control = qobject_cast<QToolButton*>(w) || qobject_cast<QLineEdit*>(w) ||
                             w->inherits("QTextEdit") || qobject_cast<QGroupBox*>(w);
        if (!control)
            continue;
        QAccessibleInterface* a = QAccessible::queryAccessibleInterface(w);
        // Every counted control needs an interface with a non-empty name. The object name in the
        // message identifies any that lack one.
        QVERIFY2(a && !a->text(QAccessible::Name).isEmpty(), qPrintable(w->objectName()));
    }
}

void TestCalibrationWindow::escapeKeepsOpen_data() {
    QTest::addColumn<QString>("focus"); // where the key goes: the window or a control
    QTest::newRow("window") << "";
    QTest::newRow("changed listing") << "RichTextBox1";
    QTest::newRow("OK") << "cmdOK";
}

// The window has no Cancel key: Escape neither abandons nor ends the update.
void TestCalibrationWindow::escapeKeepsOpen() {
    QFETCH(QString, focus);
    prepare(customers::Kalden, "Pump 700");
    const std::unique_ptr<Calibration> window = shownWindow();
    QWidget* target = window.get();
    if (!focus.isEmpty()) {
        QWidget& control = child(*window, focus);
        // A listing box takes keys in its view.
        QTextEdit* view = control.findChild<QTextEdit*>();
        target = view ? static_cast<QWidget*>(view) : &control;
    }
    QTest::keyClick(target, Qt::Key_Escape);
    QVERIFY(window->isVisible());
    // The window is shown without exec, so a result of 0 means Escape neither accepted nor
    // rejected it. The update stays unabandoned and unsaved.
    QCOMPARE(window->result(), 0);
    QCOMPARE(mv().CalibAborted, std::uint8_t(0));
    QVERIFY(!window->saved());
}

void TestCalibrationWindow::screenshots_data() {
    QTest::addColumn<QString>("customer");
    QTest::addColumn<QString>("file");
    QTest::newRow("MERIDALLO") << customers::Meridallo << "calibration-6472.png";
    QTest::newRow("KALDEN") << customers::Kalden << "calibration-1349.png";
}

// The window as the operator sees it; with KORVATH_SCREENSHOTS naming a
// folder the pictures are kept there.
void TestCalibrationWindow::screenshots() {
    QFETCH(QString, customer);
    QFETCH(QString, file);
    prepare(customer, "Pump 700");
    // Every revision field is filled so that each visible row shows text in the picture.
    RevisionRecord& read = mv().RevisionData;
    read.RevSerialNumber = "A123";
    read.RevPumpSerialNumber = "PS-4411";
    read.RevMechModLevel = "M3";
    read.RevOperator = "OP17";
    read.RevLineBench = "L1B2";
    read.RevTestStarting = "240131";
    read.RevProcessNum = "3";
    read.RevBoundary = "1013.25";
    const std::unique_ptr<Calibration> shown = shownWindow();
    Calibration& window = *shown;
    const QPixmap picture = window.grab();
    // The grab is compared in device-independent pixels against the form's 10845 × 10860 twips, so
    // the check holds at any screen scale.
    QCOMPARE(picture.deviceIndependentSize().toSize(),
             QSize(platform::twipsToPixels(10845), platform::twipsToPixels(10860)));
    const QString folder = qEnvironmentVariable("KORVATH_SCREENSHOTS");
    if (!folder.isEmpty())
        QVERIFY(picture.save(folder + "/" + file));
}

QTEST_MAIN(TestCalibrationWindow)
#include "tst_calibrationwindow.moc"
