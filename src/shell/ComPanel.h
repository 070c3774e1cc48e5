#pragma once

#include <QLabel>

class QProgressBar;

namespace shell {

// The connection status panel (SSComPort) of the set-up dialogs: a raised
// panel whose caption tells how the connection stands, holding the "POWER ON
// TARGET" label and the probe bar, both hidden until the probes run.
class ComPanel : public QLabel {
    Q_OBJECT
public:
    // widthTwips: the panel's width, which the probe bar spans.
    ComPanel(QWidget* parent, int widthTwips);

    // Sets the caption in bold and shows it at once, also while the work
    // that set it keeps window events from running.
    void setBoldCaption(const QString& caption);

    QLabel* LabelComm;
    QProgressBar* ProgressBarComm;
};

} // namespace shell
