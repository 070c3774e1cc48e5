// The break-in's cadence as the controller sees it, with the bootloader
// check's window on a real display: the window runs a whole check against a
// simulated controller whose bootloader wakes at break-in cycle 400, and the
// gaps between the sequences' arrivals are measured on the simulator's side.
// With --stall the program's window thread stops for 50 ms every 200 ms, as
// behind a slow display or a screen reader walking the window tree.
// Run it on the display to judge, e.g. a virtual one with the accessibility
// bridge on (see README, Benchmarks). Exits 1 when the cadence misses its goal.
#include "BootCheck.h"
#include "BootTypeForm.h"
#include "BootloaderSim.h"
#include "ModuleValues.h"
#include "ProgrammingLimits.h"
#include "Settings.h"

#include <QApplication>
#include <QTemporaryDir>
#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <mutex>
#include <numeric>
#include <optional>
#include <pthread.h>
#include <thread>
#include <vector>

namespace {

constexpr int CaughtAt = 400;
// Goal: the sequences arrive 20 ms apart on average, none more than 30 ms
// after the one before; with the window thread stalling, none more than 25 ms.
constexpr double MeanToleranceMs = 1.0;
constexpr double LongestGapMs = 30.0;
constexpr double LongestGapStallingMs = 25.0;
constexpr int StallMs = 50;
constexpr int StallEveryMs = 200;

void stallHere(int) {
    const timespec stall{0, StallMs * 1000000L};
    ::nanosleep(&stall, nullptr); // async-signal-safe
}

// Stops one thread for StallMs every StallEveryMs, wherever it is.
class Staller {
public:
    explicit Staller(pthread_t target) {
        struct sigaction sa {};
        sa.sa_handler = stallHere;
        sa.sa_flags = SA_RESTART;
        ::sigaction(SIGUSR1, &sa, nullptr);
        m_thread = std::thread([this, target] {
            std::unique_lock lock(m_mutex);
            while (!m_cv.wait_for(lock, std::chrono::milliseconds(StallEveryMs),
                                  [this] { return m_stop; }))
                ::pthread_kill(target, SIGUSR1);
        });
    }
    ~Staller() {
        {
            std::lock_guard lock(m_mutex);
            m_stop = true;
        }
        m_cv.notify_all();
        m_thread.join();
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_cv;
    bool m_stop = false;
    std::thread m_thread;
};

// When each break-in sequence's first byte reached the controller, in ms.
std::vector<double> arrivals(const QList<ControllerSim::Received>& transcript) {
    const QByteArray& seq = programming::BreakInSequence;
    std::vector<double> times;
    for (qsizetype i = 0; i + seq.size() <= transcript.size(); ++i) {
        bool whole = true;
        for (qsizetype j = 0; whole && j < seq.size(); ++j)
            whole = transcript[i + j].byte == static_cast<unsigned char>(seq[j]);
        if (whole) {
            times.push_back(transcript[i].time * 1000.0);
            i += seq.size() - 1;
        }
    }
    return times;
}

} // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    const bool stalling = app.arguments().contains(QStringLiteral("--stall"));
    QTemporaryDir settings;
    platform::setSettingsFolder(settings.path());

    BootloaderSim boot;
    boot.setRunning(BootloaderSim::Running::Application);
    boot.powerOnAtBreakIn(CaughtAt);
    boot.sim().setWindow(503, "0");
    platform::saveSetting("Ports", "COM1", boot.sim().devicePath());
    mv().CustomerCode = QStringLiteral("1349");

    {
        std::optional<Staller> staller;
        if (stalling)
            staller.emplace(::pthread_self());
        programming::BootTypeForm form;
        form.load();
        form.unload();
    }

    const std::vector<double> times = arrivals(boot.sim().transcript());
    std::vector<double> gaps;
    for (std::size_t i = 1; i < times.size(); ++i)
        gaps.push_back(times[i] - times[i - 1]);
    const char* mode = stalling ? "window thread stalling 50 ms every 200 ms" : "no stalls";
    if (gaps.empty()) {
        std::printf("break-in (%s): no sequence reached the controller (platform %s)\n", mode,
                    qPrintable(QGuiApplication::platformName()));
        return 1;
    }
    const double mean = std::accumulate(gaps.begin(), gaps.end(), 0.0) / gaps.size();
    std::vector<double> sorted = gaps;
    std::sort(sorted.begin(), sorted.end());
    const double p99 = sorted[(sorted.size() * 99) / 100];
    const double longest = sorted.back();
    const double bound = stalling ? LongestGapStallingMs : LongestGapMs;
    const bool met =
        std::abs(mean - programminglimits::BreakInPeriodMs) <= MeanToleranceMs && longest <= bound;
    std::printf("break-in on platform %s, %s: %zu sequences (%d after the controller woke at "
                "%d), %zu gaps: mean %.2f ms, 99th percentile %.2f ms, shortest %.2f ms, "
                "longest %.2f ms (goal: mean 20 +- 1 ms, none over %.0f ms): %s\n",
                qPrintable(QGuiApplication::platformName()), mode, times.size(),
                boot.breakInsHeard() - CaughtAt, CaughtAt, gaps.size(), mean, p99, sorted.front(),
                longest, bound, met ? "met" : "MISSED");
    return met ? 0 : 1;
}
