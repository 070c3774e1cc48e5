// Arbitrary bytes as the reply to a window request: the reply wait must end
// within its bounds, without a crash, whatever comes.
//
// Input: one flags byte, then the reply.
//   bit 0: Halvorn framing          bit 1: InputLen 0 (else 1)
//   bit 2: the reply comes in pieces bit 3: through a quiet ReadWindow
// In pieces, each piece is a header byte (low four bits + 1: its length; high
// four bits: the gap before it in tenths of a second) and then its bytes.
#include "FakePort.h"
#include "FuzzCheck.h"
#include "ModuleValues.h"
#include "VirtualClock.h"
#include "WindowProtocol.h"

#include <cstdint>
#include <cstdlib>

namespace {

constexpr std::size_t MaxInput = 4096;
// Every attempt ends within the 5 s bound; waits end on whole milliseconds.
constexpr double AttemptBound = 5.0 + 0.002;
constexpr int ReadAttempts = 4;

void scheduleReply(FakePort& port, const QByteArray& reply, bool inPieces) {
    if (!inPieces) {
        port.arrive(reply);
        return;
    }
    double at = 0;
    for (qsizetype i = 0; i < reply.size();) {
        const auto header = static_cast<unsigned char>(reply[i++]);
        at += 0.1 * (header >> 4);
        const qsizetype length = (header & 0x0F) + 1;
        port.arrive(reply.mid(i, length), at);
        i += length;
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* bytes, std::size_t size) {
    if (size == 0 || size > MaxInput)
        return 0;
    const std::uint8_t flags = bytes[0];
    const QByteArray reply(reinterpret_cast<const char*>(bytes + 1),
                           static_cast<qsizetype>(size - 1));
    const bool inPieces = flags & 0x04;

    static VirtualClock clock;
    clock.set(1000.0);
    platform::setClock(&clock);
    mv().HalvornMode = flags & 0x01;
    mv().DeviceAddress = 0;
    FakePort port(clock);
    port.setInputLen(flags & 0x02 ? 0 : 1);

    QString data;
    const double start = clock.now();
    if (flags & 0x08) {
        // Only the first request is answered; the retries meet silence.
        bool answered = false;
        port.onOutput([&](const QByteArray&) {
            if (!answered)
                scheduleReply(port, reply, inPieces);
            answered = true;
        });
        const std::int16_t result = ReadWindow(port, 8, data, true);
        require(result >= -2 && result <= 255);
        require(result == 0 || result == -2 || data.isEmpty());
        require(clock.now() - start <= ReadAttempts * AttemptBound);
    } else {
        scheduleReply(port, reply, inPieces);
        const std::int16_t result = ReceiveReply(port, data);
        require(result >= -1 && result <= 255);
        require(result == 0 || data.isEmpty());
        require(clock.now() - start <= AttemptBound);
    }
    require(data.size() < 300);
    platform::setClock(nullptr);
    return 0;
}
