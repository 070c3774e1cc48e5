// What the parameter download costs on a 9600 baud line: a listing of 200
// records of size 2 against the simulator, which hears each command only once
// its characters have crossed the line and sends its replies paced. The total
// time is set against the line bound (every character sent and received, 10
// bits each, at 9600 baud); the CPU time of the program's thread against the
// wall time.
#include "Clock.h"
#include "ControllerSim.h"
#include "CpuTime.h"
#include "ModuleValues.h"
#include "MonitorDownload.h"
#include "MonitorSim.h"
#include "SerialCommPort.h"
#include "Settings.h"

#include <QCoreApplication>
#include <QTemporaryDir>
#include <cstdio>

namespace {

constexpr int Records = 200;
constexpr int Baud = 9600;

struct QuietDisplay : programming::MonitorDisplay {
    void setOperation(const QString&) override {}
    void setBarMaximum(int) override {}
    void setBarValue(int) override {}
    void showResult(const QString& caption, QRgb) override { result = caption; }
    void addListPar(const QString&) override {}
    void addListParError(const QString&) override {}
    void showRestart() override {}
    void beep() override {}
    QString result;
};

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QTemporaryDir settings;
    QTemporaryDir folder;
    qputenv("XDG_CONFIG_HOME", settings.path().toLocal8Bit());

    ControllerSim sim;
    MonitorSim monitor(sim);
    monitor.paceLine(Baud);
    monitor.setParameterCrc(0x12AB);
    platform::saveSetting("Ports", "COM1", sim.devicePath());

    QByteArray listing = "0\r\n";
    for (int i = 0; i < Records; ++i)
        listing +=
            QByteArray("2,P") + QByteArray::number(i) + ',' + QByteArray::number(i * 7) + "\r\n";
    const QString path = folder.filePath("param.txt");
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(listing) != listing.size())
        return 1;
    file.close();
    mv().ParameterFile = path;

    platform::SerialCommPort port;
    QuietDisplay display;
    programming::MonitorDownload download(port, display, QString());

    const double wall = platform::clock().now();
    const double cpu = threadCpuSeconds();
    const auto outcome = download.run(QStringLiteral("12AB"));
    const double usedCpu = threadCpuSeconds() - cpu;
    const double usedWall = platform::clock().now() - wall;
    if (outcome != programming::MonitorDownload::Outcome::Finished || display.result != "PASS") {
        std::printf("download failed\n");
        return 1;
    }

    // Characters on the line: the CRC check ("C" 4 digits CR, one CR back),
    // per byte a write (8 out, 1 back) and a read (6 out, 2 back).
    const int bytes = Records * 2;
    const int characters = 6 + 1 + bytes * (8 + 1) + bytes * (6 + 2);
    const double bound = characters * 10.0 / Baud;
    std::printf("Download of %d records of size 2 at %d baud: %.3f s, line bound %.3f s "
                "(%d characters): %+.2f %% (goal within 5 %%)\n",
                Records, Baud, usedWall, bound, characters, 100.0 * (usedWall - bound) / bound);
    std::printf("CPU %.3f s of %.3f s wall = %.2f %% (goal under 2 %%)\n", usedCpu, usedWall,
                100.0 * usedCpu / usedWall);
    return 0;
}
