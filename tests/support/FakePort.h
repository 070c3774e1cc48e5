#pragma once

#include "CommPort.h"
#include "VirtualClock.h"

#include <QByteArray>
#include <QList>
#include <functional>

// A serial port on the virtual clock, for timing rules: bytes arrive at chosen
// virtual times, and a wait for input moves the clock to the next arrival or
// to the end of the wait. Everything sent is recorded with its time.
class FakePort : public platform::CommPort {
public:
    struct Sent {
        double time;
        QByteArray bytes;
    };

    explicit FakePort(VirtualClock& clock) : m_clock(clock) {}

    // Bytes that become readable `delay` seconds from now.
    void arrive(const QByteArray& bytes, double delay = 0);
    // Called with every output; may schedule answers with arrive().
    void onOutput(std::function<void(const QByteArray&)> reply) { m_reply = std::move(reply); }
    const QList<Sent>& sent() const { return m_sent; }

    void setPortOpen(bool open) override { m_open = open; }
    bool portOpen() const override { return m_open; }
    void output(const QByteArray& bytes) override;
    int inBufferCount() override;
    void clearInBuffer() override;
    QByteArray input() override;
    bool waitForInput(int ms) override;

protected:
    void applySettings() override {}

private:
    struct Pending {
        double time;
        QByteArray bytes;
    };
    void deliverDue();

    VirtualClock& m_clock;
    bool m_open = true;
    QByteArray m_buffer;
    QList<Pending> m_pending; // kept in time order
    QList<Sent> m_sent;
    std::function<void(const QByteArray&)> m_reply;
};
