/*
 * Applications builds its widgets in twips. load reads config.cfg into RichTextBox1, parses the
 * current customer's section and adds one radio option per device entry, growing the dialog each
 * time. On OK, runBackup stores the chosen device, loads the window list into the hidden
 * cbWin/cbParam pair, and may back up calibration through m_reader, a CalibrationReader that draws
 * its progress through this dialog's BackupDisplay overrides. It then runs the closing steps for
 * Kalden and accepts. m_running blocks closing during that run.
 */
#include "Applications.h"

#include "Artwork.h"
#include "BackupQuestion.h"
#include "ComPanel.h"
#include "CommPort.h"
#include "Controls.h"
#include "Dialogs.h"
#include "Guard.h"
#include "ListingBox.h"
#include "ModuleValues.h"
#include "ProgramFolder.h"
#include "RuntimeError.h"
#include "SerialCommPort.h"
#include "SharedNames.h"
#include "ShellLimits.h"
#include "Twips.h"
#include "Waits.h"

#include <QComboBox>
#include <QFileInfo>
#include <QProgressBar>
#include <QRadioButton>
#include <QScopeGuard>
#include <QScopedValueRollback>
#include <QToolButton>

namespace shell {

namespace {

constexpr int Width = 6510;
constexpr int Height = 4155;
// The options stand 360 apart while the dialog grows by 340 per entry.
constexpr int OptionStep = 360;
// Each further entry moves everything below by 360 but grows the dialog by only 340.
constexpr int GrowthPerEntry = 340;
constexpr int CmdOkTop = 1200;
constexpr int PanelTop = 1920;
constexpr int LogoTop = 2760;

const QString ErrorTitle = QStringLiteral("Error");

// `cause`: why a file that is there cannot be used, beneath the box.
void fileNotFound(const QString& path, const QString& cause = QString()) {
    platform::MsgBox(QStringLiteral("File: ") + path + QStringLiteral(" not found"),
                     platform::MsgStyle::OkOnly, ErrorTitle, cause);
}

// The lists are never shown; they hold the window list, and listedRecords reads it back in item
// order.
QComboBox* makeList(QWidget* parent, const QString& name, int top) {
    auto* list = widgets::named(new QComboBox(parent), name);
    list->hide();
    platform::setTwipsGeometry(*list, 3960, top, 2295, 315);
    return list;
}

} // namespace

// The header declares m_port before MSComm1 and m_reader, so both bind to a port that already
// exists.
Applications::Applications(QWidget* parent, std::unique_ptr<platform::CommPort> port)
    : QDialog(parent),
      m_port(port ? std::move(port) : std::make_unique<platform::SerialCommPort>()),
      MSComm1(*m_port), m_reader(MSComm1, *this) {
    setObjectName("Applications");
    setWindowTitle(QStringLiteral("Applications"));
    platform::resizeTwips(*this, Width, Height);

    // Exists from construction, hidden; addOption reuses it for entry 1, so Option1 is never
    // empty.
    auto* first = new QRadioButton(QStringLiteral("Option"), this);
    first->setObjectName("Option1");
    first->hide();
    platform::setTwipsGeometry(*first, 360, 360, 5175, 255);
    Option1 << first;

    RichTextBox1 = new platform::ListingBox(this);
    RichTextBox1->setObjectName("RichTextBox1");
    RichTextBox1->hide();
    platform::setTwipsGeometry(*RichTextBox1, 120, 840, 6135, 375);

    cmdOK = widgets::makePictureButton(this, "cmdOK", widgets::Picture::Ok, QStringLiteral("OK"));
    platform::setTwipsGeometry(*cmdOK, 2640, CmdOkTop, 1095, 615);

    SSComPort = new ComPanel(this, 6255);
    platform::setTwipsGeometry(*SSComPort, 120, PanelTop, 6255, 735);
    Image1 = widgets::makePicture(this, "Image1", widgets::Picture::MakerLogo);
    platform::setTwipsGeometry(*Image1, 120, LogoTop, 6255, 1275);
    Image2 = widgets::makePicture(this, "Image2", widgets::Picture::CustomerLogo);
    platform::setTwipsGeometry(*Image2, 2280, LogoTop, 1620, 1320);

    cbWin = makeList(this, "cbWin", 120);
    cbParam = makeList(this, "cbParam", 480);

    setTabOrder(first, cmdOK);
    // Ties on_cmdOK_clicked to cmdOK through the object name "cmdOK".
    QMetaObject::connectSlotsByName(this);
}

Applications::~Applications() = default;

void Applications::load() {
    widgets::applyLogoRule(*Image1, *Image2);
    // Cleared first, so a load that fails keeps nothing from an earlier customer.
    mv().HeaderCount.clear();
    mv().EntrySections.clear();

    const QString path = platform::programFilePath(QStringLiteral("config.cfg"));
    try {
        RichTextBox1->loadFile(path);
    } catch (const platform::RuntimeError&) {
        // With no entries, chosenOption returns -1 and OK only asks for a model.
        return fileNotFound(path);
    }
    CustomerSection section;
    try {
        section = readCustomerSection(RichTextBox1->text(), mv().CurrentCustomer);
    } catch (const ConfigError& e) {
        // A faulty installation: offer nothing rather than a guess.
        platform::MsgBox(QStringLiteral("File: %1 cannot be used: %2.").arg(path, e.problem()),
                         platform::MsgStyle::Critical, ErrorTitle);
        return;
    }

    mv().HeaderCount = section.headerCount;
    // Sized one past the header count; the entries fill it from index 0.
    mv().EntrySections = QStringList(section.headerCount.toInt() + 1);
    m_entries = section.entries;
    QWidget* previous = Option1.first();
    for (int j = 1; j <= m_entries.size(); ++j) {
        mv().EntrySections[j - 1] = m_entries[j - 1].entrySection;
        QRadioButton* option = addOption(j);
        // Entry 1 returns the first option itself, which is not chained to itself.
        if (option != previous)
            setTabOrder(previous, option);
        previous = option;
    }
    // Closes the tab chain at OK; with no entries this links the first option straight to cmdOK.
    setTabOrder(previous, cmdOK);
}

// Shows the option of device entry j (from 1) and moves what lies below it.
QRadioButton* Applications::addOption(int j) {
    QRadioButton* option = Option1.first();
    if (j > 1) {
        option = new QRadioButton(this);
        option->setObjectName("Option1");
        Option1 << option;
    }
    QString caption = m_entries[j - 1].label;
    // Each & is doubled so the label shows an ampersand rather than marking a mnemonic.
    option->setText(caption.replace(QLatin1Char('&'), QLatin1String("&&")));
    option->show();
    platform::setTwipsGeometry(*option, 360, OptionStep * j, 5000, 255);

    // For j = 3, the shift is 720, the dialog is 4155+680 = 4835 high, and OK moves to 1920.
    const int shift = OptionStep * (j - 1);
    if (j > 1)
        platform::resizeTwips(*this, Width, Height + GrowthPerEntry * (j - 1));
    platform::moveTwips(*cmdOK, 2640, CmdOkTop + shift);
    platform::moveTwips(*SSComPort, 120, PanelTop + shift);
    platform::moveTwips(*Image1, 120, LogoTop + shift);
    platform::moveTwips(*Image2, 2280, LogoTop + shift);
    return option;
}

// Option1 and m_entries share indexes; the result is the 0-based entry, or -1 when none is
// checked.
int Applications::chosenOption() const {
    for (qsizetype k = 0; k < m_entries.size(); ++k)
        if (Option1[k]->isChecked())
            return int(k);
    return -1;
}

void Applications::on_cmdOK_clicked() {
    widgets::guarded([this] {
        const int chosen = chosenOption();
        if (chosen < 0) {
            platform::MsgBox(QStringLiteral("Select a device model"),
                             platform::MsgStyle::Exclamation);
            return;
        }
        // m_running stays true until the lambda ends, making reject ignore the close box; the
        // guard re-enables OK on every exit, exceptions included.
        const QScopedValueRollback<bool> running(m_running, true);
        cmdOK->setEnabled(false);
        const auto enable = qScopeGuard([this] { cmdOK->setEnabled(true); });
        runBackup(chosen);
    });
}

void Applications::runBackup(int chosen) {
    // The device lookup is stored before mv().WindowListFile is read on the next line.
    storeDeviceLookup(lookupDevice(RichTextBox1->text(), m_entries[chosen]));

    const QString path = platform::programFilePath(mv().WindowListFile);
    const QFileInfo listFile(path);
    // A symbolic link counts as present even when its target is gone; reading it then fails as a
    // WindowListError.
    if (!listFile.exists() && !listFile.isSymLink())
        return fileNotFound(path);
    QList<WindowRecord> records;
    try {
        records = readWindowListFile(path);
    } catch (const WindowListError& e) {
        // Read in part, a list would back up less than it names, or write
        // windows nobody listed: nothing is sent.
        return fileNotFound(path, e.cause());
    }
    // Emptied first: a second OK after a port failure must not list every
    // window twice.
    fillLists(records);
    // The limit applies to namedRecordCount, not to every record in the list.
    if (namedRecordCount(records) > ModuleValues::CalibSize) {
        platform::MsgBox(QStringLiteral("File: %1 lists %2 windows to read; at most %3 can be "
                                        "backed up. Nothing was sent to the controller.")
                             .arg(path)
                             .arg(namedRecordCount(records))
                             .arg(ModuleValues::CalibSize),
                         platform::MsgStyle::Critical, ErrorTitle);
        return;
    }

    // An empty list still reads the controller's identification: the
    // operator asked for this controller to be read.
    if (!askBackupCalibration())
        mv().BackupState = backupstate::Declined;
    else if (!backUpCalibration())
        return;

    // The closing steps also run when the backup was declined; a false result takes the
    // connection-failed exit instead of the normal unload.
    if (mv().CurrentCustomer == customers::Kalden) {
        try {
            if (!m_reader.closingSteps())
                return checkConnectionFailed();
        } catch (const platform::RuntimeError& e) {
            return portFailed(e);
        }
    }
    // Reached after a backup or a decline; closes the port and accepts.
    unload();
}

bool Applications::backUpCalibration() {
    try {
        if (!m_reader.connect()) {
            checkConnectionFailed();
            return false;
        }
        // The probe bar is hidden once the connection holds.
        showProbes(false);
        SSComPort->setBoldCaption(QStringLiteral("READING CALIBRATION"));
        ReadCalibration();
        // A reading that stopped has already told the operator, yet this still returns true and
        // the Click goes on.
        if (mv().BackupState == backupstate::Done)
            platform::MsgBox(QStringLiteral("Backup Calibration OK"),
                             platform::MsgStyle::Information);
        // Names are stored even after an incomplete reading.
        storeCalibNames(listedRecords());
        // Closed so that closingSteps can reopen the port at its own speed.
        MSComm1.setPortOpen(false);
        return true;
    } catch (const platform::RuntimeError& e) {
        portFailed(e);
        return false;
    }
}

void Applications::ReadCalibration() {
    m_reader.readCalibration(listedRecords());
}

QList<WindowRecord> Applications::listedRecords() const {
    QList<WindowRecord> records;
    for (int i = 0; i < cbWin->count(); ++i)
        records.append({cbWin->itemText(i), cbParam->itemText(i)});
    return records;
}

void Applications::fillLists(const QList<WindowRecord>& records) {
    cbWin->clear();
    cbParam->clear();
    for (const WindowRecord& r : records) {
        cbWin->addItem(r.win);
        cbParam->addItem(r.param);
    }
}

// Leaves the caption up for the pause, then closes the dialog through accept.
void Applications::checkConnectionFailed() {
    showProbes(false);
    SSComPort->setBoldCaption(QStringLiteral("CHECK CONNECTION"));
    platform::pause(shelllimits::CheckConnectionPauseMs);
    unload();
}

// The dialog stays open, so OK can be pressed again.
void Applications::portFailed(const platform::RuntimeError& error) {
    // Released, so that the next OK can open it again.
    MSComm1.setPortOpen(false);
    showProbes(false);
    // The box keeps its fixed text; what went wrong stands beneath it.
    platform::MsgBox(QStringLiteral("Port COM%1 already open").arg(MSComm1.commPort()),
                     platform::MsgStyle::Critical, QString(), error.message());
}

void Applications::unload() {
    MSComm1.setPortOpen(false);
    accept();
}

void Applications::reject() {
    // The close box and Escape do nothing while m_running is set.
    if (!m_running)
        QDialog::reject();
}

void Applications::showProbes(bool shown) {
    SSComPort->LabelComm->setVisible(shown);
    SSComPort->ProgressBarComm->setVisible(shown);
}

void Applications::setProbeBar(int value, int maximum) {
    SSComPort->ProgressBarComm->setMaximum(maximum);
    SSComPort->ProgressBarComm->setValue(value);
    // Repainted at once, because the count-down runs inside the Click.
    SSComPort->ProgressBarComm->repaint();
}

void Applications::yieldOnce() {
    platform::yieldOnce();
}

} // namespace shell
