// The break-in's cadence with the bootloader check's window on a real
// display: the window runs a whole check against a simulated controller whose
// bootloader wakes at break-in cycle 400; every write of the sequence is timed
// where the program makes it (the goal), and its arrival where the simulator
// reads it (beside it: the simulator's own thread adds its wake-ups).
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
#include <sys/syscall.h>
#include <thread>
#include <unistd.h>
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

// Every write of the sequence in this process, timed as it is made.
constexpr int MaxWrites = 1024;
double writeTimes[MaxWrites];
std::atomic<int> writeCount{0};

double steadyMs() {
    timespec t{};
    ::clock_gettime(CLOCK_MONOTONIC, &t);
    return t.tv_sec * 1000.0 + t.tv_nsec / 1e6;
}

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

struct Figures {
    double mean = 0, p99 = 0, shortest = 0, longest = 0;
    std::size_t gaps = 0;
};

Figures figuresOf(const std::vector<double>& times) {
    std::vector<double> gaps;
    for (std::size_t i = 1; i < times.size(); ++i)
        gaps.push_back(times[i] - times[i - 1]);
    if (gaps.empty())
        return {};
    std::sort(gaps.begin(), gaps.end());
    return {std::accumulate(gaps.begin(), gaps.end(), 0.0) / gaps.size(),
            gaps[(gaps.size() * 99) / 100], gaps.front(), gaps.back(), gaps.size()};
}

} // namespace

// The program's writes pass through here on their way to the kernel.
extern "C" ssize_t write(int fd, const void* buf, size_t n) {
    const QByteArray& seq = programming::BreakInSequence;
    if (n == static_cast<size_t>(seq.size()) && std::memcmp(buf, seq.constData(), n) == 0) {
        const int i = writeCount.fetch_add(1);
        if (i < MaxWrites)
            writeTimes[i] = steadyMs();
    }
    return ::syscall(SYS_write, fd, buf, n);
}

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

    const std::vector<double> written(writeTimes,
                                      writeTimes + std::min(writeCount.load(), MaxWrites));
    const Figures w = figuresOf(written);
    const Figures a = figuresOf(arrivals(boot.sim().transcript()));
    const char* mode = stalling ? "window thread stalling 50 ms every 200 ms" : "no stalls";
    if (w.gaps == 0) {
        std::printf("break-in (%s): no sequence was written (platform %s)\n", mode,
                    qPrintable(QGuiApplication::platformName()));
        return 1;
    }
    const double bound = stalling ? LongestGapStallingMs : LongestGapMs;
    const bool met = std::abs(w.mean - programminglimits::BreakInPeriodMs) <= MeanToleranceMs &&
                     w.longest <= bound;
    std::printf("break-in on platform %s, %s: %zu sequences written (%d after the controller "
                "woke at %d)\n"
                "  gaps between writes:   mean %.2f ms, 99th percentile %.2f ms, shortest %.2f ms, "
                "longest %.2f ms\n"
                "  gaps between arrivals: mean %.2f ms, 99th percentile %.2f ms, shortest %.2f ms, "
                "longest %.2f ms\n"
                "  goal (writes): mean 20 +- 1 ms, none over %.0f ms: %s\n",
                qPrintable(QGuiApplication::platformName()), mode, written.size(),
                boot.breakInsHeard() - CaughtAt, CaughtAt, w.mean, w.p99, w.shortest, w.longest,
                a.mean, a.p99, a.shortest, a.longest, bound, met ? "met" : "MISSED");
    return met ? 0 : 1;
}
