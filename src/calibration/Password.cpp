/*
 * Dialog with one masked password box and an OK button. In the "Customer" mode the typed text
 * becomes the current customer code and the dialog accepts with no check at all. In any other mode
 * the text is checked against the configured password: a match enables the level box the caller
 * passed in and accepts. Any other result shows "Wrong password!" with Retry and Cancel, plus an
 * explanation when no password is set or it cannot be read. Retry keeps the dialog open for
 * another try, and any other answer rejects it.
 */
#include "Password.h"

#include "Artwork.h"
#include "Dialogs.h"
#include "Guard.h"
#include "ModificationPassword.h"
#include "ModuleValues.h"
#include "Settings.h"
#include "Twips.h"

#include <QLabel>
#include <QLineEdit>
#include <QToolButton>

namespace calibration {

namespace {
const QString CustomerMode = QStringLiteral("Customer");

// What stands beneath "Wrong password!" when the typed text was never the
// cause: the operator cannot get past by trying again, the administrator can.
QString whyRefused(PasswordCheck check) {
    // Wrong and Matches give an empty text, so a mistyped password shows only the headline.
    switch (check) {
    case PasswordCheck::NotSet:
        return QStringLiteral("No modification password is set on this computer. The "
                              "administrator sets one by running korvath-password as root.");
    case PasswordCheck::Unreadable:
        return QStringLiteral("The modification password kept in %1 cannot be read: every user "
                              "must be able to read that file. The administrator sets the "
                              "password again by running korvath-password as root.")
            .arg(platform::systemSettingsFilePath());
    case PasswordCheck::Matches:
    case PasswordCheck::Wrong:
        break;
    }
    return QString();
}
} // namespace

Password::Password(QLineEdit& level, QWidget* parent) : QDialog(parent), m_level(level) {
    setObjectName("Password");
    // The title follows PasswordMode at construction, and on_cmdOK_clicked reads the mode again
    // when OK is pressed.
    setWindowTitle(mv().PasswordMode == CustomerMode ? QStringLiteral("Customer Settings")
                                                     : QStringLiteral("Password"));
    setAccessibleName(windowTitle());
    platform::resizeTwips(*this, 4680, 945);

    auto* label = new QLabel(QStringLiteral("Insert the correct password"), this);
    label->setObjectName("Label1");
    platform::setTwipsGeometry(*label, 360, 120, 2775, 255);
    txtPassword = new QLineEdit(this);
    txtPassword->setObjectName("txtPassword");
    txtPassword->setEchoMode(QLineEdit::Password);
    // Each typed character shows as "*", whatever the style's own mask.
    txtPassword->setStyleSheet(QStringLiteral("lineedit-password-character: 42"));
    txtPassword->setAccessibleName(label->text());
    label->setBuddy(txtPassword);
    platform::setTwipsGeometry(*txtPassword, 360, 360, 2775, 285);
    cmdOK = widgets::makePictureButton(this, "cmdOK", widgets::Picture::Ok, QStringLiteral("OK"));
    platform::setTwipsGeometry(*cmdOK, 3480, 240, 855, 495);

    // Enter in the box is OK.
    connect(txtPassword, &QLineEdit::returnPressed, this, &Password::on_cmdOK_clicked);
    // Enter in the box goes to the same slot as the button; the button's click is bound through
    // its object name "cmdOK".
    QMetaObject::connectSlotsByName(this);
}

void Password::on_cmdOK_clicked() {
    widgets::guarded([this] {
        if (mv().PasswordMode == CustomerMode) {
            // No check is made in this mode: any text, empty included, is taken as the customer
            // code.
            mv().CurrentCustomer = txtPassword->text();
            accept();
            return;
        }
        const PasswordCheck check = checkModificationPassword(txtPassword->text());
        if (check == PasswordCheck::Matches) {
            // m_level belongs to the caller's dialog, so it stays enabled after this dialog
            // closes.
            m_level.setEnabled(true);
            accept();
        } else if (platform::MsgBox(QStringLiteral("Wrong password!"),
                                    platform::MsgStyle::RetryCancel | platform::MsgStyle::Critical,
                                    QString(), whyRefused(check)) != platform::MsgResult::Retry) {
            // When Retry is chosen nothing happens here, and the dialog stays open with the typed
            // text still in the box.
            reject();
        }
    });
}

} // namespace calibration
