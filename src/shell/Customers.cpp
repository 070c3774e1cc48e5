/*
 * Runs the customer choice dialog. load fits the layout to the stored customer code: KALDEN and
 * MERIDALLO see only their own option, moved up, while any other code sees all three options and
 * the parts below move down. OK stores the chosen code in the module-wide values and runs the
 * applications dialog modally inside its handler, so this dialog is accepted only after that one
 * closes.
 */
#include "Customers.h"

#include "Applications.h"
#include "Artwork.h"
#include "BackupQuestion.h"
#include "CalibrationReader.h"
#include "ComPanel.h"
#include "Controls.h"
#include "Dialogs.h"
#include "Guard.h"
#include "ModuleValues.h"
#include "SharedNames.h"
#include "Twips.h"

#include <QGroupBox>
#include <QRadioButton>
#include <QToolButton>

namespace shell {

namespace {

constexpr int Width = 6015;
constexpr int Height = 3750;
// Where a single option stands when the edition offers only its own.
constexpr int SingleOptionTop = 480;
// How far the layout moves when all three options show.
constexpr int FrameGrowth = 240;
// The buttons stand beside the frame rather than below it, so they move by half the frame's
// growth.
constexpr int ButtonShift = 120;

QRadioButton* makeOption(QWidget* frame, const QString& name, const QString& caption, int top,
                         int width) {
    auto* option = widgets::named(new QRadioButton(caption, frame), name);
    platform::setTwipsGeometry(*option, 1080, top, width, 375);
    return option;
}

void moveDown(QWidget& w, int twips) {
    const QRect g = platform::twipsGeometry(w);
    platform::moveTwips(w, g.x(), g.y() + twips);
}

} // namespace

Customers::Customers(QWidget* parent) : QDialog(parent) {
    setObjectName("Customers");
    setWindowTitle(QStringLiteral("Customer"));
    platform::resizeTwips(*this, Width, Height);

    Frame1 = new QGroupBox(QStringLiteral("Customer identification"), this);
    Frame1->setObjectName("Frame1");
    platform::setTwipsGeometry(*Frame1, 120, 120, 3615, 1335);
    Option1 = makeOption(Frame1, "Option1", QStringLiteral("KALDEN"), 360, 1455);
    Option2 = makeOption(Frame1, "Option2", QStringLiteral("MERIDALLO"), 720, 1575);
    Option3 = makeOption(Frame1, "Option3", QStringLiteral("ZOQ"), 1080, 1575);

    cmdOK = widgets::makePictureButton(this, "cmdOK", widgets::Picture::Ok, QStringLiteral("OK"));
    platform::setTwipsGeometry(*cmdOK, 4440, 240, 1095, 495);
    CmdClose = widgets::makePictureButton(this, "CmdClose", widgets::Picture::Exit,
                                          QStringLiteral("Close"));
    platform::setTwipsGeometry(*CmdClose, 4440, 960, 1095, 495);

    SSComPort = new ComPanel(this, 5775);
    platform::setTwipsGeometry(*SSComPort, 120, 1560, 5775, 735);
    Image1 = widgets::makePicture(this, "Image1", widgets::Picture::MakerLogo);
    platform::setTwipsGeometry(*Image1, 120, 2400, 5775, 1275);
    Image2 = widgets::makePicture(this, "Image2", widgets::Picture::CustomerLogo);
    platform::setTwipsGeometry(*Image2, 2160, 2400, 1620, 1320);

    setTabOrder(Option2, Option1);
    setTabOrder(Option1, cmdOK);
    setTabOrder(cmdOK, CmdClose);
    setTabOrder(CmdClose, Option3);

    QMetaObject::connectSlotsByName(this);
}

void Customers::load() {
    widgets::applyLogoRule(*Image1, *Image2);
    const QString& customer = mv().CurrentCustomer;
    if (customer == customers::Kalden || customer == customers::Meridallo) {
        m_ownOption = customer == customers::Kalden ? Option1 : Option2;
        // Only the edition's own option stays visible, and m_ownOption is set only on this path,
        // for chosenOption to fall back on.
        for (QRadioButton* option : {Option1, Option2, Option3})
            option->setVisible(option == m_ownOption);
        const QRect g = platform::twipsGeometry(*m_ownOption);
        platform::moveTwips(*m_ownOption, g.x(), SingleOptionTop);
        Frame1->setTitle(QStringLiteral("Customer"));
        return;
    }
    // Worked through: the frame grows from 1335 to 1575 twips and the status panel's top goes from
    // 1560 to 1800, so the panel keeps its 105-twip gap below the frame.
    const QRect frame = platform::twipsGeometry(*Frame1);
    platform::resizeTwips(*Frame1, frame.width(), frame.height() + FrameGrowth);
    for (QWidget* w : std::initializer_list<QWidget*>{SSComPort, Image1, Image2})
        moveDown(*w, FrameGrowth);
    for (QWidget* w : std::initializer_list<QWidget*>{cmdOK, CmdClose})
        moveDown(*w, ButtonShift);
}

void Customers::on_cmdOK_clicked() {
    widgets::guarded([this] {
        const QRadioButton* chosen = chosenOption();
        // Only Option1 skips the backup question. Any other result stores MERIDALLO for Option2
        // and the empty code otherwise.
        if (chosen == Option1) {
            mv().CurrentCustomer = customers::Kalden;
            showApplications();
        } else {
            mv().CurrentCustomer = chosen == Option2 ? customers::Meridallo : QString();
            if (askBackupCalibration())
                showApplications();
            else
                mv().BackupState = backupstate::Declined;
        }
        // Reached after the applications dialog has closed, or at once after a declined backup.
        accept();
    });
}

// With no option checked, OK still works in the single-option layout: the visible own option
// counts as chosen even though it was never clicked.
const QRadioButton* Customers::chosenOption() const {
    for (const QRadioButton* option : {Option1, Option2, Option3})
        if (option->isChecked())
            return option;
    return m_ownOption;
}

void Customers::on_CmdClose_clicked() {
    widgets::guarded([this] { reject(); });
}

void Customers::showApplications() {
    // The dialog lives on the stack and is loaded before it runs, so it is gone once this returns.
    Applications applications(this);
    applications.load();
    platform::dialogs().execModal(applications);
}

void showCustomers(QWidget& mainForm) {
    Customers customers(&mainForm);
    customers.load();
    platform::dialogs().execModal(customers);
}

} // namespace shell
