// The break-in's cadence as the program keeps it with its window on a real
// display: the bootloader check's window runs a whole check against a
// simulated controller whose bootloader wakes at the last break-in cycle, and
// every write of the break-in sequence is timed where the program makes it.
// Run it on the display to judge, e.g. a virtual one with the accessibility
// bridge on (see README, Benchmarks). Exits 1 when the cadence misses its goal.
#include "BootCheck.h"
#include "BootTypeForm.h"
#include "BootloaderSim.h"
#include "Clock.h"
#include "ModuleValues.h"
#include "ProgrammingLimits.h"
#include "SerialCommPort.h"
#include "Settings.h"

#include <QApplication>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <numeric>
#include <vector>

namespace {

// Goal: the sequences leave 20 ms apart on average, none more than 30 ms
// after the one before.
constexpr double MeanToleranceMs = 1.0;
constexpr double LongestGapMs = 30.0;

// The real port, noting the time of each break-in write as it is made.
class TimedPort : public platform::SerialCommPort {
public:
    std::vector<double> writes;

    void output(const QByteArray& bytes) override {
        if (bytes == programming::BreakInSequence)
            writes.push_back(m_steady.now());
        SerialCommPort::output(bytes);
    }

private:
    platform::SteadyClock m_steady;
};

} // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QTemporaryDir settings;
    platform::setSettingsFolder(settings.path());

    BootloaderSim boot;
    boot.setRunning(BootloaderSim::Running::Application);
    boot.powerOnAtBreakIn(programminglimits::BreakInCycles);
    boot.sim().setWindow(503, "0");
    platform::saveSetting("Ports", "COM1", boot.sim().devicePath());
    mv().CustomerCode = QStringLiteral("1349");

    auto port = std::make_unique<TimedPort>();
    const TimedPort& timed = *port;
    programming::BootTypeForm form(nullptr, std::move(port));
    form.load();
    form.unload();

    std::vector<double> gaps;
    for (std::size_t i = 1; i < timed.writes.size(); ++i)
        gaps.push_back((timed.writes[i] - timed.writes[i - 1]) * 1000.0);
    if (gaps.empty()) {
        std::printf("break-in: no sequence was sent (platform %s)\n",
                    qPrintable(QGuiApplication::platformName()));
        return 1;
    }
    const double mean = std::accumulate(gaps.begin(), gaps.end(), 0.0) / gaps.size();
    std::vector<double> sorted = gaps;
    std::sort(sorted.begin(), sorted.end());
    const double p99 = sorted[(sorted.size() * 99) / 100];
    const double longest = sorted.back();
    const bool met = std::abs(mean - programminglimits::BreakInPeriodMs) <= MeanToleranceMs &&
                     longest <= LongestGapMs;
    std::printf("break-in writes on platform %s: %zu gaps, mean %.2f ms, 99th percentile "
                "%.2f ms, longest %.2f ms (goal: mean 20 +- 1 ms, none over 30 ms): %s\n",
                qPrintable(QGuiApplication::platformName()), gaps.size(), mean, p99, longest,
                met ? "met" : "MISSED");
    return met ? 0 : 1;
}
