#pragma once
#include "CommPort.h"

#include <QSerialPort>

namespace platform {

// The serial-port control on a real device (or a pseudo-terminal) through
// QSerialPort. Output leaves at once; the receive count first pulls what the
// kernel holds; a vanished device closes the port and is reported once.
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
    bool waitForInput(int ms) override;

    // True once the device vanished while open, until the next open.
    bool lost() const { return m_lost; }

protected:
    void applySettings() override;

private:
    QString openFailureCause(const QString& device) const;
    // Checks the port after an operation; a lost device closes it.
    void checkLoss();
    void requireOpen() const;

    QSerialPort m_port;
    QString m_device; // as opened: QSerialPort names a device without its folder
    bool m_lost = false;
};

} // namespace platform
