#pragma once

#include <QDialog>

class QGroupBox;
class QLabel;
class QRadioButton;
class QToolButton;

namespace shell {

class ComPanel;

// "Customer": the first window of a device job. The operator states for
// which customer the controller is upgraded; KALDEN goes on to the
// applications dialog at once, the others after agreeing to back up the
// calibration. Closing it abandons the job (BackupState stays Undecided).
class Customers : public QDialog {
    Q_OBJECT
public:
    explicit Customers(QWidget* parent = nullptr);

    // Logos, and the options the current edition offers.
    void load();

private slots:
    void on_cmdOK_clicked();
    void on_CmdClose_clicked();

private:
    void showApplications();
    // The option ticked. With none ticked: the one option an edition of a
    // single customer shows, since it serves no other; where all three show,
    // none (OK takes it as ZOQ's empty code).
    const QRadioButton* chosenOption() const;

    QGroupBox* Frame1;
    QRadioButton* Option1;
    QRadioButton* Option2;
    QRadioButton* Option3;
    QToolButton* cmdOK;
    QToolButton* CmdClose;
    ComPanel* SSComPort;
    QLabel* Image1;
    QLabel* Image2;
    QRadioButton* m_ownOption = nullptr; // the single option shown, if so
};

// The device job's customer step: Customers, shown modally over mainForm.
void showCustomers(QWidget& mainForm);

} // namespace shell
