// A FLASH download of a 64 KiB listing against the simulated bootloader on a
// line paced at 38400 baud: its time against the line's bound (every
// character sent and received, 10 bits each) and its CPU time against its
// wall time.
#include "BootOperations.h"
#include "BootloaderSim.h"
#include "Clock.h"
#include "CpuTime.h"
#include "ListingItems.h"
#include "ModuleValues.h"
#include "RuntimeError.h"
#include "SRecords.h"
#include "SerialCommPort.h"
#include "Settings.h"
#include "Waits.h"

#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

constexpr int Baud = 38400;
constexpr int ListingBytes = 64 * 1024;
constexpr int BitsPerChar = 10;

struct QuietDisplay : programming::OperationDisplay {
    void setBarMax(int) override {}
    void setBarValue(int) override {}
    void setLabel(const QString&) override {}
    void yield() override { platform::yieldOnce(); }
};

// The FLASH download writes no parameters.
struct NoImage : programming::ParameterImage {
    void setParameter(const QString& name, const QVariant&) override {
        throw platform::RuntimeError(platform::ErrorKind::MemberNotFound, name);
    }
    void saveS19(const QString& path) override {
        throw platform::RuntimeError(platform::ErrorKind::MemberNotFound, path);
    }
};

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QTemporaryDir folder;
    platform::setSettingsFolder(folder.path());

    BootloaderSim boot;
    boot.setRunning(BootloaderSim::Running::Bootloader);
    boot.sim().setBaudRate(Baud);
    boot.setLinePacing(true);
    platform::saveSetting("Ports", "COM1", boot.sim().devicePath());

    QByteArray data;
    for (int k = 0; k < ListingBytes; ++k)
        data += char((k * 2654435761u) >> 24);
    const QByteArray listing = srec::listing(data, 0x10000);
    mv().ProgramFile = folder.filePath("bench.s19");
    QFile file(mv().ProgramFile);
    if (!file.open(QIODevice::WriteOnly) || file.write(listing) != listing.size())
        return 1;
    file.close();

    platform::SerialCommPort port;
    port.setCommPort(1);
    port.setHandshaking(platform::Handshaking::XOnXOff);
    port.setSettings(QStringLiteral("38400,N,8,1"));
    port.setPortOpen(true);
    QuietDisplay display;
    NoImage image;
    programming::BootOperations ops(port, display, display, image);
    ops.FlashErase();
    if (ops.OperationOK != programming::OperationTrue) {
        std::printf("FLASH erase failed\n");
        return 1;
    }

    // Characters on the line: every item, and the answer to each but the header.
    const QList<QByteArray> items = programming::ListingItems::split(listing);
    qint64 chars = 0;
    for (const QByteArray& item : items)
        chars += item.size() + (item.startsWith("S0") ? 0 : 1);
    const double bound = double(chars) * BitsPerChar / Baud;

    const double wall = platform::clock().now();
    const double cpu = threadCpuSeconds();
    ops.FlashProgram();
    const double usedCpu = threadCpuSeconds() - cpu;
    const double usedWall = platform::clock().now() - wall;
    const bool same = boot.loader().flash() == srec::memoryOf(listing);
    std::printf("FLASH download of %d bytes in %lld records at %d baud: %s, memory %s\n",
                ListingBytes, static_cast<long long>(items.size() - 2), Baud,
                ops.OperationOK == programming::OperationTrue ? "passed" : "FAILED",
                same ? "matches the listing" : "DIFFERS");
    std::printf("wall %.3f s against the line's bound %.3f s (%lld characters): %+.2f %% "
                "(goal within 1 %%)\n",
                usedWall, bound, static_cast<long long>(chars), 100.0 * (usedWall - bound) / bound);
    // Per record, the time beyond its characters: from one record's arrival
    // at the simulator to the next, less the record and its answer. The
    // median shows the steady cost when the machine is busy with other work.
    const QList<ControllerSim::Received> heard = boot.sim().transcript();
    std::vector<double> extra;
    qsizetype at = 1; // after the erase command
    for (qsizetype k = 0; k + 1 < items.size() && at + items[k].size() < heard.size(); ++k) {
        const qsizetype next = at + items[k].size();
        if (k > 0)
            extra.push_back((heard[next].time - heard[at].time) -
                            double(items[k].size() + 1) * BitsPerChar / Baud);
        at = next;
    }
    if (!extra.empty()) {
        std::sort(extra.begin(), extra.end());
        const double median = extra[extra.size() / 2];
        std::printf("beyond the line per record: median %.0f us, so %+.2f %% of the bound "
                    "at that median\n",
                    median * 1e6, 100.0 * median * double(extra.size()) / bound);
    }
    std::printf("CPU %.3f s = %.2f %% of wall (goal under 2 %%)\n", usedCpu,
                100.0 * usedCpu / usedWall);
    return same && ops.OperationOK == programming::OperationTrue ? 0 : 1;
}
