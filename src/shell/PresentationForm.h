#pragma once

#include <QFrame>

class QLabel;
class QTimer;

namespace shell {

class DeviceJobWindows;

// "Build:" with the major and minor version and the revision (1.1.9 gives
// "Build:1.1 rev.9").
QString buildText(int major, int minor, int revision);

// The splash: build and edition logo for two seconds, then the main window.
class PresentationForm : public QFrame {
    Q_OBJECT
public:
    // jobWindows: handed on to the main window; it outlives both windows.
    explicit PresentationForm(DeviceJobWindows& jobWindows, QWidget* parent = nullptr);

    // The start-up window's Load: settings, build label, height and logos,
    // and the timer that opens the main window.
    void load();

private slots:
    void on_Timer1_timeout();

private:
    void unload();

    QLabel* Image0;
    QLabel* Image1;
    QLabel* Image2;
    QLabel* BuildLbl;
    QTimer* Timer1;
    DeviceJobWindows& m_jobWindows;
};

} // namespace shell
