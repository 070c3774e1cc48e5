#include "PtyLine.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <pty.h>
#include <stdexcept>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>
#include <utility>

namespace sim {

namespace {

struct SpeedCode {
    speed_t code;
    int baud;
};

constexpr SpeedCode Speeds[] = {
    {B50, 50},           {B75, 75},           {B110, 110},         {B134, 134},
    {B150, 150},         {B200, 200},         {B300, 300},         {B600, 600},
    {B1200, 1200},       {B1800, 1800},       {B2400, 2400},       {B4800, 4800},
    {B9600, 9600},       {B19200, 19200},     {B38400, 38400},     {B57600, 57600},
    {B115200, 115200},   {B230400, 230400},   {B460800, 460800},   {B500000, 500000},
    {B576000, 576000},   {B921600, 921600},   {B1000000, 1000000}, {B1152000, 1152000},
    {B1500000, 1500000}, {B2000000, 2000000}, {B2500000, 2500000}, {B3000000, 3000000},
    {B3500000, 3500000}, {B4000000, 4000000},
};

constexpr std::pair<tcflag_t, int> CharacterSizes[] = {{CS5, 5}, {CS6, 6}, {CS7, 7}, {CS8, 8}};

int baudOf(speed_t code) {
    for (const SpeedCode& s : Speeds)
        if (s.code == code)
            return s.baud;
    return 0;
}

[[noreturn]] void fail(const char* what) {
    throw std::runtime_error(std::string("controller simulator: ") + what + ": " +
                             std::strerror(errno));
}

void makeRaw(int fd) {
    termios t{};
    if (::tcgetattr(fd, &t) != 0)
        fail("tcgetattr");
    ::cfmakeraw(&t);
    t.c_cflag |= CLOCAL | CREAD;
    ::cfsetispeed(&t, B9600);
    ::cfsetospeed(&t, B9600);
    if (::tcsetattr(fd, TCSANOW, &t) != 0)
        fail("tcsetattr");
}

} // namespace

PtyLine::PtyLine() {
    if (::openpty(&m_master, &m_slave, nullptr, nullptr, nullptr) != 0)
        fail("openpty");
    try {
        setUp();
    } catch (...) {
        close();
        throw;
    }
}

void PtyLine::setUp() {
    // Children (a program under test, helpers) must not inherit either end,
    // or closing the master would not hang up the line.
    ::fcntl(m_master, F_SETFD, FD_CLOEXEC);
    ::fcntl(m_slave, F_SETFD, FD_CLOEXEC);
    ::fcntl(m_master, F_SETFL, ::fcntl(m_master, F_GETFL) | O_NONBLOCK);
    // Raw on both ends from the start: an echoing slave would send the
    // simulator's own bytes back before the program has set the line up.
    makeRaw(m_master);
    makeRaw(m_slave);
    char name[128];
    if (::ptsname_r(m_master, name, sizeof name) != 0)
        fail("ptsname");
    m_path = QString::fromLocal8Bit(name);
    // Searchable by all, as /dev/pts is: a program of another user that
    // opens the line meets the device's own permissions, not the folder's.
    if (!m_linkFolder.isValid() || ::chmod(m_linkFolder.path().toLocal8Bit().constData(), 0755) != 0)
        fail("temporary folder for the line's name");
    m_link = m_linkFolder.filePath(QStringLiteral("line"));
    if (::symlink(name, m_link.toLocal8Bit().constData()) != 0)
        fail("symlink");
}

PtyLine::~PtyLine() {
    close();
}

LineFormat PtyLine::programFormat() const {
    termios t{};
    if (m_slave < 0 || ::tcgetattr(m_slave, &t) != 0)
        return {0, 'N', 8, 1};
    LineFormat f;
    const speed_t in = ::cfgetispeed(&t);
    f.baud = baudOf(in == B0 ? ::cfgetospeed(&t) : in);
    // Parity by its three flags: enabled, odd, mark or space.
    if (t.c_cflag & PARENB)
        f.parity = "EOSM"[((t.c_cflag & PARODD) ? 1 : 0) + ((t.c_cflag & CMSPAR) ? 2 : 0)];
    for (const auto& [size, bits] : CharacterSizes)
        if ((t.c_cflag & CSIZE) == size)
            f.dataBits = bits;
    f.stopBits = (t.c_cflag & CSTOPB) ? 2 : 1;
    return f;
}

dev_t PtyLine::slaveDevice() const {
    struct stat st {};
    return m_slave >= 0 && ::fstat(m_slave, &st) == 0 ? st.st_rdev : 0;
}

int PtyLine::pendingForProgram() const {
    int n = 0;
    return m_slave >= 0 && ::ioctl(m_slave, FIONREAD, &n) == 0 ? n : 0;
}

void PtyLine::close() {
    // The name goes first: the line's number may go to another
    // pseudo-terminal at once, and the name must not lead there.
    if (!m_link.isEmpty())
        ::unlink(m_link.toLocal8Bit().constData());
    if (m_master >= 0)
        ::close(m_master);
    if (m_slave >= 0)
        ::close(m_slave);
    m_master = m_slave = -1;
}

} // namespace sim
