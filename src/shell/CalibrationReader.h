#pragma once

#include "WindowList.h"

#include <QString>
#include <cstdint>
#include <functional>

namespace platform {
class CommPort;
}

namespace shell {

// What the backup read shows while it connects; the applications dialog
// shows it on its status panel.
class BackupDisplay {
public:
    virtual ~BackupDisplay() = default;
    // Shows or hides "POWER ON TARGET" and the probe bar.
    virtual void showProbes(bool shown) = 0;
    virtual void setProbeBar(int value, int maximum) = 0;
    // Lets pending window events run once.
    virtual void yieldOnce() = 0;
};

// The calibration backup read on the serial line: connecting with the
// probes, reading the listed windows and the identification into the
// module-wide values, and the closing writes of the KALDEN edition.
//
// Failures of the port itself (opening, an unknown port number, a lost
// device) are thrown as platform::RuntimeError, except once the closing
// steps count down: there they are skipped.
class CalibrationReader {
public:
    CalibrationReader(platform::CommPort& port, BackupDisplay& display);

    // The port of setting "Port", one character per read, no handshaking,
    // the given line settings, opened.
    void openPort(const QString& settings);

    // Opens the port and probes the controller: a "415 / 627" first at
    // 38400, falling back to 9600; an "MX40" is not probed. True when the
    // controller answered; the port stays open at the speed it answered.
    // False after ProbeCount probes without a data reply.
    bool connect();

    // Writes and reads the listed windows of a checked list in file order,
    // then the identification and revision windows. BackupState is Undecided
    // from the start and becomes Done only when every read gave its text, so
    // an earlier complete reading never vouches for this one. A reading that
    // stops still sends the closing writes of the windows it wrote (see
    // closingWrites), then tells the stop. Throws only when the port is lost.
    void readCalibration(const QList<WindowRecord>& records);

    // The KALDEN edition's closing steps: finds the controller at 9600 or,
    // failing that, at alternating speeds, then resets windows 8 and 0
    // (not for "MX40") and turns window 108 from "000006" to "000004".
    // False when the count-down ran out.
    bool closingSteps();

private:
    std::int16_t probe();
    // Probes until a data reply, lowering the bar after each failure and
    // then running `afterFailure`. False when the bar reached 0.
    bool countDown(const std::function<std::int16_t()>& probeOnce,
                   const std::function<void()>& afterFailure);
    // Closes the port and reopens it at the other speed.
    void switchSpeed();
    bool readIdentification();
    void writeRecord(const WindowRecord& record);

    platform::CommPort& m_port;
    BackupDisplay& m_display;
};

} // namespace shell
