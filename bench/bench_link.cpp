// What the window protocol costs on a real serial line, against the controller
// simulator: the CPU time a ReadWindow uses while a silent controller keeps it
// waiting, and the delay from a reply's last byte to ReadWindow returning.
#include "Clock.h"
#include "ControllerSim.h"
#include "CpuTime.h"
#include "ModuleValues.h"
#include "SerialCommPort.h"
#include "Settings.h"
#include "WindowProtocol.h"

#include <QCoreApplication>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

constexpr int SilentReads = 3;
constexpr int TimedReads = 50;
// The simulator holds each reply back this long, so that ReadWindow is
// already waiting when it comes, as with a real controller.
constexpr int ReplyDelayMs = 20;

void benchSilentController(ControllerSim& sim, platform::CommPort& port) {
    sim.setSilent(true);
    for (int i = 0; i < SilentReads; ++i) {
        mv().HalvornMode = false;
        QString data;
        const double wall = platform::clock().now();
        const double cpu = threadCpuSeconds();
        ReadWindow(port, 8, data, true);
        const double usedCpu = threadCpuSeconds() - cpu;
        const double usedWall = platform::clock().now() - wall;
        std::printf("ReadWindow on a silent controller: wall %.3f s, CPU %.4f s = %.3f %% "
                    "(goal under 2 %%)\n",
                    usedWall, usedCpu, 100.0 * usedCpu / usedWall);
    }
    sim.setSilent(false);
}

void benchReplyDelay(ControllerSim& sim, platform::CommPort& port) {
    sim.setWindow(8, "12");
    sim.setReplyDelay(ReplyDelayMs);
    mv().HalvornMode = false;
    std::vector<double> delays;
    for (int i = 0; i < TimedReads; ++i) {
        sim.clearTranscript();
        QString data;
        if (ReadWindow(port, 8, data, true) != 0)
            continue;
        const double returned = platform::clock().now();
        const QList<ControllerSim::Received> got = sim.transcript();
        if (got.isEmpty())
            continue;
        // The reply's last byte left the simulator ReplyDelayMs after the
        // request's last byte came in (no pacing: the reply leaves at once).
        const double lastReplyByte = got.back().time + ReplyDelayMs / 1000.0;
        delays.push_back((returned - lastReplyByte) * 1000.0);
    }
    if (delays.empty()) {
        std::printf("Reply delay: no read was answered\n");
        return;
    }
    std::sort(delays.begin(), delays.end());
    std::printf("Reply's last byte to ReadWindow returning: median %.3f ms, min %.3f ms, "
                "max %.3f ms over %zu reads (goal: median under 2 ms)\n",
                delays[delays.size() / 2], delays.front(), delays.back(), delays.size());
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QTemporaryDir settings;
    platform::setSettingsFolder(settings.path());

    ControllerSim sim;
    platform::saveSetting("Ports", "COM1", sim.devicePath());
    platform::SerialCommPort port;
    port.setCommPort(1);
    port.setInputLen(1);
    port.setPortOpen(true);

    benchSilentController(sim, port);
    benchReplyDelay(sim, port);
    return 0;
}
