/*
 * Builds the SSComPort status panel as a raised, centred label that owns two hidden children
 * placed in twips: the "POWER ON TARGET" label and a probe bar without text. setBoldCaption later
 * bolds and repaints only the panel's own caption.
 */
#include "ComPanel.h"

#include "Twips.h"

#include <QProgressBar>

namespace shell {

ComPanel::ComPanel(QWidget* parent, int widthTwips) : QLabel(parent) {
    setObjectName("SSComPort");
    setFrameStyle(QFrame::Panel | QFrame::Raised);
    setAlignment(Qt::AlignCenter);

    LabelComm = new QLabel(QStringLiteral("POWER ON TARGET"), this);
    LabelComm->setObjectName("LabelComm");
    LabelComm->setAlignment(Qt::AlignCenter);
    // Only the panel's own caption turns bold.
    QFont regular = LabelComm->font();
    regular.setBold(false);
    LabelComm->setFont(regular);
    LabelComm->hide();
    platform::setTwipsGeometry(*LabelComm, 2160, 120, 1935, 255);
    platform::fitCaption(*LabelComm);

    ProgressBarComm = new QProgressBar(this);
    ProgressBarComm->setObjectName("ProgressBarComm");
    ProgressBarComm->setTextVisible(false);
    ProgressBarComm->setAccessibleName(QStringLiteral("Connection attempts left"));
    ProgressBarComm->hide();
    // The bar starts 120 twips in and is 240 twips narrower than the panel, so a 5775-twip panel
    // gets a bar from 120 to 5655, with equal margins.
    platform::setTwipsGeometry(*ProgressBarComm, 120, 360, widthTwips - 240, 255);
}

void ComPanel::setBoldCaption(const QString& caption) {
    QFont f = font();
    f.setBold(true);
    setFont(f);
    setText(caption);
    repaint();
}

} // namespace shell
