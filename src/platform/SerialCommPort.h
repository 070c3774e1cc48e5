#pragma once
#include "CommPort.h"

#include <QSerialPort>
#include <system_error>

namespace platform {

// The serial-port control on a real device (or a pseudo-terminal) through
// QSerialPort. Output leaves at once; the receive count first pulls what the
// kernel holds. A device that vanishes closes the port at once, also while
// the program idles in an event loop, so a dead line never keeps the thread
// busy; the loss is handed to the caller at its next call. The port shows no
// message box: a box would run window events inside waits that must not.
class PLATFORM_EXPORT SerialCommPort : public CommPort {
public:
    SerialCommPort();
    ~SerialCommPort() override;

    void setPortOpen(bool open) override;
    bool portOpen() const override;
    void output(const QByteArray& bytes) override;
    int inBufferCount() override;
    void clearInBuffer() override;
    QByteArray input() override;
    bool waitForCount(int n, double deadline, bool letEventsRun) override;
    // The sender writes the device's own descriptor from its thread; this
    // thread alone calls the port meanwhile, to read.
    int outputPaced(const QByteArray& bytes, int periodMs, int times,
                    const std::function<bool(int sent)>& watch) override;

protected:
    // Lets every byte written leave the line before its settings change or
    // it closes: a UART changed under a byte still in it garbles the byte.
    // Bounded by the line time of what is queued and a margin for what the
    // UART or adapter holds: a device that stopped the line (XOFF) and died
    // must not hold the program. What has not left by then is dropped and
    // that told (DeviceIO); a device lost meanwhile is told as the loss.
    void drain() override;
    void applySettings() override;

private:
    QString openFailureCause(const QString& device) const;
    void onError(QSerialPort::SerialPortError error);
    // Closes a port whose device is gone (`what` tells how, after "the
    // device"); the loss waits for the next call.
    void closeLost(const QString& what);
    // After each call into the port: a loss it met is thrown now.
    void throwIfLost();
    // Before each call: a loss met meanwhile is thrown once; a closed port
    // is an error.
    void requireOpen();
    // Bytes the kernel still holds for the line; a device that cannot tell
    // is lost (and 0 returned).
    qint64 kernelQueued();
    // The device's own wait for its last characters, within ms; false when
    // they had not left by then.
    bool drainLastCharacters(int ms);
    // The error of a wait or sender whose thread could not be started.
    RuntimeError cannotStart(const QString& what, const std::system_error& e) const;
    // Sleeps in the kernel until an event comes or ms pass, running the
    // events that came.
    void sleepUntilEvent(int ms);
    // A setting not accepted is an error naming the device, the setting and
    // the cause (by default the port's own words).
    void require(bool accepted, const QString& setting, QString cause = {});
    // The character format must be the one asked for, not a near one.
    void verifyFormat(const SerialSettings& s);

    QSerialPort m_port;
    QString m_device;    // as opened: QSerialPort names a device without its folder
    QString m_lossCause; // the device vanished: why, until reported
    bool m_lossReported = true;
};

} // namespace platform
