/*
 * Simulates a controller that holds both an application and a bootloader on one ControllerSim
 * line. The line hands each chunk of text it hears outside window frames to hear(). hear() runs on
 * the simulator's thread and passes each byte, under m_mutex, to hearByte(). hearByte() looks for
 * the break-in sequence and then sends the byte to the application's probe handling, to the
 * FlashLoader or to the bootloader menu, depending on m_running. The FlashLoader's answers are
 * gathered with due times and sent only after the lock is released, with a sleep until each one is
 * due. Every state change the controller makes by itself is appended to m_changes, which is
 * guarded by the same mutex.
 */
#include "BootloaderSim.h"

#include <QStringList>
#include <algorithm>
#include <chrono>
#include <sys/prctl.h>
#include <thread>
#include <utility>

namespace {

constexpr unsigned char Cr = 0x0D;
// Compared with m_lastFour, the most recent bytes heard, in hearByte(), and used again to fold the
// sequence into one word in dialogue().
const QByteArray BreakIn = QByteArrayLiteral("\x99\xB5\x12\x5C");
constexpr int FastBaud = 38400;
constexpr unsigned char MonitorProbe = 'U';
constexpr unsigned char LeaveCommand = 'z';
// This window is read on every check; only the exact text "1" counts as a request for the monitor.
constexpr int MonitorModeWindow = 500;

double steadyNow() {
    using namespace std::chrono;
    return duration<double>(steady_clock::now().time_since_epoch()).count();
}

// Paced answers are due to the microsecond: the simulator's thread asks the
// kernel not to round its sleeps up by the usual slack.
void sleepUntil(double seconds) {
    // As a thread_local static, this is evaluated once per thread, on its first sleep; a failed
    // prctl is ignored and the sleeps keep the default slack.
    static thread_local const bool precise = ::prctl(PR_SET_TIMERSLACK, 1UL) == 0;
    (void)precise;
    using namespace std::chrono;
    // Turns seconds back into a steady_clock time_point on the same epoch that steadyNow() counts
    // from.
    std::this_thread::sleep_until(
        steady_clock::time_point(duration_cast<steady_clock::duration>(duration<double>(seconds))));
}

struct Timed {
    double due;
    FlashLoader::Answer answer;
};

} // namespace

// For example, menuAnswer("B", false, false) yields "\r\nB\r\nE) Erase FLASH\r\nP) Program
// FLASH\r\n? ".
QByteArray BootloaderSim::menuAnswer(const QByteArray& banner, bool speedMenu,
                                     bool eepromCommands) {
    QByteArray menu = "\r\n" + banner + "\r\nE) Erase FLASH\r\nP) Program FLASH\r\n";
    if (speedMenu)
        menu += "c) Change speed\r\n";
    if (eepromCommands)
        menu += "x. EEPROM commands\r\n";
    return menu + "? ";
}

const QByteArray BootloaderSim::DefaultMenu = menuAnswer("NEW Bootloader V1.07", true, true);
const QByteArray BootloaderSim::DefaultSpeedMenu =
    QByteArrayLiteral("\r\n1) 9600 baud\r\n2) 38400 baud\r\n? ");
const QByteArray BootloaderSim::DefaultBanner = QByteArrayLiteral("\r\nNEW Bootloader V1.07\r\n");
const QByteArray BootloaderSim::DefaultPrompt = QByteArrayLiteral("\r\n? ");
const QByteArray BootloaderSim::DefaultMonitorReply = QByteArrayLiteral("QE MONITOR 2.31\r\n");

BootloaderSim::BootloaderSim() {
    // Runs without the lock, since the thread has no listener yet; m_running starts as
    // Application, so the windows are served.
    applyRunning();
    // Registered last, after all state exists, because the listener runs on the simulator's
    // thread.
    m_sim.onTextBesideWindows([this](const QByteArray& text) { hear(text); });
}

BootloaderSim::~BootloaderSim() {
    // The monitor's handler runs on the simulator's thread: the line goes
    // first, so that nothing calls it while it goes.
    if (m_monitor) {
        m_sim.vanish();
        m_monitor.reset();
    }
}

void BootloaderSim::setRunning(Running running) {
    std::lock_guard lock(m_mutex);
    m_running = running;
    applyRunning();
}

BootloaderSim::Running BootloaderSim::running() const {
    std::lock_guard lock(m_mutex);
    return m_running;
}

QList<BootloaderSim::Change> BootloaderSim::changes() const {
    std::lock_guard lock(m_mutex);
    return m_changes;
}

void BootloaderSim::applyRunning() {
    // Windows are answered only while the application runs (Application or Both); Nothing and
    // Bootloader make the line silent for frames.
    m_sim.setSilent(m_running != Running::Application && m_running != Running::Both);
}

void BootloaderSim::setMenu(const QByteArray& answer) {
    std::lock_guard lock(m_mutex);
    m_menu = answer;
}

void BootloaderSim::setSpeedMenu(const QByteArray& answer) {
    std::lock_guard lock(m_mutex);
    m_speedMenu = answer;
}

void BootloaderSim::setBreakInAnswer(const QByteArray& banner, const QByteArray& prompt) {
    std::lock_guard lock(m_mutex);
    m_banner = banner;
    m_prompt = prompt;
}

void BootloaderSim::powerOnAtBreakIn(int k) {
    std::lock_guard lock(m_mutex);
    m_powerOnAt = k;
}

int BootloaderSim::breakInsHeard() const {
    std::lock_guard lock(m_mutex);
    return m_breakIns;
}

void BootloaderSim::setMonitorReply(const QByteArray& reply) {
    std::lock_guard lock(m_mutex);
    m_monitorReply = reply;
}

void BootloaderSim::setMonitorOnRequest(bool on) {
    std::lock_guard lock(m_mutex);
    m_monitorOnRequest = on;
}

void BootloaderSim::setMonitorMode(quint16 crc) {
    std::lock_guard lock(m_mutex);
    m_monitorCrc = crc;
    m_monitorOnRequest = true;
}

const MonitorSim* BootloaderSim::monitor() const {
    std::lock_guard lock(m_mutex);
    return m_monitor.get();
}

void BootloaderSim::vanishAfterRecords(int n) {
    std::lock_guard lock(m_mutex);
    m_vanishAfter = n;
}

void BootloaderSim::setLinePacing(bool on) {
    std::lock_guard lock(m_mutex);
    m_pacing = on;
    // Outgoing pacing lives in the ControllerSim; m_pacing covers the incoming side that hear()
    // models.
    m_sim.setPacing(on);
}

void BootloaderSim::setDialogueTap(std::function<bool(const QByteArray&)> tap) {
    std::lock_guard lock(m_mutex);
    m_tap = std::move(tap);
}

void BootloaderSim::hear(const QByteArray& text) {
    std::function<bool(const QByteArray&)> tap;
    {
        std::lock_guard lock(m_mutex);
        tap = m_tap;
    }
    // The tap is copied under the lock and called without it; text it takes never reaches m_heard,
    // the break-in count or the loader.
    if (tap && tap(text))
        return;
    // Read before m_mutex is taken, since programBaudRate() locks the simulator's own mutex.
    const int baud = m_sim.programBaudRate(); // heard at speed, so the line's speed too
    const double arrived = steadyNow();
    QList<Timed> due;
    bool vanish = false;
    {
        std::lock_guard lock(m_mutex);
        m_baud = baud;
        enterMonitorWhenAsked();
        const double charTime = 10.0 / baud;
        for (const char c : text) {
            // At 9600 baud, charTime is about 1.04 ms. Three bytes arriving at t give heardUntil
            // values of t+1.04, t+2.08 and t+3.13 ms, or continue from a later heardUntil still
            // pending. Without pacing, every byte counts as heard at arrival.
            m_heardUntil = m_pacing ? std::max(m_heardUntil, arrived) + charTime : arrived;
            QList<FlashLoader::Answer> answers;
            hearByte(static_cast<unsigned char>(c), answers);
            for (const FlashLoader::Answer& a : answers)
                due.append({m_heardUntil + (m_pacing ? charTime : 0), a});
        }
        // Checked once per chunk, after all of its bytes; when it fires, every answer gathered in
        // `due` is dropped.
        vanish = m_vanishAfter >= 0 && m_loader.recordsWritten() >= m_vanishAfter;
    }
    if (vanish) {
        m_sim.vanish();
        return;
    }
    // Sent without m_mutex, so the setters stay usable while this thread sleeps until each answer
    // is due.
    for (const Timed& t : due) {
        if (t.due > steadyNow())
            sleepUntil(t.due);
        m_sim.sendText(t.answer.bytes, 0, 0, t.answer.delayMs);
    }
}

void BootloaderSim::hearByte(unsigned char byte, QList<FlashLoader::Answer>& answers) {
    m_heard.append({byte, m_baud});
    // Keeps only the last BreakIn.size() bytes, so a sequence split across two reads is still
    // matched.
    m_lastFour = (m_lastFour + char(byte)).right(BreakIn.size());
    const bool breakIn = m_lastFour == BreakIn;
    if (breakIn)
        ++m_breakIns;

    switch (m_running) {
    case Running::Nothing:
    case Running::Application:
        // Only the k-th break-in powers the controller on; with m_powerOnAt 0 there is never a
        // match, because m_breakIns is at least 1 here. While the state is Nothing, every other
        // byte is ignored.
        if (breakIn && m_breakIns == m_powerOnAt)
            catchBreakIn();
        else if (m_running == Running::Application)
            answerInApplication(byte);
        break;
    case Running::Bootloader:
    case Running::Both:
        // The loader gets the first chance at each byte; the menu sees only bytes it declines.
        if (!m_loader.hear(char(byte), answers))
            answerInBootloader(byte);
        break;
    }
}

void BootloaderSim::answerInApplication(unsigned char byte) {
    // The probe must be 'U' followed at once by CR. m_probeStarted is reset on every byte, so
    // "UxCR" gets no reply.
    if (m_probeStarted && byte == Cr &&
        (!m_monitorOnRequest || m_sim.window(MonitorModeWindow) == "1"))
        m_sim.sendText(m_monitorReply);
    m_probeStarted = byte == MonitorProbe;
}

// The text that comes after the request is still the application's (the
// probe); everything after it is the monitor's.
void BootloaderSim::enterMonitorWhenAsked() {
    // Returns early once a monitor exists, so at most one is created; it runs before the chunk's
    // bytes, which still count as the application's.
    if (!m_monitorCrc || m_monitor || m_running != Running::Application ||
        m_sim.window(MonitorModeWindow) != "1")
        return;
    m_monitor = std::make_unique<MonitorSim>(m_sim);
    m_monitor->setParameterCrc(*m_monitorCrc);
    if (m_pacing)
        m_monitor->paceLine(m_baud);
}

void BootloaderSim::catchBreakIn() {
    m_running = Running::Bootloader;
    applyRunning();
    m_changes.append({m_running, m_breakIns});
    m_sim.sendText(m_banner);
    // With the defaults, the prompts go out 100 ms and 200 ms after the banner.
    for (int i = 1; i <= PromptsAfterBreakIn; ++i)
        m_sim.sendText(m_prompt, 0, 0, i * PromptGapMs);
}

void BootloaderSim::answerInBootloader(unsigned char byte) {
    if (byte == Cr) {
        m_inSpeedMenu = false;
        m_sim.sendText(m_menu);
    } else if (byte == 'y' || byte == 'c') {
        m_inSpeedMenu = true;
        m_sim.sendText(m_speedMenu);
    } else if (m_inSpeedMenu && (byte == '1' || byte == '2')) {
        m_inSpeedMenu = false;
        // The speed is saved only on an actual change, so a second '2' at 38400 keeps the speed
        // first saved. '1' changes nothing.
        if (byte == '2' && m_baud != FastBaud) {
            m_applicationBaud = m_baud;
            m_sim.setBaudRate(FastBaud);
        }
    } else if (byte == LeaveCommand) {
        m_inSpeedMenu = false;
        if (m_applicationBaud != 0)
            m_sim.setBaudRate(std::exchange(m_applicationBaud, 0));
        m_running = Running::Application;
        applyRunning();
        m_changes.append({m_running, m_breakIns});
    }
}

QString BootloaderSim::dialogue(qsizetype from, qsizetype to) const {
    std::lock_guard lock(m_mutex);
    // A negative `to`, or one past the end, means everything heard so far.
    const qsizetype end = to < 0 ? m_heard.size() : std::min(to, m_heard.size());
    QStringList words;
    for (qsizetype i = std::max<qsizetype>(0, from); i < end; ++i) {
        const Heard& h = m_heard[i];
        QString word;
        // Scans m_heard itself and ignores m_lastFour; a sequence cut by `end` is shown as
        // separate bytes.
        bool whole = i + BreakIn.size() <= end;
        for (qsizetype j = 0; whole && j < BreakIn.size(); ++j)
            whole = m_heard[i + j].byte == static_cast<unsigned char>(BreakIn[j]);
        if (whole) {
            word = QStringLiteral("BREAK");
            i += BreakIn.size() - 1;
        } else if (h.byte == Cr) {
            word = QStringLiteral("CR");
        } else if (h.byte > ' ' && h.byte < 127) {
            word = QChar(h.byte);
        } else {
            // For example, a line feed heard at 9600 baud appears as "<0a>@9600".
            word = QStringLiteral("<%1>").arg(h.byte, 2, 16, QChar('0'));
        }
        words << QStringLiteral("%1@%2").arg(word).arg(h.baud);
    }
    return words.join(' ');
}

qsizetype BootloaderSim::heardCount() const {
    std::lock_guard lock(m_mutex);
    return m_heard.size();
}

void BootloaderSim::clearDialogue() {
    std::lock_guard lock(m_mutex);
    m_heard.clear();
}
