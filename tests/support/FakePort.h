#pragma once

#include "CommPort.h"
#include "VirtualClock.h"

#include <QByteArray>
#include <QList>
#include <functional>

// A serial port on the virtual clock, for timing rules: bytes arrive at chosen
// virtual times, and a wait for input moves the clock to the next arrival or
// to the end of the wait; a wait that lets window events run runs them before
// each move, and at least every platform::EventSliceMs of virtual time.
// Everything sent is recorded with its time.
//
// Paced output keeps the real port's order: a send, then the watch, which may
// stop it before the next.
//
// It fails as the real port does: output and reads on a closed port throw
// PortNotOpen, opening an open port throws PortAlreadyOpen, and vanish()
// loses the device: the port closes and the next call (an open or a close
// included) reports the loss once. Output leaves at once: nothing to drain.
// It starts open, for the protocol tests that take an open port.
class FakePort : public platform::CommPort {
public:
    struct Sent {
        double time;
        QByteArray bytes;
    };

    // What the port stands for in its messages, as a device path would.
    static constexpr const char* Device = "/dev/fake";

    explicit FakePort(VirtualClock& clock) : m_clock(clock) {}

    // Bytes that become readable `delay` seconds from now.
    void arrive(const QByteArray& bytes, double delay = 0);
    // Called with every output; may schedule answers with arrive().
    void onOutput(std::function<void(const QByteArray&)> reply) { m_reply = std::move(reply); }
    const QList<Sent>& sent() const { return m_sent; }
    // The device vanishes now, or `delay` seconds from now (while a wait runs).
    void vanish(double delay = 0);

    void setPortOpen(bool open) override;
    bool portOpen() const override { return m_open; }
    void output(const QByteArray& bytes) override;
    int inBufferCount() override;
    void clearInBuffer() override;
    QByteArray input() override;
    bool waitForCount(int n, double deadline, bool letEventsRun) override;
    // Sends in the calling thread on the virtual clock, on the real sender's
    // schedule; a watch that takes virtual time delays the next send as a
    // busy line would, and the schedule makes up for it.
    int outputPaced(const QByteArray& bytes, int periodMs, int times,
                    const std::function<bool(int sent)>& watch) override;

protected:
    void drain() override {}
    void applySettings() override {}

private:
    struct Pending {
        double time;
        QByteArray bytes;
    };
    void deliverDue();
    // As the real port: a loss is reported once, at the next call.
    void throwIfLost();
    // The same, then a closed port is an error.
    void requireOpen();

    VirtualClock& m_clock;
    bool m_open = true;
    QByteArray m_buffer;
    QList<Pending> m_pending; // kept in time order
    QList<Sent> m_sent;
    std::function<void(const QByteArray&)> m_reply;
    double m_vanishAt = -1; // < 0: the device stays
    bool m_lossPending = false;
};
