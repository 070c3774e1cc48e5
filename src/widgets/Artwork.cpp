/*
 * Builds picture labels and picture buttons from a picture's path and names each one for screen
 * readers. It also chooses which of the two logos shows for the current edition.
 */
#include "Artwork.h"

#include "ModuleValues.h"
#include "SharedNames.h"

#include <QHash>
#include <QIcon>
#include <QLabel>
#include <QPixmap>
#include <QToolButton>

namespace widgets {

namespace {

constexpr int ButtonPictureSize = 32;

// What a picture shows, told to screen readers.
QString describe(const QString& picture) {
    static const QHash<QString, QString> names = {
        {Picture::Emblem, QStringLiteral("Korvath emblem")},
        {Picture::Pump, QStringLiteral("Pump")},
        {Picture::MakerLogo, QStringLiteral("Korvath logo")},
        {Picture::CustomerLogo, QStringLiteral("KALDEN logo")},
    };
    // A picture not in the table gets an empty name.
    return names.value(picture);
}

} // namespace

QLabel* makePicture(QWidget* parent, const QString& name, const QString& picture) {
    auto* label = new QLabel(parent);
    label->setObjectName(name);
    label->setPixmap(QPixmap(picture));
    label->setAccessibleName(describe(picture));
    label->setAlignment(Qt::AlignCenter);
    return label;
}

QToolButton* makePictureButton(QWidget* parent, const QString& name, const QString& picture,
                               const QString& tooltip) {
    auto* button = new QToolButton(parent);
    button->setObjectName(name);
    button->setIcon(QIcon(picture));
    // Button pictures are drawn at 32 by 32 pixels, whatever size their file has.
    button->setIconSize(QSize(ButtonPictureSize, ButtonPictureSize));
    button->setToolTip(tooltip);
    button->setAccessibleName(tooltip);
    button->setFocusPolicy(Qt::StrongFocus);
    return button;
}

void applyLogoRule(QWidget& image1, QWidget& image2) {
    // Exactly one logo shows: the second when the edition's code equals the KALDEN code, and the
    // first for any other code, the empty one included.
    const bool customer = mv().CustomerCode == customers::Kalden;
    image2.setVisible(customer);
    image1.setVisible(!customer);
}

} // namespace widgets
