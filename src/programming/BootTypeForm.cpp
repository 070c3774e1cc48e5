/*
 * Builds the "Check Bootloader Type" window and, inside load, runs the bootloader check on its own
 * port. The BootCheck member is bound to that port and to this window as its BootDisplay, which it
 * uses to show and hide the break-in caption and bar, set the count-down and let events run. load
 * blocks closing while it runs, stores the detected type in the module values, shows the result
 * for a fixed pause and reports a RuntimeError in a message box. checkBootloader makes the window
 * on the stack, loads it, then unloads it, which closes the port.
 */
#include "BootTypeForm.h"

#include "Artwork.h"
#include "CaptionLabels.h"
#include "Controls.h"
#include "Dialogs.h"
#include "ModuleValues.h"
#include "ProgrammingLimits.h"
#include "RuntimeError.h"
#include "SerialCommPort.h"
#include "Twips.h"
#include "Waits.h"
#include "WindowRole.h"

#include <QCloseEvent>
#include <QLabel>
#include <QProgressBar>
#include <QScopedValueRollback>

namespace programming {

namespace {

void setBold(QWidget& widget, bool bold) {
    QFont f = widget.font();
    f.setBold(bold);
    widget.setFont(f);
}

} // namespace

// m_check takes *MSComm1 in its initializer, so MSComm1 must stay declared before m_check in the
// class; a null `port` gets a serial port.
BootTypeForm::BootTypeForm(QWidget* parent, std::unique_ptr<platform::CommPort> port)
    : QWidget(parent),
      MSComm1(port ? std::move(port) : std::make_unique<platform::SerialCommPort>()),
      m_check(*MSComm1, *this) {
    setObjectName("BootTypeForm");
    setWindowTitle(QStringLiteral("Check Bootloader Type"));
    setWindowFlag(Qt::Dialog);
    widgets::announceAsWindow(*this);
    platform::resizeTwips(*this, 6030, 3855);

    SSPanel1 = new QFrame(this);
    SSPanel1->setObjectName("SSPanel1");
    SSPanel1->setFrameStyle(QFrame::Panel | QFrame::Raised);
    platform::setTwipsGeometry(*SSPanel1, 120, 120, 5775, 2175);

    LabelType = widgets::makeLabel(SSPanel1, "LabelType", QStringLiteral("Bootloader Type:"));
    platform::setTwipsGeometry(*LabelType, 240, 120, 1335, 255);
    SSBootType = widgets::makePanel(SSPanel1, "SSBootType", QStringLiteral("Bootloader Type"));
    platform::setTwipsGeometry(*SSBootType, 240, 360, 5295, 615);
    LabelProtocol =
        widgets::makeLabel(SSPanel1, "LabelProtocol", QStringLiteral("Communication Protocol:"));
    platform::setTwipsGeometry(*LabelProtocol, 240, 1080, 1935, 255);
    platform::fitCaption(*LabelType);
    platform::fitCaption(*LabelProtocol);
    SSComPort = widgets::makePanel(SSPanel1, "SSComPort", QStringLiteral("Communication Protocol"));
    platform::setTwipsGeometry(*SSComPort, 240, 1320, 5295, 735);

    ProgressBarComm = new QProgressBar(SSComPort);
    ProgressBarComm->setObjectName("ProgressBarComm");
    // The bar counts the break-in cycles left, from BreakInCycles down to 0, as the check reports
    // them.
    ProgressBarComm->setRange(0, programminglimits::BreakInCycles);
    ProgressBarComm->setValue(0);
    ProgressBarComm->setTextVisible(false);
    ProgressBarComm->setAccessibleName(QStringLiteral("Break-in attempts left"));
    ProgressBarComm->setAccessibleDescription(
        QStringLiteral("Power on the target before the bar runs out"));
    // Both break-in controls stay hidden until the check calls setBreakInVisible.
    ProgressBarComm->hide();
    platform::setTwipsGeometry(*ProgressBarComm, 120, 360, 5055, 255);
    LabelComm = widgets::makeCaption(SSComPort, "LabelComm", PowerOnCaption);
    LabelComm->setAlignment(Qt::AlignCenter);
    setBold(*LabelComm, true);
    LabelComm->hide();
    platform::setTwipsGeometry(*LabelComm, 1680, 120, 1935, 255);
    platform::fitCaption(*LabelComm);

    Image1 = widgets::makePicture(this, "Image1", widgets::Picture::MakerLogo);
    platform::setTwipsGeometry(*Image1, 120, 2400, 5775, 1275);
    // Image2 sits inside Image1's area; applyLogoRule in load settles what the two show.
    Image2 = widgets::makePicture(this, "Image2", widgets::Picture::CustomerLogo);
    platform::setTwipsGeometry(*Image2, 2160, 2400, 1620, 1320);
}

BootTypeForm::~BootTypeForm() = default;

void BootTypeForm::load() {
    // The rollback puts m_checking back to false on every way out of load, thrown errors included,
    // so closing is refused only while the check runs.
    const QScopedValueRollback<bool> checking(m_checking, true);
    widgets::applyLogoRule(*Image1, *Image2);
    // Centres on the parent: a parent centre of (500, 400) and a window centre of (201, 128) put
    // the window's corner at (299, 272).
    if (parentWidget())
        move(parentWidget()->geometry().center() - rect().center());
    show();
    // One pass of events paints the window before the check starts blocking.
    platform::yieldOnce();

    // begin stands outside the try, so its RuntimeError leaves load instead of reaching fail.
    m_check.begin();
    try {
        m_check.readControllerWindows();
        // BootType is stored before showResult, which reads it back from the module values.
        mv().BootType = PowerOnDetect();
        showResult();
        // Closing is still refused during this pause, since m_checking stays true until load
        // returns.
        platform::pause(programminglimits::ResultDisplayMs);
    } catch (const platform::RuntimeError& e) {
        fail(e);
    }
}

QString BootTypeForm::PowerOnDetect() {
    return m_check.PowerOnDetect();
}

void BootTypeForm::showResult() {
    // Only a NewBoot result names the bootloader and the settings it was left at; any other type
    // clears the name and shows CHECK CONNECTION in bold.
    if (mv().BootType == NewBoot) {
        SSBootType->setText(bootCaption(m_check.BootAnswer()));
        SSComPort->setText(mv().BootSettings);
    } else {
        SSBootType->clear();
        setBold(*SSComPort, true);
        SSComPort->setText(QStringLiteral("CHECK CONNECTION"));
    }
    // The result stays up while the program pauses: paint it now.
    SSBootType->repaint();
    SSComPort->repaint();
}

void BootTypeForm::fail(const platform::RuntimeError& error) {
    // The box keeps its fixed text; what went wrong stands beneath it.
    platform::MsgBox(QStringLiteral("Port COM%1 already open").arg(MSComm1->commPort()),
                     platform::MsgStyle::Critical, QString(), error.message());
}

void BootTypeForm::unload() {
    // The port is closed first; close then goes through because load has already set m_checking
    // back to false.
    MSComm1->setPortOpen(false);
    close();
}

void BootTypeForm::closeEvent(QCloseEvent* event) {
    // The check runs inside Load and cannot be abandoned half-way: the
    // controller would be left at another speed or in its bootloader.
    if (m_checking)
        event->ignore();
    else
        event->accept();
}

void BootTypeForm::setBreakInVisible(bool visible) {
    LabelComm->setVisible(visible);
    ProgressBarComm->setVisible(visible);
}

void BootTypeForm::setBreakInCaption(const QString& caption) {
    LabelComm->setText(caption);
    LabelComm->repaint();
}

void BootTypeForm::setBreakInCount(int counter) {
    // The bar takes the count when it is painted: each value it takes
    // repaints it at once on a large enough step and tells screen readers,
    // both more than the break-in's period affords every cycle.
    m_breakInCount = counter;
}

void BootTypeForm::paintBreakIn() {
    // One paint, now: the bar's own repaint on a large step would be a second.
    ProgressBarComm->setUpdatesEnabled(false);
    // With updates off, setValue cannot paint the bar itself, so the repaint below is the only
    // paint.
    ProgressBarComm->setValue(m_breakInCount);
    ProgressBarComm->setUpdatesEnabled(true);
    ProgressBarComm->repaint();
}

void BootTypeForm::yield() {
    platform::yieldOnce();
}

void checkBootloader(QWidget& mainForm) {
    // The window lives on the stack with the main window as parent, and is destroyed at return
    // together with its port.
    BootTypeForm form(&mainForm);
    form.load();
    form.unload();
}

} // namespace programming
