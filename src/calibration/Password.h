#pragma once

#include <QDialog>

class QLineEdit;
class QToolButton;

namespace calibration {

// "Password" (or "Customer Settings" in the first-start mode): the
// modification password unlocks the hardware modification level on the
// revision panel; in the mode "Customer" the typed text becomes the customer
// code of the current operation.
class Password : public QDialog {
    Q_OBJECT
public:
    // level: the revision panel's hardware modification level box.
    Password(QLineEdit& level, QWidget* parent = nullptr);

private slots:
    void on_cmdOK_clicked();

private:
    QLineEdit& m_level;
    QLineEdit* txtPassword;
    QToolButton* cmdOK;
};

} // namespace calibration
