/*
 * Builds one "Revision Panel" group box with a label and a read-only box for each Field, in enum
 * order, each box starting as ten blanks. Side decides the object names and accessible names.
 * Current boxes keep the names in Rows and update boxes get "Upd" appended. Labels are numbered
 * from the current or update column of Rows. Callers reach the rows through box and label, hide a
 * row's label and box together with setRowVisible, and paint a differing box yellow with mark.
 */
#include "RevisionPanel.h"

#include "Twips.h"

#include <QLabel>
#include <QLineEdit>

namespace calibration {

namespace {

struct RowNames {
    const char* box;
    int currentLabel;
    int updateLabel;
};

// Indexed by Field, so the entries must keep the enum's order; the two numbers give each side's
// label its object name.
const std::array<RowNames, FieldCount> Rows{{
    {"txtPartNumber", 3, 8},
    {"txtSerial", 4, 7},
    {"txtModifLev", 5, 6},
    {"txtPumpModel", 18, 9},
    {"txtPumpSpecial", 19, 10},
    {"txtPumpSerialNumber", 20, 11},
    {"txtMechModLev", 21, 12},
    {"txtOperator", 22, 13},
    {"txtLineBench", 23, 14},
    {"txtTestStarting", 24, 15},
    {"txtProcessNum", 25, 16},
    {"txtBoundary", 26, 17},
}};

// Rows stand this far apart, the first this far below the panel's top.
constexpr int RowStep = 360;
constexpr int LabelLeft = 120;
constexpr int LabelWidth = 2520;
constexpr int LabelHeight = 255;
constexpr int BoxLeft = 2700;
constexpr int BoxWidth = 1515;
constexpr int BoxHeight = 285;

const QString DesignText(10, QLatin1Char(' '));

} // namespace

RevisionPanel::RevisionPanel(Side side, QWidget* parent)
    : QGroupBox(QStringLiteral("Revision Panel"), parent) {
    const bool current = side == Side::Current;
    setObjectName(current ? "Frame3" : "Frame4");
    for (int f = 0; f < FieldCount; ++f) {
        const QString caption = fieldInfo(Field(f)).caption;
        // Row f starts at 360·(f + 1) twips: PartNumber at 360 and Boundary (f = 11) at 4320.
        const int top = RowStep * (f + 1);

        auto* box = new QLineEdit(DesignText, this);
        box->setObjectName(QLatin1String(Rows[f].box) + (current ? "" : "Upd"));
        box->setReadOnly(true);
        box->setAccessibleName(caption + (current ? QStringLiteral(" in the listing")
                                                  : QStringLiteral(" read from the controller")));
        platform::setTwipsGeometry(*box, BoxLeft, top, BoxWidth, BoxHeight);

        // Rows 1 to 3 of the current panel carry a colon.
        auto* label = new QLabel(current && f <= ModifLevel ? caption + ':' : caption, this);
        label->setObjectName(
            QStringLiteral("Label%1").arg(current ? Rows[f].currentLabel : Rows[f].updateLabel));
        label->setBuddy(box);
        platform::setTwipsGeometry(*label, LabelLeft, top, LabelWidth, LabelHeight);
        platform::fitCaption(*label);

        m_boxes[f] = box;
        m_labels[f] = label;
    }
}

void RevisionPanel::setRowVisible(Field field, bool visible) {
    m_boxes[field]->setVisible(visible);
    m_labels[field]->setVisible(visible);
}

// Only the Base colour is changed, and nothing here sets it back, so a marked box stays yellow on
// this panel.
void RevisionPanel::mark(Field field) {
    QPalette palette = m_boxes[field]->palette();
    palette.setColor(QPalette::Base, QColor(Qt::yellow));
    m_boxes[field]->setPalette(palette);
}

} // namespace calibration
