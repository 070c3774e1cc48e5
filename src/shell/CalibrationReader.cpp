/*
 * CalibrationReader talks to the controller over a CommPort through ReadWindow and WriteWindow and
 * shows progress on a BackupDisplay. connect opens the port, trying the fast line first for
 * Model415, and probes with a count-down. readCalibration writes and reads the listed windows into
 * mv().CalibValues, then the identification tables into mv().RevisionData, and sets BackupState to
 * Done only when every step succeeds. closingSteps reopens at the slow speed, switches speeds
 * through a count-down while the controller stays silent, then makes the final writes.
 */
#include "CalibrationReader.h"

#include "CommPort.h"
#include "Dialogs.h"
#include "ModuleValues.h"
#include "ProductCodes.h"
#include "RuntimeError.h"
#include "SharedNames.h"
#include "ShellLimits.h"
#include "WindowProtocol.h"

using namespace shelllimits;

namespace shell {

namespace {

using productcodes::ProductCode;
using results::DataReply;
using results::NoReply;

constexpr bool Quiet = true;
constexpr bool Loud = false;

// An identification or revision window and the member it fills.
struct IdentificationWindow {
    std::int16_t window;
    QString RevisionRecord::*member;
    bool storedWhenEmpty;
};

using R = RevisionRecord;
const IdentificationWindow EveryCustomer[] = {
    {319, &R::RevPartNumber, true},
    {323, &R::RevSerialNumber, true},
    {325, &R::RevModifLevel, true},
};
const IdentificationWindow KaldenPump[] = {
    {320, &R::RevPumpModel, true},
    {321, &R::RevPumpSpecial, true},
    {322, &R::RevPumpSerialNumber, true},
    {324, &R::RevMechModLevel, true},
};
// storedWhenEmpty is false here, so an empty reply keeps the value already stored.
const IdentificationWindow KaldenProcess[] = {
    {326, &R::RevOperator, false},     {327, &R::RevLineBench, false},
    {328, &R::RevTestStarting, false}, {329, &R::RevProcessNum, false},
    {335, &R::RevBoundary, false},
};
const IdentificationWindow Revisions[] = {
    {400, &R::RevCrcProgram, false},     {401, &R::RevCrcBootloader, false},
    {402, &R::RevCrcParListing, false},  {404, &R::RevCrcParStructure, false},
    {406, &R::RevProgramListing, false}, {407, &R::RevParamListing, false},
};

void readingIncomplete(const QString& cause = QString()) {
    platform::MsgBox(QStringLiteral("Calibration reading incomplete."),
                     platform::MsgStyle::Critical, QString(), cause);
}

void emptyValue(const QString& name) {
    platform::MsgBox(QStringLiteral("Invalid Calibration Data. Parameter ") + name +
                         QStringLiteral(" is empty"),
                     platform::MsgStyle::Critical);
}

// From the closing steps' count-down on, a failing step is skipped.
template <typename Step> void skipFailure(Step step) {
    try {
        step();
    } catch (const platform::RuntimeError&) {
    }
}

} // namespace

CalibrationReader::CalibrationReader(platform::CommPort& port, BackupDisplay& display)
    : m_port(port), m_display(display) {}

void CalibrationReader::openPort(const QString& settings) {
    // Every setting is applied before the port opens.
    m_port.setCommPort(portSetting());
    m_port.setInputLen(1);
    m_port.clearInBuffer();
    m_port.setHandshaking(platform::Handshaking::None);
    m_port.setSettings(settings);
    m_port.setPortOpen(true);
}

std::int16_t CalibrationReader::probe() {
    QString discarded;
    // Window 0 serves as the probe; only the kind of reply matters.
    return ReadWindow(m_port, 0, discarded, Quiet);
}

bool CalibrationReader::countDown(const std::function<std::int16_t()>& probeOnce,
                                  const std::function<void()>& afterFailure) {
    // Each failure runs afterFailure and lowers the bar by one; once it reaches zero the result is
    // false.
    for (int left = ProbeCount;;) {
        if (probeOnce() == DataReply)
            return true;
        afterFailure();
        m_display.setProbeBar(--left, ProbeCount);
        if (left == 0)
            return false;
    }
}

bool CalibrationReader::connect() {
    m_display.showProbes(true);
    m_display.setProbeBar(ProbeCount, ProbeCount);
    m_display.yieldOnce();

    bool open = false;
    // Model415 tries the fast line first; a probe without data closes the port and falls back to
    // the slow line.
    if (mv().DeviceModel == models::Model415) {
        openPort(lines::Fast);
        open = probe() == DataReply;
        if (!open)
            m_port.setPortOpen(false);
    }
    if (!open)
        openPort(lines::Slow);

    // Mx40 is not probed: the open port alone counts as connected.
    if (mv().DeviceModel == models::Mx40)
        return true;
    return countDown([this] { return probe(); }, [] {});
}

bool CalibrationReader::readIdentification() {
    // Stops at the first window that fails; the && chain below then skips every later table.
    const auto read = [this](const auto& windows) {
        for (const IdentificationWindow& w : windows) {
            QString text;
            if (ReadWindow(m_port, w.window, text, Quiet) != DataReply)
                return false;
            if (w.storedWhenEmpty || !text.isEmpty())
                mv().RevisionData.*w.member = text;
        }
        return true;
    };
    const bool kalden = mv().CurrentCustomer == customers::Kalden;
    // Process windows are read only for Kalden models other than Mx40 and Model415.
    const bool processData =
        mv().DeviceModel != models::Mx40 && mv().DeviceModel != models::Model415;
    return read(EveryCustomer) && (!kalden || read(KaldenPump)) &&
           (!kalden || !processData || read(KaldenProcess)) && read(Revisions);
}

void CalibrationReader::writeRecord(const WindowRecord& record) {
    // The value written is the param text without its last character.
    WriteWindow(m_port, recordWindow(record), record.param.chopped(1), Quiet);
}

void CalibrationReader::readCalibration(const QList<WindowRecord>& records) {
    const bool meridallo = mv().CurrentCustomer == customers::Meridallo;
    // This reading overwrites the values a complete one left: until it is
    // complete itself, nothing vouches for them.
    mv().BackupState = backupstate::Undecided;
    // The index of the last read record: five read records give 4, and none gives -1.
    mv().CalibLast = static_cast<std::int16_t>(readRecordCount(records) - 1);
    qsizetype next = 0; // the record the reading is at
    // A reading that stops leaves no window of the list as a write in its
    // middle set it: the list's last write to each window it wrote goes out
    // before the stop is told.
    const auto stop = [&](const std::function<void()>& tell) {
        for (const WindowRecord& r : closingWrites(records, next))
            writeRecord(r);
        tell();
    };
    try {
        // Meridallo writes the unlock code and the 949 and 506 codes before reading, then rewrites
        // 949 and 506 afterward.
        if (meridallo) {
            productcodes::writeCode(m_port, 502, ProductCode::UnlockCode, Loud);
            productcodes::writeCode(m_port, 949, ProductCode::Window949Code, Loud);
            productcodes::writeCode(m_port, 506, ProductCode::Window506Code, Loud);
        }

        // k counts only read records, so write records take no slot in CalibValues.
        std::size_t k = 0;
        for (; next < records.size(); ++next) {
            const WindowRecord& r = records[next];
            if (isWriteRecord(r)) {
                writeRecord(r);
                continue;
            }
            QString text;
            if (ReadWindow(m_port, recordWindow(r), text, Quiet) != DataReply)
                return stop([] { readingIncomplete(); });
            if (text.isEmpty())
                return stop([&r] { emptyValue(r.param); });
            mv().CalibValues.at(k++) = text;
        }

        if (meridallo) {
            productcodes::writeCode(m_port, 949, ProductCode::Window949Code, Loud);
            productcodes::writeCode(m_port, 506, ProductCode::Window506Code, Loud);
        }
        // Here the whole list ran, so no closing writes are needed, and BackupState stays
        // Undecided.
        if (!readIdentification())
            return readingIncomplete();
        mv().BackupState = backupstate::Done;
    } catch (const platform::RuntimeError& e) {
        // A port that is gone is the dialog's port failure: no line is there
        // to take the closing writes.
        if (e.kind() == platform::ErrorKind::DeviceIO ||
            e.kind() == platform::ErrorKind::PortNotOpen)
            throw;
        // Any other port error gets the closing writes, then the operator sees its message.
        stop([&e] { readingIncomplete(e.message()); });
    }
}

void CalibrationReader::switchSpeed() {
    skipFailure([this] { m_port.setPortOpen(false); });
    // Any setting other than lines::Fast switches to Fast.
    const bool fast = m_port.settings().toUpper() == lines::Fast;
    skipFailure([this, fast] { m_port.setSettings(fast ? lines::Slow : lines::Fast); });
    skipFailure([this] { m_port.setPortOpen(true); });
}

bool CalibrationReader::closingSteps() {
    openPort(lines::Slow);
    bool countingDown = false;
    // Only a silent controller starts the count-down; any other reply goes on at the slow speed.
    if (probe() == NoReply) {
        // Failures are skipped only once the count-down has begun; reopening
        // at 38400 is still a port failure of its own.
        m_port.setPortOpen(false);
        m_port.setSettings(lines::Fast);
        m_port.setPortOpen(true);
        countingDown = true;
        m_display.showProbes(true);
        m_display.setProbeBar(ProbeCount, ProbeCount);
        m_display.yieldOnce();
        const auto probeSkipping = [this] {
            std::int16_t result = NoReply;
            skipFailure([this, &result] { result = probe(); });
            return result;
        };
        if (!countDown(probeSkipping, [this] { switchSpeed(); }))
            return false;
    }
    // Before a count-down, a failing step reaches the caller's portFailed; after one, it is
    // skipped.
    const auto step = [countingDown](auto&& run) {
        if (countingDown)
            skipFailure(run);
        else
            run();
    };

    if (mv().DeviceModel != models::Mx40) {
        step([this] { WriteWindow(m_port, 8, QStringLiteral("0"), Loud); });
        step([this] { WriteWindow(m_port, 0, QStringLiteral("0"), Loud); });
    }
    step([this] {
        QString text;
        // Window 108 is rewritten only when it reads exactly "000006".
        if (ReadWindow(m_port, 108, text, Quiet) == DataReply && text == QLatin1String("000006"))
            WriteWindow(m_port, 108, QStringLiteral("000004"), Loud);
    });
    step([this] { m_port.setPortOpen(false); });
    return true;
}

} // namespace shell
