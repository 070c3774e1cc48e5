#include "MainForm.h"

#include "Artwork.h"
#include "ConfigurationForm.h"
#include "Dialogs.h"
#include "Guard.h"
#include "ModuleValues.h"
#include "Settings.h"
#include "SharedNames.h"
#include "Twips.h"
#include "WindowRole.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QLabel>
#include <QScopeGuard>
#include <QScreen>
#include <QToolButton>

namespace shell {

namespace {

constexpr int Width = 6015;
constexpr int Height = 4560;
constexpr int CommandLeft = 120;
constexpr int CommandWidth = 5775;
constexpr int CommandHeight = 855;
constexpr int LogoTop = 3120;
constexpr int CaptionPixels = 15;

} // namespace

MainForm::MainForm(DeviceJobWindows& jobWindows, QWidget* parent)
    : QWidget(parent), m_job(*this, jobWindows) {
    setObjectName("MainForm");
    setWindowTitle(platform::ProgramTitle);
    setAttribute(Qt::WA_DeleteOnClose);
    widgets::announceAsWindow(*this);
    platform::resizeTwips(*this, Width, Height);

    CmdConfig =
        addCommand("CmdConfig", widgets::Picture::Config, QStringLiteral("Config Program"), 120);
    CmdProg =
        addCommand("CmdProg", widgets::Picture::Device, QStringLiteral("Device Program"), 1080);
    CmdExit = addCommand("CmdExit", widgets::Picture::Exit, QStringLiteral("Exit Program"), 2040);

    Image1 = widgets::makePicture(this, "Image1", widgets::Picture::MakerLogo);
    platform::setTwipsGeometry(*Image1, 120, LogoTop, 5775, 1275);
    Image2 = widgets::makePicture(this, "Image2", widgets::Picture::CustomerLogo);
    platform::setTwipsGeometry(*Image2, 2197, LogoTop, 1620, 1320);

    QMetaObject::connectSlotsByName(this);
}

// A framed picture button with its caption beside it.
QToolButton* MainForm::addCommand(const QString& name, const QString& picture,
                                  const QString& caption, int top) {
    auto* frame = new QFrame(this);
    frame->setObjectName(QStringLiteral("Frame") + name.mid(3));
    frame->setFrameStyle(QFrame::StyledPanel | QFrame::Raised);
    platform::setTwipsGeometry(*frame, CommandLeft, top, CommandWidth, CommandHeight);

    auto* button = widgets::makePictureButton(frame, name, picture, caption);
    platform::setTwipsGeometry(*button, 120, 105, 1095, 615);

    auto* label = new QLabel(caption, frame);
    label->setObjectName(QStringLiteral("Label") + name.mid(3));
    QFont f = label->font();
    f.setPixelSize(CaptionPixels);
    f.setWeight(QFont::DemiBold);
    label->setFont(f);
    label->setBuddy(button);
    platform::setTwipsGeometry(*label, 1440, 105, 4200, 615);
    return button;
}

void MainForm::setCommandsEnabled(bool enabled) {
    for (QToolButton* button : {CmdConfig, CmdProg, CmdExit})
        button->setEnabled(enabled);
}

void MainForm::load() {
    mv().CalibAborted = 0;
    mv().ParamNotFound = 0;
    mv().CurrentCustomer = platform::getSetting("Settings", "Customer");
    if (!mv().CurrentCustomer.isEmpty()) {
        mv().PasswordMode = QStringLiteral("ModLevel");
    } else {
        mv().PasswordMode = QStringLiteral("Customer");
        // Should the store refuse it, this run still uses the edition chosen
        // here; the next start simply counts as a first start again.
        platform::saveSetting("Settings", "Customer", customers::Kalden);
        mv().CurrentCustomer = customers::Kalden;
        mv().CustomerCode = customers::Kalden;
    }
    widgets::applyLogoRule(*Image1, *Image2);

    if (const QScreen* screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());
}

void MainForm::on_CmdConfig_clicked() {
    widgets::guarded([this] {
        setEnabled(false);
        auto* form = new ConfigurationForm(this);
        form->load();
        form->show();
    });
}

void MainForm::on_CmdProg_clicked() {
    widgets::guarded([this] {
        // The bootloader check lets window events run while the main window
        // stays enabled: its commands wait until the job has ended.
        setCommandsEnabled(false);
        const auto restore = qScopeGuard([this] { setCommandsEnabled(!m_job.running()); });
        m_job.run();
    });
}

void MainForm::on_CmdExit_clicked() {
    widgets::guarded([this] { close(); });
}

void MainForm::closeEvent(QCloseEvent* event) {
    // Disabled under the port settings window, or in a device job, the main
    // window cannot be closed; otherwise closing it ends the program at once.
    if (!isEnabled() || m_job.running()) {
        event->ignore();
        return;
    }
    event->accept();
    QCoreApplication::exit(0);
}

} // namespace shell
