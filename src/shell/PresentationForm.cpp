/*
 * Shows the start-up splash. The constructor lays out a white frameless window with a picture,
 * titles, a build label and both logos. load() reads the stored customer into the module values,
 * fills in the build, sizes and centres the window and starts a single-shot timer. When that timer
 * fires, the splash builds, loads and shows the main window, hands on the job windows' owner and
 * closes itself, which also deletes it.
 */
#include "PresentationForm.h"

#include "Artwork.h"
#include "Controls.h"
#include "Dialogs.h"
#include "Guard.h"
#include "MainForm.h"
#include "ModuleValues.h"
#include "Settings.h"
#include "Twips.h"
#include "Version.h"
#include "WindowRole.h"

#include <QGuiApplication>
#include <QLabel>
#include <QScreen>
#include <QTimer>

namespace shell {

namespace {

// Two seconds, counted from load(), since the timer only starts there.
constexpr std::chrono::milliseconds SplashMs{2000};
constexpr int Width = 6015;
// Without an edition there are no logos to show below the build.
constexpr int HeightWithoutLogos = 2820;
// Tall enough for the logos: Image2 reaches 2760 + 1320 = 4080 twips and Image1 2790 + 1275 =
// 4065.
constexpr int HeightWithLogos = 4170;

// Screen readers read what it shows: the build's label changes at load().
QLabel* styledLabel(QWidget* parent, const QString& name, const QString& text, int pixelSize,
                    QFont::Weight weight, const QColor& colour) {
    // font() and palette() hand back copies, so each is changed and then set back on the label.
    auto* label = widgets::named(new QLabel(text, parent), name);
    QFont f = label->font();
    f.setPixelSize(pixelSize);
    f.setWeight(weight);
    label->setFont(f);
    QPalette p = label->palette();
    p.setColor(QPalette::WindowText, colour);
    label->setPalette(p);
    return label;
}

} // namespace

// Numbers are not padded: minor 5 shows as "1.5" and minor 10 as "1.10".
QString buildText(int major, int minor, int revision) {
    return QStringLiteral("Build:%1.%2 rev.%3").arg(major).arg(minor).arg(revision);
}

PresentationForm::PresentationForm(DeviceJobWindows& jobWindows, QWidget* parent)
    : QFrame(parent, Qt::SplashScreen | Qt::FramelessWindowHint), m_jobWindows(jobWindows) {
    setObjectName("PresentationForm");
    setWindowTitle(platform::ProgramTitle);
    // With this, unload()'s close() also deletes the splash and its children.
    setAttribute(Qt::WA_DeleteOnClose);
    widgets::announceAsWindow(*this);
    // The object-name selector styles only this frame, so the labels keep their own palette
    // colours; it needs the object name set above.
    setStyleSheet(
        QStringLiteral("#PresentationForm { background: white; border: 1px solid #8a98a8; }"));

    const QColor navy(0x1f, 0x3a, 0x5f);
    const QColor grey(0x5f, 0x6b, 0x7a);

    Image0 = widgets::makePicture(this, "Image0", widgets::Picture::Pump);
    platform::setTwipsGeometry(*Image0, 360, 360, 960, 960);

    auto* title = styledLabel(this, "LabelTitle", QStringLiteral("Korvath"), 30, QFont::Bold, navy);
    platform::setTwipsGeometry(*title, 1560, 330, 4200, 570);
    auto* subtitle =
        styledLabel(this, "LabelSubtitle", QStringLiteral("Pump controller upgrade tool"), 15,
                    QFont::Normal, navy);
    platform::setTwipsGeometry(*subtitle, 1560, 900, 4200, 330);

    auto* rule = new QFrame(this);
    rule->setFrameShape(QFrame::HLine);
    rule->setStyleSheet(QStringLiteral("color: #c8d0da;"));
    platform::setTwipsGeometry(*rule, 360, 1560, 5295, 30);

    auto* details = styledLabel(this, "LabelDetails",
                                QStringLiteral("FLASH, EEPROM and parameters over one serial line"),
                                12, QFont::Normal, grey);
    platform::setTwipsGeometry(*details, 360, 1740, 5295, 300);

    // A placeholder until load() writes the real build.
    BuildLbl =
        styledLabel(this, "BuildLbl", QStringLiteral("Build 0.00"), 12, QFont::DemiBold, grey);
    platform::setTwipsGeometry(*BuildLbl, 360, 2160, 5295, 300);

    Image1 = widgets::makePicture(this, "Image1", widgets::Picture::MakerLogo);
    platform::setTwipsGeometry(*Image1, 240, 2790, 5535, 1275);
    Image2 = widgets::makePicture(this, "Image2", widgets::Picture::CustomerLogo);
    // Both logos share the lower band; applyLogoRule leaves only one of them visible.
    platform::setTwipsGeometry(*Image2, 2197, 2760, 1620, 1320);

    // The splash stays its full time.
    Timer1 = widgets::makeTimer(this, "Timer1", SplashMs);
    // Unloading the splash ends its timer: it fires once.
    Timer1->setSingleShot(true);

    // Ties Timer1's timeout to on_Timer1_timeout by object name, so it must come after the timer
    // exists.
    QMetaObject::connectSlotsByName(this);
}

void PresentationForm::load() {
    mv().CurrentCustomer = platform::getSetting("Settings", "Customer");
    // Both start equal to the stored code; an empty setting takes the branch without logos below.
    mv().CustomerCode = platform::getSetting("Settings", "Customer");

    BuildLbl->setText(buildText(Version::Major, Version::Minor, Version::Revision));

    if (mv().CustomerCode.isEmpty()) {
        Image1->hide();
        Image2->hide();
        platform::resizeTwips(*this, Width, HeightWithoutLogos);
    } else {
        // Resized before the centring below, so rect() gives the final size.
        platform::resizeTwips(*this, Width, HeightWithLogos);
        widgets::applyLogoRule(*Image1, *Image2);
    }

    // With no primary screen the window keeps its place.
    if (const QScreen* screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());
    Timer1->start();
}

void PresentationForm::on_Timer1_timeout() {
    widgets::guarded([this] {
        // The main window is shown before the splash goes, so the program
        // never stands without a window (which would end it).
        auto* main = new MainForm(m_jobWindows);
        main->load();
        main->show();
        unload();
    });
}

void PresentationForm::unload() {
    Timer1->stop();
    close();
}

} // namespace shell
