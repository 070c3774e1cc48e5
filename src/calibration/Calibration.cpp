/*
 * Loads the parameter listing into two boxes, applies the calibration import to the left one and
 * keeps the right one as loaded, with revision panels showing the identification fields of both.
 * load() must run before the window shows: it imports, fills the panels and names the files, locks
 * every control but Close when a calibration name is missing, or rejects the window when a
 * conversion throws. The first show scrolls both listings to the first replaced record, and held
 * scroll buttons move both through one timer. OK asks for the revision, writes the identification
 * fields into the left listing and saves it; a failed write or save sets CalibAborted and rejects.
 */
#include "Calibration.h"

#include "Artwork.h"
#include "CalibrationLimits.h"
#include "CaptionLabels.h"
#include "Controls.h"
#include "Dialogs.h"
#include "EscapeKey.h"
#include "Guard.h"
#include "IdentificationWriter.h"
#include "ListingBox.h"
#include "ModuleValues.h"
#include "ParameterPathBox.h"
#include "PathCaption.h"
#include "ProgramFolder.h"
#include "Revision.h"
#include "RevisionPanel.h"
#include "RevisionPanelReading.h"
#include "RuntimeError.h"
#include "SavedListing.h"
#include "Twips.h"

#include <QFileInfo>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QTextEdit>
#include <QTimer>
#include <QToolButton>

namespace calibration {

namespace {

// Window size in twips, as resizeTwips takes it; makeLogo centres each logo on Width.
constexpr int Width = 10845;
constexpr int Height = 10860;

// Both frames share top and size and differ only in their left edge, which the constructor passes
// (120 and 5880).
constexpr int FrameTop = 120;
constexpr int FrameWidth = 4815;
constexpr int FrameHeight = 9135;
// Listings and revision panels share this left edge and width inside their frame; placePanels
// reuses them for both panels.
constexpr int ListingLeft = 240;
constexpr int ListingTop = 720;
constexpr int ListingWidth = 4335;

// The panels and listings as designed, and for the MERIDALLO edition's three
// rows: the panels keep their bottom edge, the listings grow down to them.
struct PanelGeometry {
    int panelTop;
    int panelHeight;
    int listingHeight;
};
// Both sets keep the panel bottom at 9015 (4320 + 4695 and 7440 + 1575); the short set lengthens
// the listings from 3615 to 6615.
constexpr PanelGeometry DesignPanels{4320, 4695, 3615};
constexpr PanelGeometry ShortPanels{7440, 1575, 6615};

// All four buttons share this column; only their tops differ, passed in by the constructor.
constexpr int ButtonLeft = 5040;
constexpr int ButtonWidth = 735;
constexpr int ButtonHeight = 615;

// Below the frames, whose bottom is 120 + 9135 = 9255.
constexpr int LogoTop = 9420;

// Title of the message load() shows when the import throws; the error's own message goes with it.
const QString ImportFailed = QStringLiteral("Impossible to complete the calibration import");
// The file the changed listing is kept in when the operator chooses no other.
const QString UpdateFile = QStringLiteral("update.txt");
const QString SaveFilter = QStringLiteral("Parameters File (*.txt) | *.txt");

QGroupBox* makeFrame(QWidget* parent, const char* name, const QString& title, int left) {
    QGroupBox* frame = widgets::makeFrame(parent, name, title);
    platform::setTwipsGeometry(*frame, left, FrameTop, FrameWidth, FrameHeight);
    return frame;
}

// Screen readers read the file name shown as the label's name, and what it
// is as its description.
QLabel* makeNameLabel(QWidget* parent, const char* name, const QString& purpose) {
    // Starts empty; showNames fills it after a complete import and lockAfterMissingName clears it.
    QLabel* label = widgets::makeCaption(parent, name, QString(), purpose);
    platform::setTwipsGeometry(*label, 240, 360, 3735, 255);
    return label;
}

platform::ListingBox* makeListing(QWidget* parent, const char* name,
                                  const QString& accessibleName) {
    auto* box = widgets::named(new platform::ListingBox(parent), name, accessibleName);
    // Screen readers reach the box's view, the widget that takes the focus.
    box->findChild<QTextEdit*>()->setAccessibleName(accessibleName);
    // Every listing starts at the design height; placePanels lengthens it when the short panels
    // are read.
    platform::setTwipsGeometry(*box, ListingLeft, ListingTop, ListingWidth,
                               DesignPanels.listingHeight);
    return box;
}

QToolButton* makeButton(QWidget* parent, const char* name, const QString& picture,
                        const QString& tooltip, int top) {
    QToolButton* button = widgets::makePictureButton(parent, name, picture, tooltip);
    platform::setTwipsGeometry(*button, ButtonLeft, top, ButtonWidth, ButtonHeight);
    return button;
}

// A logo centred across the window under the two columns.
QLabel* makeLogo(QWidget* parent, const char* name, const QString& picture) {
    QLabel* logo = widgets::makePicture(parent, name, picture);
    // The picture's pixel size converted to twips so the centring works in Width's units: a logo
    // 3000 twips wide gets left (10845 - 3000) / 2 = 3922.
    const QSize size = logo->pixmap().deviceIndependentSize().toSize() * platform::TwipsPerPixel;
    platform::setTwipsGeometry(*logo, (Width - size.width()) / 2, LogoTop, size.width(),
                               size.height());
    return logo;
}

} // namespace

// The scroll timer is built in the initializer so it exists before the connects below; it fires
// every ScrollInterval.
Calibration::Calibration(ParameterPathBox& parTxt, QWidget* parent)
    : QDialog(parent), m_parTxt(parTxt),
      m_scrollTimer(widgets::makeTimer(this, "ScrollTimer", ScrollInterval)) {
    setObjectName("Calibration");
    setWindowTitle(QStringLiteral("Calibration Update"));
    setAccessibleName(windowTitle());
    platform::resizeTwips(*this, Width, Height);
    // No Cancel key: Close, OK and the close box are the ways out.
    platform::ignoreEscape(*this);

    Frame1 =
        makeFrame(this, "Frame1", QStringLiteral("Parameters file + Configuration updating"), 120);
    Frame2 = makeFrame(this, "Frame2", QStringLiteral("Parameters file"), 5880);
    Label1 = makeNameLabel(Frame1, "Label1", QStringLiteral("Proposed name"));
    Label2 = makeNameLabel(Frame2, "Label2", QStringLiteral("Loaded name"));
    RichTextBox1 =
        makeListing(Frame1, "RichTextBox1", QStringLiteral("Parameters file being updated"));
    RichTextBox2 = makeListing(Frame2, "RichTextBox2", QStringLiteral("Parameters file as loaded"));
    // Frame4 holds the updated identification in the left frame, Frame3 the current one in the
    // right; placePanels(false) gives them the design geometry until showPanels reads otherwise.
    Frame4 = new RevisionPanel(RevisionPanel::Side::Update, Frame1);
    Frame3 = new RevisionPanel(RevisionPanel::Side::Current, Frame2);
    placePanels(false);

    cmdUp = makeButton(this, "cmdUp", widgets::Picture::ScrollUp, QStringLiteral("Scroll up"), 840);
    cmdOK = makeButton(this, "cmdOK", widgets::Picture::Ok, QStringLiteral("OK"), 2880);
    CmdClose = makeButton(this, "CmdClose", widgets::Picture::Close, QStringLiteral("Close"), 3960);
    cmdDown = makeButton(this, "cmdDown", widgets::Picture::ScrollDown,
                         QStringLiteral("Scroll down"), 6000);
    Image1 = makeLogo(this, "Image1", widgets::Picture::MakerLogo);
    Image2 = makeLogo(this, "Image2", widgets::Picture::CustomerLogo);

    // A left-button press starts hold-to-scroll through the pressed signal, -1 for up and 1 for
    // down; release stops it.
    connect(m_scrollTimer, &QTimer::timeout, this, &Calibration::scrollPass);
    for (auto [button, lines] : {std::pair{cmdUp, -1}, std::pair{cmdDown, 1}}) {
        connect(button, &QToolButton::pressed, this, [this, l = lines] { holdScroll(l); });
        connect(button, &QToolButton::released, this, &Calibration::releaseScroll);
        // The other mouse buttons hold it as well.
        button->installEventFilter(this);
    }

    // Tab order runs down the button column from top to bottom.
    setTabOrder(cmdUp, cmdOK);
    setTabOrder(cmdOK, CmdClose);
    setTabOrder(CmdClose, cmdDown);
    // Wires on_CmdClose_clicked and on_cmdOK_clicked to the buttons by object name, so those names
    // must stay as set above.
    QMetaObject::connectSlotsByName(this);
}

Calibration::~Calibration() = default;

bool Calibration::load() {
    widgets::applyLogoRule(*Image1, *Image2);
    try {
        // A missing calibration name is not a failed load: the window still shows, locked, so load
        // returns true and the operator leaves by Close.
        if (!importCalibration()) {
            lockAfterMissingName();
            return true;
        }
        // showEvent uses OK's enabled state to tell a complete import from a locked window.
        cmdOK->setEnabled(true);
        showNames();
        return true;
    } catch (const platform::RuntimeError& error) {
        platform::MsgBox(ImportFailed, platform::MsgStyle::Critical, QString(), error.message());
        unload();
        return false;
    }
}

bool Calibration::importCalibration() {
    // Both boxes load the same file; the right one is never edited, so it keeps the loaded text
    // beside the changed one.
    RichTextBox2->loadFile(mv().ParameterFile);
    RichTextBox1->loadFile(mv().ParameterFile);
    // The panels are read before any replacement is applied, so they show the identification as
    // loaded.
    FillRevisionPanels();

    // The plan works on a copy of the text; applyImport replays its replacements on the box in the
    // same order, which keeps each start valid.
    const ImportPlan plan =
        planImport(RichTextBox1->text(), mv(), importPathFor(mv().CurrentCustomer));
    applyImport(plan);
    // Replacements before the missing name were already applied to the left listing and stay
    // there.
    if (!plan.complete) {
        platform::MsgBox(parameterNotFound(plan.missingName), platform::MsgStyle::Critical);
        mv().CalibAborted = 1;
        return false;
    }
    // The carets are set now; showFirstFound sets them again once the window shows, when scrolling
    // can work.
    m_caret = plan.caret;
    RichTextBox1->setSelStart(m_caret);
    RichTextBox2->setSelStart(m_caret);
    return true;
}

void Calibration::FillRevisionPanels() {
    // Kept so that OK writes the identification back with the layout it was read with.
    const PanelReading reading = readRevisionPanels(RichTextBox1->text(), mv());
    m_layout = reading.layout;
    showPanels(reading);
    // Missing identification tags are reported but do not stop the import.
    if (!reading.notFound.isEmpty())
        platform::MsgBox(reading.notFound, platform::MsgStyle::Critical);
}

void Calibration::showPanels(const PanelReading& reading) {
    // Both panels get the same row visibility, so their rows line up side by side.
    for (int f = 0; f < FieldCount; ++f) {
        const Field field = Field(f);
        Frame3->box(field).setText(reading.current[f]);
        Frame4->box(field).setText(reading.update[f]);
        if (reading.marked[f])
            Frame4->mark(field);
        Frame3->setRowVisible(field, reading.visible[f]);
        Frame4->setRowVisible(field, reading.visible[f]);
    }
    placePanels(reading.shortPanels);
}

void Calibration::placePanels(bool shortPanels) {
    const PanelGeometry& g = shortPanels ? ShortPanels : DesignPanels;
    // Both panels take the same geometry; the listings only change height and keep their position.
    for (QWidget* panel : {static_cast<QWidget*>(Frame3), static_cast<QWidget*>(Frame4)})
        platform::setTwipsGeometry(*panel, ListingLeft, g.panelTop, ListingWidth, g.panelHeight);
    for (QWidget* listing : {RichTextBox1, RichTextBox2})
        platform::resizeTwips(*listing, ListingWidth, g.listingHeight);
}

// Every changed record turns red on the left; the right keeps the loaded
// text, its caret following along.
void Calibration::applyImport(const ImportPlan& plan) {
    // Each start already counts the earlier replacements, so the order must be kept; the right
    // listing only has its caret moved to the same offset.
    for (const Replacement& r : plan.replacements) {
        RichTextBox1->setSelStart(r.start);
        RichTextBox1->setSelLength(r.length);
        RichTextBox2->setSelStart(r.start);
        RichTextBox1->setSelColor(QColor(Qt::red));
        RichTextBox1->setSelText(r.text);
    }
}

void Calibration::showNames() {
    // proposedName throws for a path under four characters, which load reports as a failed load;
    // "C:/a/par.txt" with serial "S1" gives "C:/a/par_S1.txt".
    const QString loaded = m_parTxt.path();
    m_proposedName = proposedName(loaded, mv().RevisionData.RevSerialNumber);
    Label1->setText(widgets::shortenedPath(m_proposedName, LabelChars));
    Label2->setText(widgets::shortenedPath(loaded, LabelChars));
    platform::fitCaption(*Label1);
    platform::fitCaption(*Label2);
}

// Only Close and the close box are left to the operator.
void Calibration::lockAfterMissingName() {
    // The listings are disabled too, so they can be neither scrolled nor edited; Close and the
    // close box stay usable.
    for (QWidget* w : {static_cast<QWidget*>(cmdOK), static_cast<QWidget*>(RichTextBox1),
                       static_cast<QWidget*>(RichTextBox2), static_cast<QWidget*>(cmdUp),
                       static_cast<QWidget*>(cmdDown)})
        w->setEnabled(false);
    Label1->clear();
    Label2->clear();
}

// Both listings open with the first-found record on their top line: the
// views only know their line heights once the window shows.
void Calibration::showFirstFound() {
    for (platform::ListingBox* box : {RichTextBox1, RichTextBox2}) {
        box->setSelStart(m_caret);
        box->scrollLines(box->lineAt(m_caret) - box->firstVisibleLine());
    }
}

void Calibration::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // Only on the first show and only after a complete import; a locked window keeps its top.
    if (!m_shownOnce && cmdOK->isEnabled())
        showFirstFound();
    m_shownOnce = true;
}

void Calibration::hideEvent(QHideEvent* event) {
    // Stops the timer so no scroll pass runs while the window is hidden.
    releaseScroll();
    QDialog::hideEvent(event);
}

bool Calibration::eventFilter(QObject* watched, QEvent* event) {
    const auto type = event->type();
    // Only buttons other than the left one; the left one is handled by the pressed and released
    // signals.
    if ((type == QEvent::MouseButtonPress || type == QEvent::MouseButtonRelease) &&
        static_cast<QMouseEvent*>(event)->button() != Qt::LeftButton) {
        // A release always stops scrolling, even on a disabled button; a press starts it only on
        // an enabled one, its direction taken from which button was watched.
        if (type == QEvent::MouseButtonRelease)
            releaseScroll();
        else if (static_cast<QWidget*>(watched)->isEnabled())
            holdScroll(watched == cmdUp ? -1 : 1);
    }
    // The event still goes on, so the button sees it too.
    return QDialog::eventFilter(watched, event);
}

void Calibration::holdScroll(int lines) {
    ScrollActive = true;
    m_scrollLines = lines;
    // One pass at once so a short click still moves a line; the timer then repeats it.
    scrollPass();
    m_scrollTimer->start();
}

void Calibration::releaseScroll() {
    ScrollActive = false;
    m_scrollTimer->stop();
}

void Calibration::scrollPass() {
    // Both listings move by the same count, keeping them aligned.
    RichTextBox1->scrollLines(m_scrollLines);
    RichTextBox2->scrollLines(m_scrollLines);
}

void Calibration::on_CmdClose_clicked() {
    widgets::guarded([this] {
        // CalibAborted tells showCalibration this was Close rather than the close box.
        mv().CalibAborted = 1;
        unload();
    });
}

void Calibration::on_cmdOK_clicked() {
    widgets::guarded([this] {
        // Edits the update panel's modification level box, run modally before the texts are read
        // so its change is included.
        Revision revision(Frame4->box(ModifLevel), this);
        revision.load();
        platform::dialogs().execModal(revision);

        std::array<QString, FieldCount> texts;
        for (int f = 0; f < FieldCount; ++f)
            texts[f] = Frame4->box(Field(f)).text();
        // Short-circuit: the listing is saved only after the identification words were written.
        if (!writeIdentification(*RichTextBox1, m_layout, texts) || !saveChangedListing()) {
            mv().CalibAborted = 1;
            return unload();
        }
        // Set before accept so saved() reports it to showCalibration.
        m_saved = true;
        accept();
    });
}

bool Calibration::saveChangedListing() {
    // Only the file name is offered; the folder comes from the save dialog.
    const QString name = QFileInfo(m_proposedName).fileName();
    const int answer = platform::MsgBox(QStringLiteral("Save the file ") + name +
                                            QStringLiteral(" before programming?"),
                                        platform::MsgStyle::YesNo | platform::MsgStyle::Question);
    // Yes lets the operator choose the path, and an empty one from a cancelled dialog abandons the
    // update; No writes UpdateFile in the program folder and points ParameterFile at it, which a
    // chosen path does not do.
    if (answer == platform::MsgResult::Yes) {
        const QString path = platform::dialogs().saveFileName(this, QString(), name, SaveFilter);
        if (path.isEmpty() || !writeSaved(path))
            return false;
        m_parTxt.showSavedPath(path);
        return true;
    }
    const QString path = platform::programFilePath(UpdateFile);
    if (!writeSaved(path))
        return false;
    m_parTxt.showSavedPath(path);
    mv().ParameterFile = path;
    return true;
}

// The operator learns why the update did not happen.
bool Calibration::writeSaved(const QString& path) {
    try {
        saveListing(path, RichTextBox1->text());
        return true;
    } catch (const platform::RuntimeError& error) {
        platform::MsgBox(QStringLiteral("The parameters file could not be saved: ") +
                             error.message(),
                         platform::MsgStyle::Critical);
        return false;
    }
}

// Stops scrolling before rejecting; the close box goes through hideEvent instead.
void Calibration::unload() {
    releaseScroll();
    reject();
}

} // namespace calibration
