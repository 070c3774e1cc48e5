// Times the Tessaro loader on a listing of 30 000 records and the writing of
// a full 1025-byte EEPROM image; prints the load's peak memory as well.
// Goals on the development machine: load under 30 ms, write under 1 ms.
#include "ParameterListing.h"
#include "S19Writer.h"

#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

using namespace tessaro;

namespace {

constexpr int Records = 30000;
constexpr int Rounds = 15;

// One field of /proc/self/status in kB.
long statusKb(const char* field) {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind(field, 0) == 0)
            return std::stol(line.substr(std::string(field).size()));
    return -1;
}

// Starts a fresh peak-memory measurement (resets VmHWM to the current RSS).
bool resetPeak() {
    std::ofstream clear("/proc/self/clear_refs");
    clear << "5";
    return bool(clear);
}

void writeFile(const QString& path, const QByteArray& content) {
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly) || f.write(content) != content.size())
        qFatal("cannot write %s", qPrintable(path));
}

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

template <typename F> std::vector<double> timeRounds(F&& body) {
    std::vector<double> ms;
    for (int i = 0; i < Rounds; ++i) {
        QElapsedTimer t;
        t.start();
        body();
        ms.push_back(t.nsecsElapsed() / 1e6);
    }
    return ms;
}

} // namespace

int main() {
    QTemporaryDir dir;
    const QString listingPath = dir.filePath("listing.txt");
    QByteArray listing = "&H400\r\n";
    for (int k = 0; k < Records; ++k)
        listing += QStringLiteral(" %1 , PARAM_%2 , %3\r\n")
                       .arg((k % 3 == 0) ? 4 : (k % 3 == 1 ? 2 : 1))
                       .arg(k)
                       .arg((k * 7919) % 30000 - 15000)
                       .toLatin1();
    writeFile(listingPath, listing);

    // Peak memory of one load, from a fresh listing object.
    long peakKb = -1;
    {
        const long before = statusKb("VmRSS:");
        ParameterListing listingObject;
        if (resetPeak()) {
            listingObject.load(listingPath);
            peakKb = statusKb("VmHWM:") - before;
        }
    }

    ParameterListing loaded;
    const auto loadMs = timeRounds([&] {
        if (loaded.load(listingPath) != LoadOK)
            qFatal("the benchmark listing did not load");
    });

    // A full image: 256 four-byte records and one more byte.
    QList<t_param> full;
    for (int k = 0; k < 256; ++k)
        full.append({QStringLiteral("P%1").arg(k), 4, std::int32_t(k * 0x01010101u)});
    full.append({QStringLiteral("LAST"), 1, 255});
    const QString imagePath = dir.filePath("tmp.s19");
    QByteArray text;
    const auto recordsMs =
        timeRounds([&] { text = s19::recordText(s19::eepromImage(full), 0x400); });
    const auto saveMs = timeRounds([&] { s19::save(full, 0x400, imagePath); });

    std::printf("listing: %d records, %lld bytes\n", Records,
                static_cast<long long>(listing.size()));
    std::printf("load:  median %.2f ms, best %.2f ms (goal < 30 ms)\n", median(loadMs),
                *std::min_element(loadMs.begin(), loadMs.end()));
    if (peakKb >= 0)
        std::printf("load peak memory: %ld kB above the resident size before it\n", peakKb);
    else
        std::printf("load peak memory: not measurable here (/proc/self/clear_refs)\n");
    std::printf("image (1025 bytes, %lld characters of S-records):\n",
                static_cast<long long>(text.size()));
    std::printf("  build in memory: median %.3f ms, best %.3f ms\n", median(recordsMs),
                *std::min_element(recordsMs.begin(), recordsMs.end()));
    std::printf("  SaveS19 to file: median %.3f ms, best %.3f ms (goal < 1 ms)\n", median(saveMs),
                *std::min_element(saveMs.begin(), saveMs.end()));
    return 0;
}
