#pragma once

#include <QString>

class QLabel;
class QToolButton;
class QWidget;

namespace widgets {

// The program's pictures, compiled in.
namespace Picture {
inline const QString Emblem = QStringLiteral(":/artwork/emblem.png");
inline const QString Pump = QStringLiteral(":/artwork/pump.png");
inline const QString MakerLogo = QStringLiteral(":/artwork/maker-logo.png");
inline const QString CustomerLogo = QStringLiteral(":/artwork/customer-logo.png");
inline const QString Config = QStringLiteral(":/artwork/config.png");
inline const QString Device = QStringLiteral(":/artwork/device.png");
inline const QString Exit = QStringLiteral(":/artwork/exit.png");
inline const QString Ok = QStringLiteral(":/artwork/ok.png");
inline const QString ScrollUp = QStringLiteral(":/artwork/scroll-up.png");
inline const QString ScrollDown = QStringLiteral(":/artwork/scroll-down.png");
inline const QString Close = QStringLiteral(":/artwork/close.png");
} // namespace Picture

// A picture control named `name`, showing `picture` centred at its own size
// and named for screen readers by what it shows.
QLabel* makePicture(QWidget* parent, const QString& name, const QString& picture);

// A picture button: a picture and no caption. The tooltip also names it for
// screen readers and automation.
QToolButton* makePictureButton(QWidget* parent, const QString& name, const QString& picture,
                               const QString& tooltip);

// The logo rule on CustomerCode: "1349" shows the customer's logo (image2)
// and hides the maker's (image1); every other code, "" too, the reverse.
void applyLogoRule(QWidget& image1, QWidget& image2);

} // namespace widgets
