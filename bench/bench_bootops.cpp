// A FLASH download of a 64 KiB listing against the simulated bootloader on a
// line paced at 38400 baud: its time against the line's bound (every
// character sent and received, 10 bits each) and its CPU time against its
// wall time, and where the time per record beyond the line goes.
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

// The serial layer with the time each output began and ended, and for each
// input when the program first saw its characters waiting and when the
// input returned them.
struct TimedPort : platform::SerialCommPort {
    std::vector<double> outputs;
    std::vector<double> outputsDone;
    std::vector<double> arrivals;
    std::vector<double> inputs;

    void output(const QByteArray& bytes) override {
        outputs.push_back(platform::clock().now());
        SerialCommPort::output(bytes);
        outputsDone.push_back(platform::clock().now());
        seen = 0;
    }
    int inBufferCount() override {
        const int count = SerialCommPort::inBufferCount();
        if (count > 0 && seen == 0)
            seen = platform::clock().now();
        return count;
    }
    bool waitForCount(int n, double deadline, bool letEventsRun) override {
        const bool some = SerialCommPort::waitForCount(n, deadline, letEventsRun);
        if (some && seen == 0)
            seen = platform::clock().now();
        return some;
    }
    QByteArray input() override {
        QByteArray bytes = SerialCommPort::input();
        inputs.push_back(platform::clock().now());
        arrivals.push_back(seen == 0 ? inputs.back() : seen);
        seen = 0;
        return bytes;
    }

private:
    double seen = 0;
};

double median(std::vector<double> values) {
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

// The FLASH download writes no parameters.
struct NoImage : programming::ParameterImage {
    void setParameter(const QString& name, const QVariant&) override {
        throw platform::RuntimeError(platform::ErrorKind::MemberNotFound, name);
    }
    QVariant parameter(const QString& name) override {
        throw platform::RuntimeError(platform::ErrorKind::MemberNotFound, name);
    }
    int parameterSize(const QString& name) override {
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

    TimedPort port;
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
    // Per data record, the time beyond its characters and its answer, from
    // the program's output of one record to its output of the next, in four
    // legs: the record crossing to the simulator (the pseudo-terminal and the
    // simulator's thread waking); the simulator answering later than the
    // paced line would (the record's and the answer's characters); the answer
    // crossing back until the program has read it; the program sending the
    // next record. The medians show the steady cost on a busy machine.
    const QList<ControllerSim::Received> heard = boot.sim().transcript();
    qsizetype at = 1 + items[0].size(); // after the erase command and the header
    // From the first data record on.
    port.outputs.erase(port.outputs.begin(), port.outputs.begin() + 2); // erase and header
    port.outputsDone.erase(port.outputsDone.begin(), port.outputsDone.begin() + 2);
    const auto beforeFirst = [&](double t) { return t < port.outputs.front(); };
    const auto erased =
        std::find_if_not(port.inputs.begin(), port.inputs.end(), beforeFirst) - port.inputs.begin();
    for (std::vector<double>* times : {&port.inputs, &port.arrivals})
        times->erase(times->begin(), times->begin() + erased);
    QList<ControllerSim::Sent> answers = boot.sim().sent();
    answers.removeIf([&](const ControllerSim::Sent& a) { return beforeFirst(a.time); });
    std::vector<double> beyond, writing, crossing, answering, returning, reading, sending;
    for (qsizetype k = 1; k + 2 < items.size(); ++k) {
        const qsizetype r = k - 1; // data record number
        if (r + 1 >= qsizetype(port.outputs.size()) || r >= qsizetype(port.inputs.size()) ||
            r >= qsizetype(port.arrivals.size()) || r >= answers.size() || at >= heard.size())
            break;
        const double line = double(items[k].size() + 1) * BitsPerChar / Baud;
        beyond.push_back(port.outputs[r + 1] - port.outputs[r] - line);
        writing.push_back(port.outputsDone[r] - port.outputs[r]);
        crossing.push_back(heard[at].time - port.outputsDone[r]);
        answering.push_back(answers[r].time - heard[at].time - line);
        returning.push_back(port.arrivals[r] - answers[r].time);
        reading.push_back(port.inputs[r] - port.arrivals[r]);
        sending.push_back(port.outputs[r + 1] - port.inputs[r]);
        at += items[k].size();
    }
    const double perRecord = median(beyond);
    std::printf("beyond the line per record: median %.0f us, so %+.2f %% of the bound at that "
                "median\n",
                perRecord * 1e6, 100.0 * perRecord * double(beyond.size()) / bound);
    std::printf("  medians: program writes the record %.0f us; it reaches the simulator "
                "%.0f us; simulator answers beyond the paced line %.0f us; answer reaches the "
                "program's wait %.0f us; program reads it %.0f us; program to the next record "
                "%.0f us\n",
                median(writing) * 1e6, median(crossing) * 1e6, median(answering) * 1e6,
                median(returning) * 1e6, median(reading) * 1e6, median(sending) * 1e6);
    std::printf("CPU %.3f s = %.2f %% of wall (goal under 2 %%)\n", usedCpu,
                100.0 * usedCpu / usedWall);
    return same && ops.OperationOK == programming::OperationTrue ? 0 : 1;
}
