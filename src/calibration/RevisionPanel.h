#pragma once

#include "IdentificationLayouts.h"

#include <QGroupBox>
#include <array>

class QLabel;
class QLineEdit;

namespace calibration {

// One "Revision Panel" of the calibration window: a row of label and box per
// identification field. The current panel shows what the listing holds, the
// update panel what was read from the controller (the write-back's source).
class RevisionPanel : public QGroupBox {
    Q_OBJECT
public:
    enum class Side { Current, Update };

    RevisionPanel(Side side, QWidget* parent);

    QLineEdit& box(Field field) const { return *m_boxes[field]; }
    QLabel& label(Field field) const { return *m_labels[field]; }
    // A row is its label and its box together.
    void setRowVisible(Field field, bool visible);
    // The yellow of an update box whose text differs from its current twin.
    void mark(Field field);

private:
    std::array<QLineEdit*, FieldCount> m_boxes;
    std::array<QLabel*, FieldCount> m_labels;
};

} // namespace calibration
