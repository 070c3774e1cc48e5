#pragma once

#include <QDialog>
#include <array>

class QLabel;
class QLineEdit;
class QToolButton;

namespace calibration {

// "Revision": the controller's identification and revision data as read
// before the upgrade. Only the hardware modification level can be changed,
// once the modification password was given; OK hands it to the calibration
// window's update box.
class Revision : public QDialog {
    Q_OBJECT
public:
    static constexpr int Fields = 9;
    static constexpr int LevelField = 2;

    // levelUpdate: the calibration window's txtModifLevUpd.
    Revision(QLineEdit& levelUpdate, QWidget* parent = nullptr);

    // Logo and the nine fields from the revision data.
    void load();

private slots:
    void on_cmdModify_clicked();
    void on_cmdOK_clicked();
    void on_CmdClose_clicked();

private:
    QLineEdit& m_levelUpdate;
    std::array<QLineEdit*, Fields> txtRevision;
    QToolButton* cmdModify;
    QToolButton* cmdOK;
    QToolButton* CmdClose;
    QLabel* Image1;
    QLabel* Image2;
};

} // namespace calibration
