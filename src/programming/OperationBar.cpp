/*
 * Forwards OperationDisplay's progress calls to the bar and label that attach() stores. attach()
 * must run first, since both pointers start null; yield() gives one turn to platform::yieldOnce.
 */
#include "OperationBar.h"

#include "Waits.h"

#include <QLabel>
#include <QProgressBar>

namespace programming {

void OperationBar::attach(QProgressBar& bar, QLabel& label) {
    m_bar = &bar;
    m_label = &label;
}

void OperationBar::setBarMax(int max) {
    m_bar->setMaximum(max);
}

void OperationBar::setBarValue(int value) {
    m_bar->setValue(value);
}

void OperationBar::setLabel(const QString& text) {
    m_label->setText(text);
}

void OperationBar::yield() {
    platform::yieldOnce();
}

} // namespace programming
