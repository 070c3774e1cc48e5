#pragma once

#include <QByteArray>
#include <QString>

#include "SharedNames.h"

namespace platform {
class CommPort;
}

namespace programming {

// Sent while the operator powers the target on: the bootloader that catches
// it stays in charge instead of starting the application.
inline const QByteArray BreakInSequence = QByteArrayLiteral("\x99\xB5\x12\x5C");
// The bootloader's banners; an answer holds one when either occurs in it
// exactly, letter case included.
inline const QString NewBanner = QStringLiteral("NEW Bootloader");
inline const QString KaldenBanner = QStringLiteral("KALDEN Bootloader");
bool holdsBanner(const QString& answer);

// Shown during the break-in.
inline const QString PowerOnCaption = QStringLiteral("POWER ON TARGET");

// What the check shows while it runs: the break-in's "POWER ON TARGET"
// caption and its count-down bar.
class BootDisplay {
public:
    virtual ~BootDisplay();
    // Shows or hides the break-in caption and bar together.
    virtual void setBreakInVisible(bool visible) = 0;
    // Sets the caption and paints it at once.
    virtual void setBreakInCaption(const QString& caption) = 0;
    // The count-down value; it shows at the next paintBreakIn().
    virtual void setBreakInCount(int counter) = 0;
    // Paints the count-down as it stands, at once.
    virtual void paintBreakIn() = 0;
    // Lets pending window events run once.
    virtual void yield() = 0;
};

// The bootloader check's dialogue with the controller on the window's port:
// the window reads that settle the port, the controller's address and the
// guard codes, then the probe for a bootloader at 9600 and 38400 baud with
// its speed menu, and the break-in while the target is powered on.
//
// Results go to the module-wide values BootType, BootSettings, EepromByBoot,
// DeviceAddress and HalvornMode. Failures (a port that does not open, an
// address that is no number from 0 to 127, which DeviceAddress never takes)
// are platform::RuntimeError; the port may be left open then, for its owner
// to close.
class BootCheck {
public:
    BootCheck(platform::CommPort& port, BootDisplay& display);

    // BootType empty and EepromByBoot False, so both describe this check.
    void begin();

    // Settles the port (38400 baud for a "415 / 627" that answers window 0,
    // else 9600), reads the address from window 503, writes the guard codes
    // where due, closes the port and gives the controller a second.
    void readControllerWindows();

    // NewBoot when a bootloader answered the probe, or the second probe after
    // a break-in that brought more than two characters; else "".
    QString PowerOnDetect();

    // Sends BreakInSequence once a period on the open port until a banner
    // came or all cycles are spent, counting down on the display; returns
    // everything received meanwhile. The port's own sender keeps the period,
    // so neither painting nor a busy display delays a send.
    QByteArray sendBreakIn();

    // The bootloader's answer read last; after the detection, the answer to
    // the probe's closing carriage return.
    const QString& BootAnswer() const { return m_bootAnswer; }

private:
    QString ProbeBootloader();
    void SpeedMenu();
    // Clears the receive buffer and sets port number, handshaking and settings.
    void preparePort(const QString& settings);
    void send(const QByteArray& bytes);
    void readAnswer();

    platform::CommPort& m_port;
    BootDisplay& m_display;
    QString m_bootAnswer;
};

// The bootloader's name as the window shows it: from the first "K" of the
// answer its 21 characters, else from the first "N" its 18 (a banner and the
// four characters after it). RuntimeError when neither letter occurs.
QString bootCaption(const QString& answer);

} // namespace programming
