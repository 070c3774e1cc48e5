#include "ControllerSim.h"

#include "PtyLine.h"
#include "WindowFrames.h"

#include <QMap>
#include <QSet>
#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <deque>
#include <limits>
#include <map>
#include <mutex>
#include <optional>
#include <poll.h>
#include <stdexcept>
#include <sys/eventfd.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <termios.h>
#include <thread>
#include <unistd.h>

namespace {

constexpr double Never = std::numeric_limits<double>::infinity();
constexpr int ReadChunk = 4096;
// Free text never answered is kept only this far back.
constexpr int MaxFreeText = 64 * 1024;
// How long a drain of the program's line waits at most for the simulator.
constexpr auto DrainLimit = std::chrono::seconds(2);

double steadyNow() {
    using namespace std::chrono;
    return duration<double>(steady_clock::now().time_since_epoch()).count();
}

ControllerSim::Framing framingOf(sim::FrameKind k) {
    return k == sim::FrameKind::Halvorn ? ControllerSim::Framing::Halvorn
                                        : ControllerSim::Framing::Standard;
}

bool serves(ControllerSim::Framing served, sim::FrameKind k) {
    return (static_cast<int>(served) & static_cast<int>(framingOf(k))) != 0;
}

// How a byte is judged by the line format it was written in.
//
// A real receiver takes each byte in the format in force while the byte was on
// the wire; a program that changes the format (or closes the port) first lets
// its output drain, and tcdrain() on a UART returns once the last byte has
// left. A pseudo-terminal does neither: tcdrain() and TIOCOUTQ on its slave
// do not wait for, nor count, what the master has not read yet, and in packet
// mode (TIOCPKT, with EXTPROC on the slave) the kernel hands the master a
// termios-change notice before data that was written earlier and is still
// queued. A simulator thread that wakes late would so judge a byte by a
// format set after it.
//
// The simulator therefore stands in for the UART's side of tcdrain(): in a
// process that holds a simulator, tcdrain() on its line returns only once the
// simulator's thread has read every byte written before the call (reading
// until the master has nothing left, which also flushes the kernel's pending
// buffers). What it reads, it judges by the program's format at that moment:
// a program that drains before each change cannot have changed it meanwhile.
// A program in another process (ctrlsim beside the real program) gets the
// plain tcdrain(), and then only a thread that reads in time.
struct DrainTarget {
    dev_t device;
    std::function<void()> drain;
};
std::mutex drainTargetsMutex;
std::map<const void*, DrainTarget> drainTargets; // by simulator

} // namespace

extern "C" int tcdrain(int fd) {
    struct stat st {};
    if (::fstat(fd, &st) == 0 && S_ISCHR(st.st_mode)) {
        // Held throughout, so that no simulator goes away under its drain.
        std::lock_guard lock(drainTargetsMutex);
        for (const auto& [owner, target] : drainTargets)
            if (target.device == st.st_rdev)
                target.drain();
    }
    return ::ioctl(fd, TCSBRK, 1); // what the C library's tcdrain does
}

struct ControllerSim::State {
    struct Outgoing {
        double due;
        QByteArray bytes;
    };

    mutable std::mutex mutex;
    mutable std::condition_variable changed; // transcript grew, queue emptied, line closed
    sim::PtyLine line;
    int wakeFd = -1;
    std::thread thread;
    bool stopping = false;

    // line
    sim::LineFormat format; // the simulator's own
    bool pacing = false;
    int readerDelayMs = 0;
    // Drains of the program's line asked for and served (see tcdrain below).
    quint64 drainsAsked = 0;
    quint64 drainsServed = 0;
    int drainHoldMs = 0; // each drain waits this long first (an adapter holding stopped characters)
    double lineFreeAt = 0; // pacing: when the next byte may leave
    // window protocol
    int address = 0;
    Framing framing = Framing::Standard;
    QMap<int, QByteArray> windows;
    QMap<int, unsigned char> refusals;
    bool silent = false;
    QSet<int> silentWindows;
    int pieceSize = 0;
    int gapMs = 0;
    int replyDelayMs = 0;
    QByteArray noise;
    bool wrongChecksum = false;
    std::optional<QByteArray> nextRaw;
    sim::RequestParser parser;
    QList<Request> requests;
    int rejected = 0;
    // free text
    std::function<QByteArray(const QByteArray&)> handler;
    QByteArray freeText;
    std::function<void(const QByteArray&)> textListener;
    // faults
    bool vanishAfterRequest = false;
    int vanishWindow = -1; // with vanishAfterRequest: only at this window (-1: any)
    double vanishAt = Never;
    // traffic
    std::deque<Outgoing> out;
    QList<Received> transcript;
    QList<Sent> sent;

    State();
    ~State();
    void wake() const;
    void run();
    // The rest run with the mutex held.
    void closeLine();
    void schedule(const QByteArray& bytes, int delayMs, int pieces, int gap);
    double sendDue(double now, bool& blocked);
    // Reads and serves everything the program has written so far.
    void receive(std::unique_lock<std::mutex>& lock);
    void serveReceived(const QByteArray& bytes, std::unique_lock<std::mutex>& lock);
    // Waits until everything written before the call has been received.
    void drainProgramLine(std::unique_lock<std::mutex>& lock);
    // Returns the bytes that were outside any frame.
    QByteArray serveWindows(const QByteArray& bytes);
    void serveFreeText(std::unique_lock<std::mutex>& lock);
    void answer(const sim::ParsedRequest& r);
};

ControllerSim::State::State() {
    wakeFd = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (wakeFd < 0)
        throw std::runtime_error("controller simulator: eventfd failed");
    thread = std::thread([this] { run(); });
    std::lock_guard lock(drainTargetsMutex);
    drainTargets[this] = {line.slaveDevice(), [this] {
                              std::unique_lock l(mutex);
                              drainProgramLine(l);
                          }};
}

ControllerSim::State::~State() {
    {
        std::lock_guard lock(drainTargetsMutex);
        drainTargets.erase(this);
    }
    {
        std::lock_guard lock(mutex);
        stopping = true;
    }
    wake();
    thread.join();
    ::close(wakeFd);
}

void ControllerSim::State::wake() const {
    const uint64_t one = 1;
    [[maybe_unused]] const ssize_t n = ::write(wakeFd, &one, sizeof one);
}

void ControllerSim::State::closeLine() {
    line.close();
    out.clear();
    vanishAt = Never;
    changed.notify_all();
}

void ControllerSim::State::schedule(const QByteArray& bytes, int delayMs, int pieces, int gap) {
    if (bytes.isEmpty() || !line.isOpen())
        return;
    double due = steadyNow() + delayMs / 1000.0;
    if (!out.empty())
        due = std::max(due, out.back().due);
    const int size = pieces > 0 ? pieces : static_cast<int>(bytes.size());
    for (qsizetype at = 0; at < bytes.size(); at += size) {
        // A deep copy: the queue edits its pieces while the caller's copy may die.
        const qsizetype n = std::min<qsizetype>(size, bytes.size() - at);
        out.push_back({due, QByteArray(bytes.constData() + at, n)});
        due += gap / 1000.0;
    }
}

// Writes what is due; returns when it next has to act (Never: nothing queued).
double ControllerSim::State::sendDue(double now, bool& blocked) {
    blocked = false;
    const double byteTime = 10.0 / format.baud;
    while (!out.empty() && out.front().due <= now) {
        if (pacing && now < lineFreeAt)
            return lineFreeAt;
        Outgoing& next = out.front();
        if (!(line.programFormat() == format)) {
            out.pop_front(); // garbled in another format: lost
            continue;
        }
        const qsizetype want = pacing ? 1 : next.bytes.size();
        const ssize_t n = ::write(line.master(), next.bytes.constData(), want);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            blocked = true; // the program's input is full
            return Never;
        }
        sent.append({steadyNow(), QByteArray(next.bytes.constData(), n)});
        if (pacing) // after a pause the line starts afresh; else the next byte follows on
            lineFreeAt = (lineFreeAt < now - byteTime ? now : lineFreeAt) + n * byteTime;
        next.bytes.remove(0, n);
        if (next.bytes.isEmpty())
            out.pop_front();
    }
    if (out.empty()) {
        changed.notify_all();
        return Never;
    }
    return out.front().due;
}

void ControllerSim::State::run() {
    std::unique_lock lock(mutex);
    while (!stopping) {
        const double now = steadyNow();
        if (line.isOpen() && now >= vanishAt)
            closeLine();
        if (drainsServed < drainsAsked) {
            const quint64 asked = drainsAsked;
            if (line.isOpen())
                receive(lock);
            drainsServed = asked;
            changed.notify_all();
        }
        bool blocked = false;
        double until = Never;
        if (line.isOpen())
            until = std::min(vanishAt, sendDue(now, blocked));

        pollfd fds[2] = {{wakeFd, POLLIN, 0}, {line.master(), POLLIN, 0}};
        if (blocked)
            fds[1].events |= POLLOUT;
        const nfds_t count = line.isOpen() ? 2 : 1;
        timespec span{};
        timespec* timeout = nullptr;
        if (until != Never) {
            const double left = std::max(0.0, until - now);
            span.tv_sec = static_cast<time_t>(left);
            span.tv_nsec = static_cast<long>((left - std::floor(left)) * 1e9);
            timeout = &span;
        }
        lock.unlock();
        const int ready = ::ppoll(fds, count, timeout, nullptr);
        lock.lock();
        if (ready <= 0)
            continue;
        if (fds[0].revents & POLLIN) {
            uint64_t drained;
            [[maybe_unused]] const ssize_t n = ::read(wakeFd, &drained, sizeof drained);
        }
        if (count == 2 && line.isOpen() && (fds[1].revents & POLLIN))
            receive(lock);
    }
}

void ControllerSim::State::receive(std::unique_lock<std::mutex>& lock) {
    if (readerDelayMs > 0) { // a thread that wakes late
        const int ms = readerDelayMs;
        lock.unlock();
        std::this_thread::sleep_for(std::chrono::milliseconds(ms));
        lock.lock();
    }
    char buffer[ReadChunk];
    // The master is non-blocking: a read with nothing left says so, after the
    // kernel has handed over every byte written so far.
    while (line.isOpen()) {
        const ssize_t n = ::read(line.master(), buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return;
        serveReceived(QByteArray(buffer, n), lock);
        // An answer that fell due while serving leaves now, as a UART's
        // would, not after another look for input.
        bool blocked = false;
        if (line.isOpen())
            sendDue(steadyNow(), blocked);
    }
}

void ControllerSim::State::serveReceived(const QByteArray& bytes,
                                         std::unique_lock<std::mutex>& lock) {
    const double now = steadyNow();
    // Judged by the program's format now, which is the one it wrote in: a
    // program changes its format only after draining the line, and a drain
    // waits until this thread has read what came before (see tcdrain below).
    const bool atSpeed = line.programFormat() == format;
    for (const char c : bytes)
        transcript.append({now, static_cast<unsigned char>(c), atSpeed});
    changed.notify_all();
    if (!atSpeed) {
        parser.reset();
        return;
    }
    if (handler) {
        freeText.append(bytes);
        if (freeText.size() > MaxFreeText)
            freeText.remove(0, freeText.size() - MaxFreeText);
        serveFreeText(lock);
        return;
    }
    const QByteArray text = serveWindows(bytes);
    if (textListener && !text.isEmpty() && line.isOpen()) {
        const auto call = textListener;
        lock.unlock(); // the listener may call the simulator
        call(text);
        lock.lock();
    }
}

void ControllerSim::State::drainProgramLine(std::unique_lock<std::mutex>& lock) {
    if (!line.isOpen() || std::this_thread::get_id() == thread.get_id())
        return;
    if (drainHoldMs > 0) // a cancellation point, as the kernel's wait is
        changed.wait_for(lock, std::chrono::milliseconds(drainHoldMs),
                         [&] { return !line.isOpen() || stopping; });
    const quint64 ticket = ++drainsAsked;
    wake();
    changed.wait_for(lock, DrainLimit,
                     [&] { return drainsServed >= ticket || !line.isOpen() || stopping; });
}

void ControllerSim::State::serveFreeText(std::unique_lock<std::mutex>& lock) {
    if (vanishAfterRequest) {
        vanishAfterRequest = false;
        closeLine();
        return;
    }
    const auto call = handler;
    const QByteArray collected = freeText;
    lock.unlock(); // the handler may call the simulator
    const QByteArray reply = call(collected);
    lock.lock();
    if (reply.isEmpty())
        return;
    freeText.clear();
    schedule(reply, replyDelayMs, pieceSize, gapMs);
}

QByteArray ControllerSim::State::serveWindows(const QByteArray& bytes) {
    QByteArray text;
    for (const char c : bytes) {
        sim::ParsedRequest r;
        const bool idle = !parser.inFrame();
        const auto outcome = parser.feed(static_cast<unsigned char>(c), r);
        if (idle && !parser.inFrame())
            text.append(c); // neither began nor continued a frame
        if (outcome == sim::RequestParser::Outcome::Rejected)
            ++rejected;
        if (outcome != sim::RequestParser::Outcome::Request || !serves(framing, r.framing) ||
            (r.framing == sim::FrameKind::Standard && r.address != address))
            continue;
        requests.append({r.kind, r.window, r.data, framingOf(r.framing)});
        if (vanishAfterRequest && (vanishWindow < 0 || vanishWindow == r.window)) {
            vanishAfterRequest = false;
            closeLine();
            return text;
        }
        answer(r);
    }
    return text;
}

void ControllerSim::State::answer(const sim::ParsedRequest& r) {
    if (r.kind == 'W' && !refusals.contains(r.window))
        windows[r.window] = r.data;
    if (silent || silentWindows.contains(r.window))
        return;
    if (nextRaw) {
        schedule(*nextRaw, replyDelayMs, pieceSize, gapMs);
        nextRaw.reset();
        return;
    }
    QByteArray reply;
    if (refusals.contains(r.window))
        reply = sim::codeReply(r.framing, address, refusals[r.window], wrongChecksum);
    else if (r.kind == 'W')
        reply = sim::codeReply(r.framing, address, 6, wrongChecksum);
    else if (!windows.contains(r.window))
        reply = sim::codeReply(r.framing, address, '2', wrongChecksum);
    else
        reply = sim::dataReply(r.framing, address, r.window, windows[r.window], wrongChecksum);
    schedule(noise + reply, replyDelayMs, pieceSize, gapMs);
}

// --- public face ---

ControllerSim::ControllerSim() : d(std::make_unique<State>()) {}

ControllerSim::~ControllerSim() = default;

QString ControllerSim::devicePath() const {
    return d->line.linkPath();
}

void ControllerSim::setBaudRate(int baud) {
    if (baud <= 0)
        throw std::invalid_argument("controller simulator: speed must be positive");
    std::lock_guard lock(d->mutex);
    d->format.baud = baud;
}

void ControllerSim::setCharacterFormat(char parity, int dataBits, int stopBits) {
    if (!QByteArray("NEOMS").contains(parity) || dataBits < 5 || dataBits > 8 ||
        (stopBits != 1 && stopBits != 2))
        throw std::invalid_argument("controller simulator: no such character format");
    std::lock_guard lock(d->mutex);
    d->format.parity = parity;
    d->format.dataBits = dataBits;
    d->format.stopBits = stopBits;
}

int ControllerSim::programBaudRate() const {
    std::lock_guard lock(d->mutex);
    return d->line.programFormat().baud;
}

void ControllerSim::setReaderDelay(int ms) {
    std::lock_guard lock(d->mutex);
    d->readerDelayMs = std::max(0, ms);
}

void ControllerSim::holdDrains(int ms) {
    std::lock_guard lock(d->mutex);
    d->drainHoldMs = std::max(0, ms);
}

void ControllerSim::setPacing(bool on) {
    std::lock_guard lock(d->mutex);
    d->pacing = on;
}

void ControllerSim::setAddress(int address) {
    std::lock_guard lock(d->mutex);
    d->address = address;
}

void ControllerSim::setFraming(Framing f) {
    std::lock_guard lock(d->mutex);
    d->framing = f;
}

void ControllerSim::setWindow(int window, const QByteArray& text) {
    std::lock_guard lock(d->mutex);
    d->windows[window] = text;
}

QByteArray ControllerSim::window(int window) const {
    std::lock_guard lock(d->mutex);
    return d->windows.value(window);
}

void ControllerSim::setRefusal(int window, unsigned char code) {
    std::lock_guard lock(d->mutex);
    d->refusals[window] = code;
}

void ControllerSim::clearRefusal(int window) {
    std::lock_guard lock(d->mutex);
    d->refusals.remove(window);
}

void ControllerSim::setSilent(bool silent) {
    std::lock_guard lock(d->mutex);
    d->silent = silent;
}

void ControllerSim::setSilentWindow(int window) {
    std::lock_guard lock(d->mutex);
    d->silentWindows.insert(window);
}

void ControllerSim::setReplyPieces(int pieceSize, int gapMs) {
    std::lock_guard lock(d->mutex);
    d->pieceSize = std::max(0, pieceSize);
    d->gapMs = std::max(0, gapMs);
}

void ControllerSim::setReplyDelay(int ms) {
    std::lock_guard lock(d->mutex);
    d->replyDelayMs = std::max(0, ms);
}

void ControllerSim::setNoise(const QByteArray& noise) {
    std::lock_guard lock(d->mutex);
    d->noise = noise;
}

void ControllerSim::setWrongChecksum(bool wrong) {
    std::lock_guard lock(d->mutex);
    d->wrongChecksum = wrong;
}

void ControllerSim::setNextRawReply(const QByteArray& bytes) {
    std::lock_guard lock(d->mutex);
    d->nextRaw = bytes;
}

QList<ControllerSim::Request> ControllerSim::requests() const {
    std::lock_guard lock(d->mutex);
    return d->requests;
}

void ControllerSim::clearRequests() {
    std::lock_guard lock(d->mutex);
    d->requests.clear();
}

int ControllerSim::rejectedFrames() const {
    std::lock_guard lock(d->mutex);
    return d->rejected;
}

void ControllerSim::sendText(const QByteArray& bytes, int pieceSize, int gapMs, int delayMs) {
    {
        std::lock_guard lock(d->mutex);
        d->schedule(bytes, std::max(0, delayMs), std::max(0, pieceSize), std::max(0, gapMs));
    }
    d->wake();
}

void ControllerSim::onReceive(std::function<QByteArray(const QByteArray&)> handler) {
    std::lock_guard lock(d->mutex);
    d->handler = std::move(handler);
    d->freeText.clear();
    d->parser.reset();
}

void ControllerSim::onTextBesideWindows(std::function<void(const QByteArray&)> listener) {
    std::lock_guard lock(d->mutex);
    d->textListener = std::move(listener);
}

bool ControllerSim::waitUntilSent(int timeoutMs) const {
    std::unique_lock lock(d->mutex);
    return d->changed.wait_for(lock, std::chrono::milliseconds(timeoutMs),
                               [&] { return d->out.empty(); });
}

int ControllerSim::pendingForProgram() const {
    std::lock_guard lock(d->mutex);
    return d->line.pendingForProgram();
}

void ControllerSim::vanish() {
    std::unique_lock lock(d->mutex);
    if (std::this_thread::get_id() == d->thread.get_id()) {
        d->closeLine(); // from a free-text handler
        return;
    }
    if (!d->line.isOpen())
        return;
    d->vanishAt = 0;
    d->wake();
    d->changed.wait(lock, [&] { return !d->line.isOpen(); });
}

void ControllerSim::vanishAfterNextRequest() {
    vanishAfterRequestOf(-1);
}

void ControllerSim::vanishAfterRequestOf(int window) {
    std::lock_guard lock(d->mutex);
    d->vanishAfterRequest = true;
    d->vanishWindow = window;
}

void ControllerSim::vanishIn(int ms) {
    {
        std::lock_guard lock(d->mutex);
        if (d->line.isOpen())
            d->vanishAt = steadyNow() + std::max(0, ms) / 1000.0;
    }
    d->wake();
}

bool ControllerSim::vanished() const {
    std::lock_guard lock(d->mutex);
    return !d->line.isOpen();
}

QList<ControllerSim::Received> ControllerSim::transcript() const {
    std::lock_guard lock(d->mutex);
    return d->transcript;
}

QByteArray ControllerSim::receivedBytes() const {
    std::lock_guard lock(d->mutex);
    QByteArray bytes;
    bytes.reserve(d->transcript.size());
    for (const Received& r : d->transcript)
        bytes.append(static_cast<char>(r.byte));
    return bytes;
}

QList<ControllerSim::Sent> ControllerSim::sent() const {
    std::lock_guard lock(d->mutex);
    return d->sent;
}

void ControllerSim::clearTranscript() {
    std::lock_guard lock(d->mutex);
    d->transcript.clear();
    d->sent.clear();
}

bool ControllerSim::waitForReceived(int n, int timeoutMs) const {
    std::unique_lock lock(d->mutex);
    return d->changed.wait_for(lock, std::chrono::milliseconds(timeoutMs),
                               [&] { return d->transcript.size() >= n; });
}
