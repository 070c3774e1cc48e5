#pragma once

#include "BootOperations.h"

class QLabel;
class QProgressBar;

namespace programming {

// One progress bar of the programming window with the label above it, as the
// bootloader operations show their progress on it.
class OperationBar : public OperationDisplay {
public:
    void attach(QProgressBar& bar, QLabel& label);

    void setBarMax(int max) override;
    void setBarValue(int value) override;
    void setLabel(const QString& text) override;
    void yield() override;

private:
    QProgressBar* m_bar = nullptr;
    QLabel* m_label = nullptr;
};

} // namespace programming
