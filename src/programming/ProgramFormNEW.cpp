/*
 * Builds and drives the Program Device dialog. It has a CPU column of listing choices, option
 * boxes, result labels and progress, and for a splitter-box model an HV column with an animated
 * drawing. The constructor lays out every widget in twips and creates three timers, and load fills
 * them from stored options and model values. Each option box's click handler checks that a listing
 * was chosen, enables START and stores the tick. Handlers run inside guarded, port use is refused
 * while portBusy holds, and unload is the single way out; it leaves the bootloader before closing.
 */
#include "ProgramFormNEW.h"

#include "Artwork.h"
#include "CaptionLabels.h"
#include "Controls.h"
#include "Dialogs.h"
#include "EscapeKey.h"
#include "Guard.h"
#include "HatchShape.h"
#include "ModuleValues.h"
#include "MonitorDownload.h"
#include "MonitorForm.h"
#include "MonitorPanel.h"
#include "OptionBox.h"
#include "PathCaption.h"
#include "ProgramDisplays.h"
#include "ProgramOptions.h"
#include "RuntimeError.h"
#include "SerialCommPort.h"
#include "Settings.h"
#include "SharedNames.h"
#include "Twips.h"
#include "TypingLimit.h"

#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>

namespace programming {

using widgets::guarded;
using widgets::makeBar;
using widgets::makeButton;
using widgets::makeFrame;
using widgets::makeLabel;
using widgets::makeText;
using widgets::makeTimer;
using widgets::named;
namespace opt = options;

namespace {

// Both columns, or the CPU column only.
constexpr int FullWidth = 12165;
// CpuWidth equals Frame2's left edge, so a window narrowed to it cuts off the whole HV column.
constexpr int CpuWidth = 6180;
constexpr int Height = 8280;

// The displays' timer intervals.
constexpr std::chrono::milliseconds CpuBlinkMs{500};
// Four animation ticks per second, so the eleven-step cycle takes 2750 ms.
constexpr std::chrono::milliseconds AnimationMs{250};
constexpr std::chrono::milliseconds HvBlinkMs{500};

const QString WarningTitle = QStringLiteral("Warning");
// The caption Operation and OperationHV show before any run sets them.
const QString DesignOperation = QStringLiteral("Operation:...");

// Filters use description|pattern pairs and go to openFileName in that form.
const QString ParameterFilter = QStringLiteral("Parameter Listing [*.txt]|*.txt");
const QString ProgramFilter =
    QStringLiteral("Program Listing [*.s19]|*.s19|Program Listing DSP [*.s]|*.s");
const QString ProgramHvFilter = QStringLiteral("Program Listing [*.s19]|*.s19");

// A result label: "Esito" until its step runs, hidden until then.
QLabel* makeResult(QWidget* parent, const QString& name, const QString& step) {
    // The accessible text is built from the step, for example "FLASH Erase result".
    QLabel* label = widgets::makeCaption(parent, name, displays::NotRun, step + " result");
    label->setFrameStyle(QFrame::Box | QFrame::Plain);
    label->setAlignment(Qt::AlignCenter);
    // A label paints its palette's Window colour only when it fills its background, which the
    // result colours need.
    label->setAutoFillBackground(true);
    label->hide();
    return label;
}

// A listing display: text for the operator, set by its file button.
QLineEdit* makeDisplay(QWidget* parent, const QString& name, const QString& accessible) {
    QLineEdit* text = makeText(parent, name, accessible);
    // Read-only, so only a file button's choice changes the text that chooseListing and the click
    // handlers read back.
    text->setReadOnly(true);
    return text;
}

OptionBox* makeOption(QWidget* parent, const QString& name, const QString& caption,
                      const QString& accessible) {
    return named(new OptionBox(caption, parent), name, accessible);
}

// A blinking status text, hidden until the run shows it.
QLineEdit* makeStatus(QWidget* parent, const QString& name, const QString& accessible) {
    QLineEdit* text = makeDisplay(parent, name, accessible);
    text->setText(displays::ApplicationRunning);
    text->setAlignment(Qt::AlignCenter);
    text->hide();
    return text;
}

// Sets both Base and Window, so the colour shows whether the widget paints as an edit field or as
// a plain window.
void setLook(QWidget& widget, const displays::BlinkLook& look) {
    QFont f = widget.font();
    f.setBold(look.bold);
    widget.setFont(f);
    QPalette p = widget.palette();
    p.setColor(QPalette::Base, look.back);
    p.setColor(QPalette::Window, look.back);
    widget.setPalette(p);
}

void blink(QWidget& text, const QColor& onColour) {
    // The current bold state picks the next look, so ticks alternate: bold on the colour, then
    // plain on white, then bold again.
    setLook(text, displays::blinkTick(text.font().bold(), onColour));
}

} // namespace

ProgramFormNEW::ProgramFormNEW(QWidget* parent)
    : QDialog(parent) {
    setObjectName("ProgramFormNEW");
    setWindowTitle(QStringLiteral("Program Device"));
    setAccessibleName(windowTitle());
    // The window opens at full width; load narrows it for models without the HV column.
    platform::resizeTwips(*this, FullWidth, Height);
    // No Cancel key: EXIT and the close box are the ways out.
    platform::ignoreEscape(*this);

    buildCpuColumn();
    buildHvColumn();
    // attach takes the bars and caption labels made by the two build calls, so it must follow
    // them.
    m_cpuBar.attach(*PBarOperation, *Operation);
    m_hvBar.attach(*PBarOperationHV, *OperationHV);

    // FileParCtrl1 supplies a face widget that is reparented onto this dialog and placed like the
    // other controls.
    QWidget* face = FileParCtrl1.face();
    face->setParent(this);
    named(face, "FileParCtrl1", QStringLiteral("Parameter file control"));
    platform::setTwipsGeometry(*face, 4860, 6300, 1080, 360);

    Image1 = widgets::makePicture(this, "Image1", widgets::Picture::MakerLogo);
    platform::setTwipsGeometry(*Image1, 120, 6840, 5940, 1275);
    Image2 = widgets::makePicture(this, "Image2", widgets::Picture::CustomerLogo);
    platform::setTwipsGeometry(*Image2, 2280, 6840, 1620, 1320);

    // The intervals come from the constants above. HvColumn starts and stops Timer2 and Timer3
    // during the HV phase.
    Timer1 = makeTimer(this, "Timer1", CpuBlinkMs);
    Timer2 = makeTimer(this, "Timer2", AnimationMs);
    Timer3 = makeTimer(this, "Timer3", HvBlinkMs);

    // VE takes digits only, however text comes in.
    platform::limitToDigits(*VEText);
    // Hooks each on_<objectName>_<signal> slot by name. Every widget and timer above must carry
    // the exact name its slot uses before this call, or that handler never runs.
    QMetaObject::connectSlotsByName(this);
}

ProgramFormNEW::~ProgramFormNEW() = default;

void ProgramFormNEW::buildCpuColumn() {
    QGroupBox* port = makeFrame(this, "SSFrame3", QStringLiteral("Port"));
    // Positions are in twips relative to the parent: left, top, width, height.
    platform::setTwipsGeometry(*port, 120, 60, 5940, 735);
    ComPort = widgets::makePanel(port, "ComPort", QStringLiteral("Port"));
    platform::setTwipsGeometry(*ComPort, 120, 270, 5700, 375);

    QGroupBox* program = makeFrame(this, "SSFrame1", QStringLiteral("Program File"));
    platform::setTwipsGeometry(*program, 120, 900, 5940, 1215);
    ProgTxt = makeDisplay(program, "ProgTxt", QStringLiteral("Program Listing"));
    platform::setTwipsGeometry(*ProgTxt, 120, 285, 4560, 345);
    CmdProgFile = makeButton(program, "CmdProgFile", QStringLiteral("Select"),
                             QStringLiteral("Select Program Listing"));
    platform::setTwipsGeometry(*CmdProgFile, 4800, 255, 1020, 405);
    CheckFlash = makeOption(program, "CheckFlash", QStringLiteral("FLASH Erase / Program"),
                            QStringLiteral("FLASH Erase and Program"));
    platform::setTwipsGeometry(*CheckFlash, 120, 750, 3360, 300);
    EsitoFlashErase = makeResult(program, "EsitoFlashErase", QStringLiteral("FLASH Erase"));
    platform::setTwipsGeometry(*EsitoFlashErase, 3600, 750, 1050, 285);
    EsitoFlashProgram = makeResult(program, "EsitoFlashProgram", QStringLiteral("FLASH Program"));
    platform::setTwipsGeometry(*EsitoFlashProgram, 4770, 750, 1050, 285);

    SSFrame2 = makeFrame(this, "SSFrame2", QStringLiteral("Parameters File"));
    platform::setTwipsGeometry(*SSFrame2, 120, 2220, 5940, 2535);
    ParTxt = makeDisplay(SSFrame2, "ParTxt", QStringLiteral("Parameter Listing"));
    platform::setTwipsGeometry(*ParTxt, 120, 285, 4560, 345);
    CmdParFile = makeButton(SSFrame2, "CmdParFile", QStringLiteral("Select"),
                            QStringLiteral("Select Parameter Listing"));
    platform::setTwipsGeometry(*CmdParFile, 4800, 255, 1020, 405);
    // The box has no caption of its own. EELabel and EPLabel beside it, or EPMMLabel in their
    // place, give its text.
    CheckEeprom = makeOption(SSFrame2, "CheckEeprom", QString(), QStringLiteral("EEPROM"));
    platform::setTwipsGeometry(*CheckEeprom, 120, 750, 345, 300);
    EELabel = makeLabel(SSFrame2, "EELabel", QStringLiteral("EEPROM Erase"));
    platform::setTwipsGeometry(*EELabel, 480, 750, 3000, 285);
    EPLabel = makeLabel(SSFrame2, "EPLabel", QStringLiteral("EEPROM Program"));
    platform::setTwipsGeometry(*EPLabel, 480, 1080, 3000, 285);
    EPMMLabel = makeLabel(SSFrame2, "EPMMLabel",
                          QStringLiteral("EEPROM Program through MONITOR MODE"));
    // Placed exactly where EELabel is. load shows EPMMLabel and hides EELabel and EPLabel when
    // EEPROM goes through monitor mode.
    platform::setTwipsGeometry(*EPMMLabel, 480, 750, 4170, 285);
    EPMMLabel->hide();
    EsitoEEpromErase = makeResult(SSFrame2, "EsitoEEpromErase", QStringLiteral("EEPROM Erase"));
    platform::setTwipsGeometry(*EsitoEEpromErase, 3600, 750, 1050, 285);
    EsitoEEpromProgram =
        makeResult(SSFrame2, "EsitoEEpromProgram", QStringLiteral("EEPROM Program"));
    platform::setTwipsGeometry(*EsitoEEpromProgram, 3600, 1080, 1050, 285);
    EsitoEEpromProgramMonitor = makeResult(SSFrame2, "EsitoEEpromProgramMonitor",
                                           QStringLiteral("EEPROM Program through MONITOR MODE"));
    // Lies to the right of the wide monitor-mode caption, which ends at 4650 twips.
    platform::setTwipsGeometry(*EsitoEEpromProgramMonitor, 4770, 750, 1050, 285);

    VREF = makeLabel(SSFrame2, "VREF", QStringLiteral("VREF"));
    platform::setTwipsGeometry(*VREF, 120, 1500, 600, 285);
    VREFText = makeText(SSFrame2, "VREFText", QStringLiteral("VREF Value"));
    VREFText->setToolTip(QStringLiteral("VREF Value"));
    platform::setTwipsGeometry(*VREFText, 720, 1455, 1500, 345);
    VE = makeLabel(SSFrame2, "VE", QStringLiteral("VE"));
    platform::setTwipsGeometry(*VE, 2520, 1500, 450, 285);
    VEText = makeText(SSFrame2, "VEText", QStringLiteral("VE Value"));
    VEText->setToolTip(QStringLiteral("VE Value"));
    platform::setTwipsGeometry(*VEText, 3000, 1455, 1500, 345);

    CRCParLabel = makeLabel(SSFrame2, "CRCParLabel", QStringLiteral("CRC PARAMETER "));
    platform::setTwipsGeometry(*CRCParLabel, 120, 1980, 1800, 285);
    CRCParText = makeText(SSFrame2, "CRCParText", QStringLiteral("CRC PARAMETER"));
    platform::setTwipsGeometry(*CRCParText, 2040, 1935, 1500, 345);
    CRCCommand = makeButton(SSFrame2, "CRCCommand", QStringLiteral("OK"),
                            QStringLiteral("Send the parameters"));
    platform::setTwipsGeometry(*CRCCommand, 3660, 1905, 900, 405);
    // The CRC row starts hidden, and on_CheckEeprom_clicked hides it again on each click.
    for (QWidget* w : std::initializer_list<QWidget*>{CRCParLabel, CRCParText, CRCCommand})
        w->hide();

    CheckRunAppl = makeOption(this, "CheckRunAppl", QStringLiteral("RUN Application after program"),
                              QStringLiteral("RUN Application after program"));
    CheckRunAppl->setToolTip(QStringLiteral("Check to run the Application"));
    platform::setTwipsGeometry(*CheckRunAppl, 240, 4860, 5700, 300);

    Operation =
        widgets::makeCaption(this, "Operation", DesignOperation, QStringLiteral("Operation"));
    platform::setTwipsGeometry(*Operation, 120, 5250, 5940, 285);
    PBarOperation = makeBar(this, "PBarOperation", QStringLiteral("Operation progress"));
    platform::setTwipsGeometry(*PBarOperation, 120, 5580, 5940, 300);
    TextOperation = makeStatus(this, "TextOperation", QStringLiteral("CPU status"));
    // Drawn over almost the same area as PBarOperation.
    platform::setTwipsGeometry(*TextOperation, 120, 5560, 5940, 345);

    StartCommand = makeButton(this, "StartCommand", QStringLiteral("START"), QStringLiteral("START"));
    platform::setTwipsGeometry(*StartCommand, 120, 6120, 2160, 615);
    ExitCommand = makeButton(this, "ExitCommand", QStringLiteral("EXIT"), QStringLiteral("EXIT"));
    platform::setTwipsGeometry(*ExitCommand, 2460, 6120, 2160, 615);
    for (QPushButton* b : {StartCommand, ExitCommand}) {
        QFont f = b->font();
        f.setBold(true);
        b->setFont(f);
        // Without auto-default, Enter in a text box does not press START or EXIT.
        b->setAutoDefault(false);
    }
    for (QLabel* l : {EELabel, EPLabel, EPMMLabel, CRCParLabel, Operation})
        platform::fitCaption(*l);
}

void ProgramFormNEW::buildHvColumn() {
    Frame2 = makeFrame(this, "Frame2", QStringLiteral("Splitter Box - HV Module"));
    // Sized to run past CpuWidth, so the narrowed window hides it and its drawing completely.
    platform::setTwipsGeometry(*Frame2, 6180, 60, 5865, 8100);

    QGroupBox* port = makeFrame(Frame2, "SSFrame4", QStringLiteral("Port"));
    platform::setTwipsGeometry(*port, 120, 240, 5625, 735);
    ComPortHV = widgets::makePanel(port, "ComPortHV", QStringLiteral("HV Port"));
    platform::setTwipsGeometry(*ComPortHV, 120, 270, 5385, 375);

    QGroupBox* program = makeFrame(Frame2, "SSFrame5", QStringLiteral("HV Program File"));
    platform::setTwipsGeometry(*program, 120, 1080, 5625, 1215);
    ProgTxtHV = makeDisplay(program, "ProgTxtHV", QStringLiteral("HV Program Listing"));
    platform::setTwipsGeometry(*ProgTxtHV, 120, 285, 4245, 345);
    CmdProgHV = makeButton(program, "CmdProgHV", QStringLiteral("Select"),
                           QStringLiteral("Select HV Program Listing"));
    platform::setTwipsGeometry(*CmdProgHV, 4485, 255, 1020, 405);
    CheckFlashHV = makeOption(program, "CheckFlashHV", QStringLiteral("FLASH Erase / Program"),
                              QStringLiteral("HV FLASH Erase and Program"));
    platform::setTwipsGeometry(*CheckFlashHV, 120, 750, 3045, 300);
    EsitoFlashEraseHV =
        makeResult(program, "EsitoFlashEraseHV", QStringLiteral("HV FLASH Erase"));
    platform::setTwipsGeometry(*EsitoFlashEraseHV, 3285, 750, 1050, 285);
    EsitoFlashProgramHV =
        makeResult(program, "EsitoFlashProgramHV", QStringLiteral("HV FLASH Program"));
    platform::setTwipsGeometry(*EsitoFlashProgramHV, 4455, 750, 1050, 285);

    CheckRunHV = makeOption(Frame2, "CheckRunHV", QStringLiteral("RUN Application after program"),
                            QStringLiteral("RUN HV Application after program"));
    platform::setTwipsGeometry(*CheckRunHV, 240, 2460, 5385, 300);

    OperationHV = widgets::makeCaption(Frame2, "OperationHV", DesignOperation,
                                       QStringLiteral("HV operation"));
    platform::setTwipsGeometry(*OperationHV, 120, 2850, 5625, 285);
    PBarOperationHV = makeBar(Frame2, "PBarOperationHV", QStringLiteral("HV operation progress"));
    platform::setTwipsGeometry(*PBarOperationHV, 120, 3180, 5625, 300);
    TextOperationHV = makeStatus(Frame2, "TextOperationHV", QStringLiteral("HV status"));
    // Overlaps PBarOperationHV in the same way the CPU status text overlaps its bar.
    platform::setTwipsGeometry(*TextOperationHV, 120, 3160, 5625, 345);
    platform::fitCaption(*OperationHV);

    buildDrawing();
}

// The splitter box: the CPU and the HV module, and the path between them
// that lights up stage by stage while the HV module is reached.
void ProgramFormNEW::buildDrawing() {
    Frame3 = makeFrame(Frame2, "Frame3", QStringLiteral("Splitter Box"));
    platform::setTwipsGeometry(*Frame3, 120, 3660, 5625, 4320);

    // Each caption is 1800 twips wide, the same as the shape under it, so the text centres above
    // or below its module.
    const auto caption = [this](const QString& name, const QString& text, int left, int top) {
        QLabel* label = makeLabel(Frame3, name, text);
        label->setAlignment(Qt::AlignCenter);
        platform::setTwipsGeometry(*label, left, top, 1800, 285);
    };
    caption("Label6", QStringLiteral("CPU"), 480, 720);
    caption("Label7", QStringLiteral("HV"), 3345, 720);
    caption("Label3", QStringLiteral("Module"), 480, 2820);
    caption("Label4", QStringLiteral("Module"), 3345, 2820);

    // The two shapes start with opposite hatch directions, and on_Timer2_timeout's swap keeps them
    // opposite.
    Shape1 = named(new HatchShape(Frame3, displays::UpDiagonal), "Shape1",
                   QStringLiteral("CPU module"));
    platform::setTwipsGeometry(*Shape1, 480, 1080, 1800, 1620);
    Shape2 = named(new HatchShape(Frame3, displays::DownDiagonal), "Shape2",
                   QStringLiteral("HV module"));
    platform::setTwipsGeometry(*Shape2, 3345, 1080, 1800, 1620);

    // From the CPU module's side down, across and up into the HV module's.
    constexpr int Thick = 45;
    constexpr int Mid = 1890;
    constexpr int Low = 3600;
    // Each rect is x, y, width, height in Frame3 twips. Line0 leaves the CPU shape's right edge
    // (480 + 1800 = 2280) at Mid, and Line1 drops to Low. Line2 to Line4 run right, Line5 climbs
    // back at 3105, and Line6 and Line7 end at the HV shape's left edge (3225 + 120 = 3345).
    const std::array<QRect, displays::PathLines> path{{
        {2280, Mid, 240, Thick},          // Line0
        {2475, Mid, Thick, Low - Mid},    // Line1
        {2475, Low, 240, Thick},          // Line2
        {2715, Low, 195, Thick},          // Line3
        {2910, Low, 195, Thick},          // Line4
        {3105, Mid, Thick, Low - Mid},    // Line5
        {3105, Mid, 120, Thick},          // Line6
        {3225, Mid, 120, Thick},          // Line7
    }};
    for (int k = 0; k < displays::PathLines; ++k) {
        auto* line = named(new QWidget(Frame3), QStringLiteral("Line%1").arg(k),
                           QStringLiteral("Connection stage %1").arg(k));
        line->setAutoFillBackground(true);
        QPalette p = line->palette();
        p.setColor(QPalette::Window, Qt::darkBlue);
        line->setPalette(p);
        platform::setTwipsGeometry(*line, path[k].x(), path[k].y(), path[k].width(),
                                   path[k].height());
        // Hidden until the animation lights it. Line keeps the eight widgets for hidePath and the
        // timer.
        line->hide();
        Line[k] = line;
    }
}

// Prepares a run before the window shows. It clears the sent-line count and the controller flag
// and disables START until a click or a file choice enables it.
void ProgramFormNEW::load() {
    widgets::applyLogoRule(*Image1, *Image2);
    mv().SentLines = 0;
    ControllerTouched = false;
    StartCommand->setEnabled(false);

    const bool splitter = mv().DeviceModel == models::SplitterBox;
    platform::resizeTwips(*this, splitter ? FullWidth : CpuWidth, Height);
    // The HV path is read only for a splitter box; otherwise ProgramHVFile keeps whatever value it
    // had.
    if (splitter)
        mv().ProgramHVFile = opt::storedPath(opt::ProgramHvKey);
    // Frame2 is disabled as well as cut off when the model has no HV module.
    Frame2->setEnabled(splitter);

    if (!mv().EepromByBoot) {
        // No EEPROM commands in the bootloader: the EEPROM goes through the
        // application's monitor mode.
        SSFrame2->setEnabled(true);
        CheckEeprom->setEnabled(true);
        EELabel->hide();
        EPLabel->hide();
        EPMMLabel->show();
        setVrefVeVisible(false);
    }

    // Fills the model values before the captions that read them.
    mv().PortNumber = portNumberText();
    mv().ProgramFile = opt::storedPath(opt::ProgramKey);
    mv().ParameterFile = opt::storedPath(opt::ParameterKey);
    ComPort->setText(displays::portCaption(mv().PortNumber, mv().BootSettings, mv().DeviceAddress));
    // Paths longer than PathShown are shown shortened, while mv() keeps the full path for the run.
    ProgTxt->setText(widgets::shortenedPath(mv().ProgramFile, displays::PathShown));
    ParTxt->setText(widgets::shortenedPath(mv().ParameterFile, displays::PathShown));
    if (splitter)
        ProgTxtHV->setText(widgets::shortenedPath(mv().ProgramHVFile, displays::PathShown));

    // A stored tick runs the box's Click, with its warnings and dialogs,
    // before the window shows.
    CheckEeprom->setValue(opt::storedTick(opt::EepromKey));
    CheckFlash->setValue(opt::storedTick(opt::FlashKey));
    CheckRunAppl->setValue(opt::storedTick(opt::RunApplKey));
    if (splitter) {
        CheckFlashHV->setValue(opt::storedTick(opt::FlashHvKey));
        CheckRunHV->setValue(opt::storedTick(opt::RunHvKey));
    }
}

// Refuses while the port is in use and leaves the window open. Otherwise it leaves the bootloader,
// marks the window unloaded and closes.
void ProgramFormNEW::unload() {
    // The one way out of the window: EXIT and the close box both end here.
    if (portBusy())
        return;
    leaveBootloader();
    m_unloaded = true;
    // Calls QDialog::reject directly, because this class's reject override would call unload
    // again.
    QDialog::reject();
}

void ProgramFormNEW::reject() {
    // The close box; a refused close leaves the window shown.
    if (!portBusy())
        unload();
}

void ProgramFormNEW::setVrefVeVisible(bool visible) {
    for (QWidget* w : std::initializer_list<QWidget*>{VREF, VREFText, VE, VEText})
        w->setVisible(visible);
}

void ProgramFormNEW::warnSelect(const QString& what) {
    platform::MsgBox(what, platform::MsgStyle::Exclamation, WarningTitle);
}

// Reads the listing through FileParCtrl1 and copies its VREF and VE values into the boxes. A
// positive result from loadListing names the line where reading stopped, and that line is thrown
// as refusedLine's error.
void ProgramFormNEW::loadParameterListing() {
    try {
        // A listing read in part offers no values: the run refuses it.
        if (const int result = FileParCtrl1.loadListing(mv().ParameterFile); result > 0)
            throw refusedLine(mv().ParameterFile, result);
        VREFText->setText(FileParCtrl1.ParameterText(QStringLiteral("VREF")));
        // VE goes through setProgramText, while VREF is set directly. The constructor limits
        // VEText to digits.
        platform::setProgramText(*VEText, FileParCtrl1.ParameterText(QStringLiteral("VE")));
    } catch (const platform::RuntimeError& e) {
        // A listing the control cannot read: told once, and no values are
        // offered from it.
        VREFText->clear();
        VEText->clear();
        platform::MsgBox(
            QStringLiteral("Parameter Listing: %1 cannot be read.").arg(mv().ParameterFile),
            platform::MsgStyle::Critical, WarningTitle, e.message());
    }
}

// EEPROM click. Without a parameter listing it warns and opens the chooser, storing nothing. With
// bootloader EEPROM commands and a tick, it enables START, shows VREF and VE and loads the
// listing. Otherwise it hides VREF, VE and the CRC row, and a monitor-mode tick hides RUN and
// forces it on.
void ProgramFormNEW::on_CheckEeprom_clicked() {
    guarded([this] {
        const bool ticked = CheckEeprom->isChecked();
        if (ParTxt->text().isEmpty()) {
            warnSelect(QStringLiteral("Select Parameter Listing"));
            // The chooser's handler runs this click again when the box is ticked and a file is
            // chosen.
            on_CmdParFile_clicked();
            return;
        }
        // A cleared box with EepromByBoot set also takes the else branch: VREF and VE hide, and
        // the not-ticked branch shows RUN again.
        if (mv().EepromByBoot && ticked) {
            StartCommand->setEnabled(true);
            CRCParLabel->hide();
            CRCParText->hide();
            setVrefVeVisible(true);
            loadParameterListing();
        } else {
            setVrefVeVisible(false);
            for (QWidget* w : std::initializer_list<QWidget*>{CRCParLabel, CRCParText, CRCCommand})
                w->hide();
            // Through the monitor mode the application must run afterwards.
            if (ticked) {
                CheckRunAppl->hide();
                CheckRunAppl->setValue(true);
            } else {
                // Clearing the EEPROM box shows RUN again but leaves it ticked.
                CheckRunAppl->show();
            }
        }
        // The tick is stored on every path that gets past the listing check, ticked or cleared.
        opt::storeTick(opt::EepromKey, ticked, CheckEeprom->accessibleName());
    });
}

void ProgramFormNEW::on_CheckFlash_clicked() {
    guarded([this] {
        // With no program listing the click only warns and opens the chooser; START and the stored
        // tick stay as they were.
        if (ProgTxt->text().isEmpty()) {
            warnSelect(QStringLiteral("Select Program Listing"));
            on_CmdProgFile_clicked();
            return;
        }
        // START is enabled on either a tick or a clear.
        StartCommand->setEnabled(true);
        opt::storeTick(opt::FlashKey, CheckFlash->isChecked(), CheckFlash->accessibleName());
    });
}

void ProgramFormNEW::on_CheckFlashHV_clicked() {
    guarded([this] {
        const bool ticked = CheckFlashHV->isChecked();
        if (ProgTxtHV->text().isEmpty()) {
            warnSelect(QStringLiteral("Select Program Listing"));
            on_CmdProgHV_clicked();
            return;
        }
        StartCommand->setEnabled(true);
        // An HV tick forces RUN on and locks it. Clearing the box keeps RUN ticked but may free it
        // again.
        forceRunAppl(ticked);
        opt::storeTick(opt::FlashHvKey, ticked, CheckFlashHV->accessibleName());
    });
}

void ProgramFormNEW::forceRunAppl(bool hvTicked) {
    // RUN is ticked in both cases; only its enabled state depends on the HV tick and the hold.
    CheckRunAppl->setValue(true);
    // Clearing an HV box never gives back a box that a run holds.
    CheckRunAppl->setEnabled(!hvTicked && !m_runApplHeld);
}

void ProgramFormNEW::on_CheckRunAppl_clicked() {
    guarded([this] {
        // Any RUN click enables START, including a clear.
        StartCommand->setEnabled(true);
        opt::storeTick(opt::RunApplKey, CheckRunAppl->isChecked(),
                       CheckRunAppl->accessibleName());
    });
}

void ProgramFormNEW::on_CheckRunHV_clicked() {
    guarded([this] {
        const bool ticked = CheckRunHV->isChecked();
        forceRunAppl(ticked);
        StartCommand->setEnabled(true);
        opt::storeTick(opt::RunHvKey, ticked, CheckRunHV->accessibleName());
    });
}

// Opens the file dialog at the current full path. A cancelled dialog (empty choice) keeps the old
// path: with fullPath "C:/a.s19", the display gets "C:/a.s19" again. keepPath stores the shown
// text under key and gives the path fullPath keeps, and the display then shows it shortened.
// Returns whether the display ends non-empty.
bool ProgramFormNEW::chooseListing(QLineEdit& display, QString& fullPath, const QString& key,
                                   const QString& filter) {
    const QString chosen =
        platform::dialogs().openFileName(this, QStringLiteral("Open"), fullPath, filter);
    display.setText(chosen.isEmpty() ? fullPath : chosen);
    fullPath = opt::keepPath(key, display.text());
    display.setText(widgets::shortenedPath(fullPath, displays::PathShown));
    return !display.text().isEmpty();
}

void ProgramFormNEW::on_CmdParFile_clicked() {
    guarded([this] {
        const bool chosen =
            chooseListing(*ParTxt, mv().ParameterFile, opt::ParameterKey, ParameterFilter);
        // The listing is reloaded only when EEPROM is already ticked and the display holds a path.
        if (CheckEeprom->isChecked() && chosen) {
            StartCommand->setEnabled(true);
            // Its Click twice: hide the old values, then load the new listing.
            opt::passingStates([this] { CheckEeprom->setValue(false); });
            CheckEeprom->setValue(true);
        }
    });
}

void ProgramFormNEW::on_CmdProgFile_clicked() {
    guarded([this] {
        const bool chosen =
            chooseListing(*ProgTxt, mv().ProgramFile, opt::ProgramKey, ProgramFilter);
        if (CheckFlash->isChecked() && chosen)
            StartCommand->setEnabled(true);
    });
}

void ProgramFormNEW::on_CmdProgHV_clicked() {
    guarded([this] {
        const bool chosen =
            chooseListing(*ProgTxtHV, mv().ProgramHVFile, opt::ProgramHvKey, ProgramHvFilter);
        // A chosen HV listing with HV FLASH ticked locks RUN on, as forceRunAppl(true) would.
        if (CheckFlashHV->isChecked() && chosen) {
            StartCommand->setEnabled(true);
            CheckRunAppl->setValue(true);
            CheckRunAppl->setEnabled(false);
        }
    });
}

// Runs inside withPort. When CRCCommand's caption is not the OK caption, the click opens the
// monitor form instead. Otherwise the CRC text is locked, and MonitorDownload sends the parameters
// over MSComm1 with that text, reporting on the panel's widgets and START and the CPU blink timer.
void ProgramFormNEW::on_CRCCommand_clicked() {
    guarded([this] {
        withPort([this] {
            if (CRCCommand->text() != monitortexts::OkCaption) {
                showMonitorForm(this);
                return;
            }
            CRCParText->setEnabled(false);
            MonitorPanel panel({Operation, PBarOperation, EsitoEEpromProgramMonitor, TextOperation,
                                CRCCommand, StartCommand, Timer1});
            MonitorDownload(MSComm1, panel, programCommandLine()).run(CRCParText->text());
        });
    });
}

void ProgramFormNEW::on_ExitCommand_clicked() {
    guarded([this] {
        // Same check as unload, so a busy port also skips reading the customer setting.
        if (portBusy())
            return;
        // The stored customer is copied into the model values before the window goes.
        mv().CurrentCustomer = platform::getSetting(QStringLiteral("Settings"),
                                                    QStringLiteral("Customer"));
        unload();
    });
}

void ProgramFormNEW::on_Timer1_timeout() {
    // OperationError 0 blinks green and any other value blinks red.
    blink(*TextOperation, displays::cpuBlinkColour(mv().OperationError));
}

void ProgramFormNEW::on_Timer3_timeout() {
    // HvFault is -1 or 0 as HvColumn sets it, so any non-zero value counts as a fault.
    blink(*TextOperationHV, displays::hvBlinkColour(HvFault != 0, TextOperationHV->text()));
}

void ProgramFormNEW::on_Timer2_timeout() {
    // The tick starts from the stored AnimStep and gives the lines to show, the next step, and
    // whether to swap hatches.
    const displays::AnimTick tick = displays::animTick(AnimStep);
    for (int k = 0; k < displays::PathLines; ++k)
        Line[k]->setVisible(tick.shown[k]);
    // nextStep is at most 10, so it fits the 16-bit AnimStep.
    AnimStep = static_cast<std::int16_t>(tick.nextStep);
    if (tick.swapHatch) {
        // Shape2 takes Shape1's old style before Shape1 flips, so the two stay opposite: up/down
        // becomes down/up.
        Shape2->setFillStyle(Shape1->fillStyle());
        Shape1->setFillStyle(displays::otherHatch(Shape1->fillStyle()));
    }
}

} // namespace programming
