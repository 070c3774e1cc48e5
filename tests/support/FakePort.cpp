#include "FakePort.h"

#include <algorithm>

void FakePort::arrive(const QByteArray& bytes, double delay) {
    const Pending p{m_clock.now() + delay, bytes};
    auto at = std::upper_bound(m_pending.begin(), m_pending.end(), p.time,
                               [](double t, const Pending& q) { return t < q.time; });
    m_pending.insert(at, p);
}

void FakePort::deliverDue() {
    while (!m_pending.isEmpty() && m_pending.first().time <= m_clock.now())
        m_buffer += m_pending.takeFirst().bytes;
}

void FakePort::output(const QByteArray& bytes) {
    m_sent.append({m_clock.now(), bytes});
    if (m_reply)
        m_reply(bytes);
}

int FakePort::inBufferCount() {
    deliverDue();
    return static_cast<int>(m_buffer.size());
}

void FakePort::clearInBuffer() {
    deliverDue();
    m_buffer.clear();
}

QByteArray FakePort::input() {
    deliverDue();
    const qsizetype n = inputLen() == 0 ? m_buffer.size() : std::min<qsizetype>(inputLen(), m_buffer.size());
    const QByteArray out = m_buffer.left(n);
    m_buffer.remove(0, n);
    return out;
}

bool FakePort::waitForInput(int ms) {
    deliverDue();
    if (!m_buffer.isEmpty())
        return true;
    const double end = m_clock.now() + ms / 1000.0;
    if (!m_pending.isEmpty() && m_pending.first().time <= end) {
        m_clock.set(std::max(m_clock.now(), m_pending.first().time));
        deliverDue();
        return true;
    }
    m_clock.set(end);
    return false;
}
