#pragma once
#include "PlatformExport.h"

#include <QByteArray>
#include <QString>
#include <functional>

namespace platform {

class RuntimeError;

enum class Handshaking { None, XOnXOff };

// Parsed form of a settings text such as "9600,N,8,1".
struct PLATFORM_EXPORT SerialSettings {
    int baudRate = 9600;
    char parity = 'N'; // N, E, O, M or S
    int dataBits = 8;
    double stopBits = 1; // 1, 1.5 or 2

    // Throws RuntimeError(InvalidPortSetting) on text the port cannot take.
    static SerialSettings parse(const QString& text);
};

// The serial-port control every window that talks to the controller owns.
// Characters are single bytes.
//
// output, inBufferCount, input and waitForCount on a closed port throw
// RuntimeError(PortNotOpen). A port whose device vanished closes itself at
// once; the next of those calls, or of opening and closing (or the one in
// progress, a close or settings change included), throws
// RuntimeError(DeviceIO) naming the port, the device and the cause, once;
// from then on it is a closed port like any other.
class PLATFORM_EXPORT CommPort {
public:
    virtual ~CommPort();

    // Port number n (1 = "COM1"); may change only while the port is closed.
    void setCommPort(int n);
    int commPort() const { return m_commPort; }

    // Applied at once when the port is open. Text the port cannot take, or
    // a setting the device refuses, throws RuntimeError(InvalidPortSetting)
    // and leaves the settings as they were.
    void setSettings(const QString& text);
    QString settings() const { return m_settingsText; }

    void setHandshaking(Handshaking h);
    Handshaking handshaking() const { return m_handshaking; }

    // 0: a read delivers every waiting character; 1: one character per read.
    void setInputLen(int n);
    int inputLen() const { return m_inputLen; }

    // Opening fails with a RuntimeError naming the device and the cause.
    // Closing lets the output leave first (see drain); the port ends closed
    // whatever that meets.
    virtual void setPortOpen(bool open) = 0;
    virtual bool portOpen() const = 0;

    virtual void output(const QByteArray& bytes) = 0;
    // Characters waiting to be read.
    virtual int inBufferCount() = 0;
    // Drops every waiting character; on a closed port there is none to drop.
    virtual void clearInBuffer() = 0;
    // Reads waiting characters as InputLen says (possibly none).
    virtual QByteArray input() = 0;
    // The one wait on the line: sleeps in the kernel until at least n
    // characters wait to be read or clock() reaches `deadline`, and tells
    // whether n wait. Returns at once when they already do. With
    // letEventsRun, window events that come meanwhile run as they come;
    // without, none runs.
    virtual bool waitForCount(int n, double deadline, bool letEventsRun) = 0;

    // Sends `bytes` up to `times` times, one every `periodMs` on a fixed
    // schedule, for a sequence whose cadence must hold whatever the calling
    // thread does: a sender of the port's own alone writes to the line
    // meanwhile, the first at once. The calling thread sleeps in the kernel
    // (no window events run) and calls `watch(sent)` with the sequences sent
    // so far after each send, when input comes, and once more when the period
    // after the last send has passed; `watch` reads the input it looks for
    // and returns false to stop the sending before the next send. Returns the
    // sequences sent. On every return and every exception (a lost device, an
    // error out of `watch`) the sender has stopped. With nothing to send
    // (`times` 0, no bytes) it returns 0 at once and `watch` is not called.
    virtual int outputPaced(const QByteArray& bytes, int periodMs, int times,
                            const std::function<bool(int sent)>& watch) = 0;

protected:
    // Lets the output still on its way leave the open port, within a bound,
    // before a setting changes. Throws what it met (a lost device, output it
    // had to drop); no setting has changed then.
    virtual void drain() = 0;
    // Puts the settings into force on the open port; throws
    // RuntimeError(InvalidPortSetting) naming what the device refused.
    virtual void applySettings() = 0;
    SerialSettings parsedSettings() const { return m_settings; }

    // The errors every port raises, in the same words.
    RuntimeError notOpenError() const;
    RuntimeError connectionLostError(const QString& device, const QString& cause) const;

private:
    // Changes one setting, put into force at once on an open port; a refusal
    // puts the one before back.
    template <typename T> void change(T& setting, T value);

    int m_commPort = 1;
    QString m_settingsText = QStringLiteral("9600,N,8,1");
    SerialSettings m_settings;
    Handshaking m_handshaking = Handshaking::None;
    int m_inputLen = 0;
};

// The device that stands for port number n on this machine: the value of
// "COM<n>" in settings section "Ports" when present, else /dev/ttyS<n-1>.
PLATFORM_EXPORT QString deviceForPort(int n);

} // namespace platform
