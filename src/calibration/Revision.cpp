/*
 * Dialog of nine disabled revision boxes that load() fills from RevisionData through the member
 * pointers in RevisionFields; construct it, then call load before showing it. Only the hardware
 * modification level box can be unlocked. Modify runs the Password dialog on that box, which
 * enables it on a match. OK copies that box's text into the calibration window's update box and
 * accepts, while Exit rejects and leaves the update box untouched.
 */
#include "Revision.h"

#include "Artwork.h"
#include "Dialogs.h"
#include "Guard.h"
#include "ModuleValues.h"
#include "Password.h"
#include "Twips.h"
#include "TypingLimit.h"

#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QToolButton>

namespace calibration {

namespace {

struct RevisionField {
    const char* caption;
    QString RevisionRecord::*member;
};

// The entry order is the box order: index 2 must stay "HW Modif. Level:", because Modify and OK
// reach that box as txtRevision[LevelField].
const std::array<RevisionField, Revision::Fields> RevisionFields{{
    {"Part Number:", &RevisionRecord::RevPartNumber},
    {"Serial Number:", &RevisionRecord::RevSerialNumber},
    {"HW Modif. Level:", &RevisionRecord::RevModifLevel},
    {"CRC Program Listing:", &RevisionRecord::RevCrcProgram},
    {"CRC Bootloader:", &RevisionRecord::RevCrcBootloader},
    {"CRC Parameter Listing:", &RevisionRecord::RevCrcParListing},
    {"CRC Parameter Structure:", &RevisionRecord::RevCrcParStructure},
    {"Program Listing Revision:", &RevisionRecord::RevProgramListing},
    {"Parameter Listing Revision:", &RevisionRecord::RevParamListing},
}};

constexpr int Width = 6390;
constexpr int Height = 6495;
constexpr int FieldLeft = 2280;
constexpr int FieldTop = 360;
// Row k starts at 360 + 480·k twips, so the ninth row (k = 8) starts at 4200.
constexpr int FieldStep = 480;
constexpr int MaxTyped = 10;
constexpr int LogoTop = 5040;

} // namespace

Revision::Revision(QLineEdit& levelUpdate, QWidget* parent)
    : QDialog(parent), m_levelUpdate(levelUpdate) {
    setObjectName("Revision");
    setWindowTitle(QStringLiteral("Revision"));
    setAccessibleName(windowTitle());
    platform::resizeTwips(*this, Width, Height);

    auto* frame = new QGroupBox(QStringLiteral("Revision Panel"), this);
    frame->setObjectName("Frame3");
    platform::setTwipsGeometry(*frame, 120, 120, 5040, 4800);
    for (int k = 0; k < Fields; ++k) {
        const int top = FieldTop + FieldStep * k;
        // Each box starts as ten blanks, and its typing is limited to MaxTyped (10) characters.
        auto* box = new QLineEdit(QString(MaxTyped, QLatin1Char(' ')), frame);
        box->setObjectName(QStringLiteral("txtRevision%1").arg(k));
        platform::limitTyping(*box, MaxTyped);
        // Every box starts disabled; the Password dialog can enable only the level box.
        box->setEnabled(false);
        auto* label = new QLabel(QLatin1String(RevisionFields[k].caption), frame);
        label->setObjectName(QStringLiteral("LabelRevision%1").arg(k));
        label->setBuddy(box);
        // chopped(1) drops the trailing colon every caption carries: "Part Number:" becomes "Part
        // Number".
        box->setAccessibleName(label->text().chopped(1));
        platform::setTwipsGeometry(*box, FieldLeft, top, 1575, 285);
        platform::setTwipsGeometry(*label, 120, top, 2100, 255);
        platform::fitCaption(*label);
        txtRevision[k] = box;
    }
    cmdModify = new QToolButton(frame);
    cmdModify->setObjectName("cmdModify");
    cmdModify->setText(QStringLiteral("Modify"));
    cmdModify->setAccessibleName(cmdModify->text());
    platform::setTwipsGeometry(*cmdModify, 3960, 1200, 975, 495);

    cmdOK = widgets::makePictureButton(this, "cmdOK", widgets::Picture::Ok, QStringLiteral("OK"));
    platform::setTwipsGeometry(*cmdOK, 5280, 1440, 975, 615);
    CmdClose = widgets::makePictureButton(this, "CmdClose", widgets::Picture::Exit,
                                          QStringLiteral("Exit"));
    platform::setTwipsGeometry(*CmdClose, 5280, 3120, 975, 615);
    Image1 = widgets::makePicture(this, "Image1", widgets::Picture::MakerLogo);
    // Both logos share one top and are centred across the width: the maker logo at (6390 − 5535) /
    // 2 = 427, the customer logo at (6390 − 1620) / 2 = 2385. load hands both to applyLogoRule.
    platform::setTwipsGeometry(*Image1, (Width - 5535) / 2, LogoTop, 5535, 1275);
    Image2 = widgets::makePicture(this, "Image2", widgets::Picture::CustomerLogo);
    platform::setTwipsGeometry(*Image2, (Width - 1620) / 2, LogoTop, 1620, 1320);
    QMetaObject::connectSlotsByName(this);
}

void Revision::load() {
    widgets::applyLogoRule(*Image1, *Image2);
    for (int k = 0; k < Fields; ++k)
        platform::setProgramText(*txtRevision[k], mv().RevisionData.*RevisionFields[k].member);
}

void Revision::on_cmdModify_clicked() {
    widgets::guarded([this] {
        // The password dialog gets the level box itself, so a correct password unlocks it in this
        // dialog while it stays open.
        Password password(*txtRevision[LevelField], this);
        platform::dialogs().execModal(password);
    });
}

void Revision::on_cmdOK_clicked() {
    widgets::guarded([this] {
        // The level box's text is copied whether or not it was unlocked or changed.
        m_levelUpdate.setText(txtRevision[LevelField]->text());
        accept();
    });
}

void Revision::on_CmdClose_clicked() {
    reject();
}

} // namespace calibration
