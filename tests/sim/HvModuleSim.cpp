/*
 * Simulates a second device that takes over the controller's line. tap(), installed as the
 * BootloaderSim's dialogue tap, first scans the controller's request list for a new write of the
 * boot code to window 999, which wakes the module. While the module holds the line, each byte is
 * logged in m_heard and offered to its FlashLoader. Bytes the loader does not take go to answer(),
 * which runs the menu, speed menu and leave commands. All replies go out through the controller's
 * sendText, and m_mutex, taken in tap(), guards the helpers.
 */
#include "HvModuleSim.h"

#include <QStringList>
#include <chrono>

namespace {

constexpr char Cr = '\r';
constexpr int WakeWindow = 999;
constexpr int FastBaud = 38400;
constexpr char SpeedMenuCommand = 'y';
constexpr char LeaveCommand = 'z';

double steadyNow() {
    using namespace std::chrono;
    return duration<double>(steady_clock::now().time_since_epoch()).count();
}

QString wordOf(char byte) {
    if (byte == Cr)
        return QStringLiteral("CR");
    const auto code = static_cast<unsigned char>(byte);
    // Printable characters other than the blank stand as themselves; any other byte becomes
    // lower-case hex, so a blank is "<20>" and a line feed "<0a>".
    if (code > ' ' && code < 127)
        return QString(QChar(code));
    return QStringLiteral("<%1>").arg(code, 2, 16, QChar('0'));
}

} // namespace

const QByteArray HvModuleSim::DefaultMenu =
    BootloaderSim::menuAnswer("NEW Bootloader HV 2.03", true, false);
const QByteArray HvModuleSim::DefaultSpeedMenu = BootloaderSim::DefaultSpeedMenu;

HvModuleSim::HvModuleSim(BootloaderSim& controller, const QByteArray& bootCode)
    : m_controller(controller), m_bootCode(bootCode) {
    m_controller.setDialogueTap([this](const QByteArray& text) { return tap(text); });
}

HvModuleSim::~HvModuleSim() {
    // Removing the tap keeps the controller from calling into a destroyed object.
    m_controller.setDialogueTap(nullptr);
}

void HvModuleSim::setMenu(const QByteArray& answer) {
    std::lock_guard lock(m_mutex);
    m_menu = answer;
}

void HvModuleSim::setSpeedMenu(const QByteArray& answer) {
    std::lock_guard lock(m_mutex);
    m_speedMenu = answer;
}

void HvModuleSim::setSilent(bool silent) {
    std::lock_guard lock(m_mutex);
    m_silent = silent;
}

bool HvModuleSim::holdsLine() const {
    std::lock_guard lock(m_mutex);
    return m_holdsLine;
}

bool HvModuleSim::applicationRunning() const {
    std::lock_guard lock(m_mutex);
    return m_applicationRunning;
}

int HvModuleSim::wakeUps() const {
    std::lock_guard lock(m_mutex);
    return m_wakeUps;
}

QList<HvModuleSim::Heard> HvModuleSim::heard() const {
    std::lock_guard lock(m_mutex);
    return m_heard;
}

QString HvModuleSim::dialogue() const {
    QStringList words;
    for (const Heard& h : heard())
        words << QStringLiteral("%1@%2").arg(h.word).arg(h.baud);
    return words.join(' ');
}

bool HvModuleSim::tap(const QByteArray& text) {
    // Taken before the lock, so the stamp records when the text arrived, not when the lock was
    // free.
    const double time = steadyNow();
    // Heard at speed, so the program's speed is the line's.
    const int baud = m_controller.sim().programBaudRate();
    std::lock_guard lock(m_mutex);
    // Every wake, even one while the line is already held, counts and resets the speed menu. It
    // also records the current speed as the one 'z' restores.
    if (wokenSinceLastLook()) {
        ++m_wakeUps;
        m_holdsLine = true;
        m_applicationRunning = false;
        m_inSpeedMenu = false;
        m_lineBaud = baud;
    }
    // The result tells the controller whether the module took the text.
    if (!m_holdsLine)
        return false;
    for (const char byte : text)
        hearByte(byte, baud, time);
    return true;
}

bool HvModuleSim::wokenSinceLastLook() {
    const QList<ControllerSim::Request> requests = m_controller.sim().requests();
    if (m_requestsSeen > requests.size())
        m_requestsSeen = 0; // the test cleared the list
    bool woken = false;
    for (qsizetype i = m_requestsSeen; i < requests.size(); ++i) {
        const ControllerSim::Request& r = requests[i];
        // Only a write to window 999 whose data equals the boot code wakes the module; reads and
        // other data do not.
        woken = woken || (r.kind == 'W' && r.window == WakeWindow && r.data == m_bootCode);
    }
    m_requestsSeen = static_cast<int>(requests.size());
    return woken;
}

void HvModuleSim::hearByte(char byte, int baud, double time) {
    // A 'z' part-way through a text clears m_holdsLine, so the rest of that text is dropped here.
    if (!m_holdsLine)
        return; // its application started: the rest is the controller's
    // A silent module only logs; the loader never sees the bytes, so nothing is erased or written.
    if (m_silent) {
        m_heard.append({wordOf(byte), baud, time});
        return;
    }
    // Read before hear(): it tells whether this byte continues a record begun earlier.
    const bool inRecord = m_loader.inRecord();
    QList<FlashLoader::Answer> answers;
    const bool taken = m_loader.hear(byte, answers);
    // A record becomes one entry. 'S' opens "S", the next byte, its type, makes it "S1", and later
    // bytes only move the time to the last byte.
    if (taken && (inRecord || byte == 'S')) {
        if (!inRecord)
            m_heard.append({QStringLiteral("S"), baud, time});
        else if (m_heard.last().word.size() == 1)
            m_heard.last().word += QChar(byte); // the record's type
        m_heard.last().time = time;
    } else {
        m_heard.append({wordOf(byte), baud, time});
    }
    // Only bytes the loader refused reach the menu logic, so a menu letter inside a record stays a
    // record byte.
    if (!taken)
        answer(byte);
    for (const FlashLoader::Answer& a : answers)
        m_controller.sim().sendText(a.bytes, 0, 0, a.delayMs);
}

void HvModuleSim::answer(char byte) {
    if (byte == Cr) {
        m_inSpeedMenu = false;
        m_controller.sim().sendText(m_menu);
    } else if (byte == SpeedMenuCommand) {
        m_inSpeedMenu = true;
        m_controller.sim().sendText(m_speedMenu);
    } else if (m_inSpeedMenu && (byte == '1' || byte == '2')) {
        m_inSpeedMenu = false;
        if (byte == '2')
            m_controller.sim().setBaudRate(FastBaud);
    } else if (byte == LeaveCommand) {
        m_inSpeedMenu = false;
        m_holdsLine = false;
        m_applicationRunning = true;
        m_controller.sim().setBaudRate(m_lineBaud);
    }
}
