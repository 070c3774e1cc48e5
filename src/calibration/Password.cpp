#include "Password.h"

#include "Artwork.h"
#include "Dialogs.h"
#include "Guard.h"
#include "ModificationPassword.h"
#include "ModuleValues.h"
#include "Twips.h"

#include <QLabel>
#include <QLineEdit>
#include <QToolButton>

namespace calibration {

namespace {
const QString CustomerMode = QStringLiteral("Customer");
}

Password::Password(QLineEdit& level, QWidget* parent) : QDialog(parent), m_level(level) {
    setObjectName("Password");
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
    QMetaObject::connectSlotsByName(this);
}

void Password::on_cmdOK_clicked() {
    widgets::guarded([this] {
        if (mv().PasswordMode == CustomerMode) {
            mv().CurrentCustomer = txtPassword->text();
            accept();
        } else if (isModificationPassword(txtPassword->text())) {
            m_level.setEnabled(true);
            accept();
        } else if (platform::MsgBox(QStringLiteral("Wrong password!"),
                                    platform::MsgStyle::RetryCancel |
                                        platform::MsgStyle::Critical) !=
                   platform::MsgResult::Retry) {
            reject();
        }
    });
}

} // namespace calibration
