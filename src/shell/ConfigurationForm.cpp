#include "ConfigurationForm.h"

#include "Artwork.h"
#include "CommPort.h"
#include "Dialogs.h"
#include "Guard.h"
#include "RuntimeError.h"
#include "Settings.h"
#include "SharedNames.h"
#include "Twips.h"
#include "WindowRole.h"

#include <QCloseEvent>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QToolButton>
#include <cstdint>

namespace shell {

namespace {

constexpr int PortCount = 10;

} // namespace

int portListIndex(const QString& storedPort) {
    bool ok = false;
    const int n = storedPort.trimmed().toInt(&ok);
    return ok && n >= 1 && n <= PortCount ? n - 1 : -1;
}

ConfigurationForm::ConfigurationForm(QWidget* mainForm) : m_mainForm(mainForm) {
    setObjectName("ConfigurationForm");
    setWindowTitle(QStringLiteral("Configuration"));
    setWindowFlag(Qt::Dialog);
    setAttribute(Qt::WA_DeleteOnClose);
    widgets::announceAsWindow(*this);
    platform::resizeTwips(*this, 5790, 3360);

    FrameSeriale = new QGroupBox(QStringLiteral("Serial Port"), this);
    FrameSeriale->setObjectName("FrameSeriale");
    platform::setTwipsGeometry(*FrameSeriale, 120, 120, 5535, 855);

    Combo232 = new QComboBox(FrameSeriale);
    Combo232->setObjectName("Combo232");
    Combo232->setToolTip(QStringLiteral("Select COM port"));
    // Named for what it chooses; the port chosen is its value.
    Combo232->setAccessibleName(QStringLiteral("COM port"));
    for (int n = 1; n <= PortCount; ++n)
        Combo232->addItem(QStringLiteral("COM%1").arg(n));
    Combo232->setCurrentIndex(-1);
    platform::setTwipsGeometry(*Combo232, 360, 360, 2175, 315);

    // "COMn" means nothing by itself on this system: show what it stands for.
    LabelDevice = new QLabel(FrameSeriale);
    LabelDevice->setObjectName("LabelDevice");
    LabelDevice->setEnabled(false);
    platform::setTwipsGeometry(*LabelDevice, 2700, 360, 2715, 315);

    cmdOK = widgets::makePictureButton(this, "cmdOK", widgets::Picture::Ok, QStringLiteral("OK"));
    platform::setTwipsGeometry(*cmdOK, 1320, 1200, 1095, 615);
    CmdClose = widgets::makePictureButton(this, "CmdClose", widgets::Picture::Exit,
                                          QStringLiteral("Exit"));
    platform::setTwipsGeometry(*CmdClose, 3240, 1200, 1095, 615);

    Image1 = widgets::makePicture(this, "Image1", widgets::Picture::MakerLogo);
    platform::setTwipsGeometry(*Image1, 120, 1920, 5535, 1275);
    Image2 = widgets::makePicture(this, "Image2", widgets::Picture::CustomerLogo);
    platform::setTwipsGeometry(*Image2, 2040, 1920, 1620, 1320);

    QMetaObject::connectSlotsByName(this);
}

void ConfigurationForm::load() {
    widgets::applyLogoRule(*Image1, *Image2);
    for (int i = 0; i < PortCount; ++i)
        Combo232->setItemData(i, platform::deviceForPort(i + 1), Qt::ToolTipRole);
    Combo232->setCurrentIndex(
        portListIndex(platform::getSetting(portsetting::Section, portsetting::Key, "0")));
    if (m_mainForm)
        move(m_mainForm->geometry().center() - rect().center());
}

void ConfigurationForm::on_Combo232_currentIndexChanged(int index) {
    const QString device = index < 0 ? QString() : platform::deviceForPort(index + 1);
    // A long path (/dev/serial/by-id/...) keeps its start and the end that
    // tells one adapter from another; the whole path is its tooltip and name.
    LabelDevice->setText(LabelDevice->fontMetrics().elidedText(device, Qt::ElideMiddle,
                                                               LabelDevice->contentsRect().width()));
    LabelDevice->setToolTip(device);
    LabelDevice->setAccessibleName(device);
}

void ConfigurationForm::on_cmdOK_clicked() {
    widgets::guarded([this] {
        const auto n = static_cast<std::int16_t>(Combo232->currentIndex() + 1);
        try {
            // Receive threshold and polling interval have no counterpart: the
            // program polls the port itself and never waits for receive events.
            MSComm1.clearInBuffer();
            MSComm1.setCommPort(n);
            MSComm1.setHandshaking(platform::Handshaking::None);
            MSComm1.setSettings(lines::Slow);
            MSComm1.setPortOpen(true);
            // A port that cannot be stored is not chosen: every later window
            // would open another one.
            if (!platform::saveSetting(portsetting::Section, portsetting::Key, QString::number(n)))
                throw platform::RuntimeError(platform::ErrorKind::PathFileAccess,
                                             platform::settingsNotWritten());
            MSComm1.setPortOpen(false);
        } catch (const platform::RuntimeError& e) {
            MSComm1.setPortOpen(false);
            // The box keeps its fixed text; what went wrong stands beneath it.
            platform::MsgBox(
                QStringLiteral("Port COM %1 not available\r\nPlease select another one").arg(n),
                platform::MsgStyle::Critical, QString(), e.message());
            return;
        }
        close();
    });
}

void ConfigurationForm::on_CmdClose_clicked() {
    widgets::guarded([this] { close(); });
}

void ConfigurationForm::closeEvent(QCloseEvent* event) {
    widgets::guarded([this] { unload(); });
    event->accept();
}

void ConfigurationForm::unload() {
    if (m_mainForm)
        m_mainForm->setEnabled(true);
}

} // namespace shell
