/*
 * Widget helpers: a centred picture label, a focusable tool button with a 32-pixel icon whose
 * tooltip is also its accessible name, and the rule that chooses which of the two logos shows.
 */
#include "Artwork.h"

#include "ModuleValues.h"
#include "SharedNames.h"

#include <QIcon>
#include <QLabel>
#include <QPixmap>
#include <QToolButton>

namespace shell {

namespace {
constexpr int ButtonPictureSize = 32;
}

QLabel* makePicture(QWidget* parent, const QString& name, const QString& picture) {
    auto* label = new QLabel(parent);
    label->setObjectName(name);
    label->setPixmap(QPixmap(picture));
    label->setAlignment(Qt::AlignCenter);
    return label;
}

QToolButton* makePictureButton(QWidget* parent, const QString& name, const QString& picture,
                               const QString& tooltip) {
    auto* button = new QToolButton(parent);
    button->setObjectName(name);
    button->setIcon(QIcon(picture));
    button->setIconSize(QSize(ButtonPictureSize, ButtonPictureSize));
    button->setToolTip(tooltip);
    button->setAccessibleName(tooltip);
    button->setFocusPolicy(Qt::StrongFocus);
    return button;
}

// Exactly one logo shows: the second for the Kalden code, the first otherwise. It tests
// CustomerCode, while the dialogs compare CurrentCustomer.
void applyLogoRule(QWidget& image1, QWidget& image2) {
    const bool customer = mv().CustomerCode == customers::Kalden;
    image2.setVisible(customer);
    image1.setVisible(!customer);
}

} // namespace shell
