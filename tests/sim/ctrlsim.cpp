// Runs the controller simulator stand-alone, for manual runs of the program
// without hardware: prints the device to enter as the port's "COM<n>" in the
// "Ports" settings section, then serves and lists every request, every byte
// heard beside them (the bootloader dialogue), the monitor's commands and the
// HV module's dialogue until Ctrl-C.
#include "BootloaderSim.h"
#include "HvModuleSim.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QRegularExpression>
#include <QTextStream>
#include <csignal>
#include <cstdlib>
#include <ctime>
#include <memory>
#include <stdexcept>

namespace {

// Exit status 2 marks a usage error; the process ends here without returning.
[[noreturn]] void usageError(const QString& text) {
    QTextStream(stderr) << "ctrlsim: " << text << Qt::endl;
    std::exit(2);
}

int number(const QString& text, const QString& what) {
    bool ok = false;
    // Base 0 takes C-style prefixes: "0x1F" is hex, "017" octal, "17" decimal.
    const int n = text.toInt(&ok, 0);
    if (!ok)
        usageError(QStringLiteral("%1: not a number: %2").arg(what, text));
    return n;
}

// "W=VALUE" split at the first '='.
std::pair<int, QString> windowAndValue(const QString& option, const QString& what) {
    const qsizetype eq = option.indexOf('=');
    // A missing '=' (-1) or an empty window before it (0) is refused. "12=" is accepted, with an
    // empty value.
    if (eq <= 0)
        usageError(QStringLiteral("%1 takes WINDOW=VALUE, not %2").arg(what, option));
    return {number(option.left(eq), what), option.mid(eq + 1)};
}

// One character is sent as it is ("2" is the character '2'); a number with
// 0x is sent as that byte value ("0x06" is ACK).
unsigned char codeByte(const QString& text) {
    // One character is taken literally even when it is a digit. Longer text goes through number(),
    // so "12" is byte 12.
    if (text.size() == 1)
        return static_cast<unsigned char>(text[0].toLatin1());
    const int n = number(text, QStringLiteral("--refuse"));
    if (n < 0 || n > 255)
        usageError(QStringLiteral("--refuse: code out of range: %1").arg(text));
    return static_cast<unsigned char>(n);
}

// The ControllerSim setters are called only for options that were given, except for framing,
// noise, silent and wrong-checksum. Those are always set; framing falls back to its option default
// "standard", and an absent noise is empty.
void configure(ControllerSim& sim, const QCommandLineParser& p) {
    if (p.isSet("baud"))
        sim.setBaudRate(number(p.value("baud"), "--baud"));
    if (p.isSet("format")) {
        const QStringList f = p.value("format").split(',');
        // Parity must be a single character, as in "N,8,1".
        if (f.size() != 3 || f[0].size() != 1)
            usageError("--format takes PARITY,DATABITS,STOPBITS, as N,8,1");
        try {
            // Formats the simulator refuses, as an invalid_argument, end as a usage error with its
            // message.
            sim.setCharacterFormat(f[0][0].toLatin1(), number(f[1], "--format"),
                                   number(f[2], "--format"));
        } catch (const std::invalid_argument& e) {
            usageError(QString::fromLatin1(e.what()));
        }
    }
    if (p.isSet("address"))
        sim.setAddress(number(p.value("address"), "--address"));
    const QString framing = p.value("framing");
    if (framing == "standard")
        sim.setFraming(ControllerSim::Framing::Standard);
    else if (framing == "halvorn")
        sim.setFraming(ControllerSim::Framing::Halvorn);
    else if (framing == "both")
        sim.setFraming(ControllerSim::Framing::Both);
    else
        usageError("--framing takes standard, halvorn or both");
    for (const QString& w : p.values("window")) {
        const auto [window, text] = windowAndValue(w, "--window");
        sim.setWindow(window, text.toLatin1());
    }
    for (const QString& r : p.values("refuse")) {
        const auto [window, code] = windowAndValue(r, "--refuse");
        sim.setRefusal(window, codeByte(code));
    }
    if (p.isSet("pieces")) {
        const QStringList parts = p.value("pieces").split(',');
        if (parts.size() != 2)
            usageError("--pieces takes SIZE,GAPMS");
        sim.setReplyPieces(number(parts[0], "--pieces"), number(parts[1], "--pieces"));
    }
    if (p.isSet("delay"))
        sim.setReplyDelay(number(p.value("delay"), "--delay"));
    sim.setNoise(p.value("noise").toLatin1());
    sim.setSilent(p.isSet("silent"));
    sim.setWrongChecksum(p.isSet("wrong-checksum"));
}

// Bootloader mode: the bootloader answers its dialogue beside the windows,
// or, with --break-in, takes over when the target is powered on during the
// break-in.
void configureBootloader(BootloaderSim& boot, const QCommandLineParser& p) {
    const bool bootloader = p.isSet("bootloader");
    // These checks come before the early return so that the sub-options are refused without
    // --bootloader rather than ignored.
    for (const char* option : {"no-eeprom", "no-speed-menu", "break-in"})
        if (p.isSet(option) && !bootloader)
            usageError(QStringLiteral("--%1 needs --bootloader").arg(option));
    if (!bootloader)
        return;
    if (p.isSet("silent"))
        usageError("--silent and --bootloader exclude each other");

    const QString kind = p.value("bootloader");
    QByteArray banner;
    if (kind == "NEW")
        banner = "NEW Bootloader V1.07";
    else if (kind == "KALDEN")
        banner = "KALDEN Bootloader V2.31";
    else
        usageError("--bootloader takes NEW or KALDEN");
    boot.setMenu(
        BootloaderSim::menuAnswer(banner, !p.isSet("no-speed-menu"), !p.isSet("no-eeprom")));
    boot.setBreakInAnswer("\r\n" + banner + "\r\n", BootloaderSim::DefaultPrompt);

    // With --break-in only the application answers until the K-th break-in sequence. Without it,
    // the application and bootloader answer side by side.
    if (p.isSet("break-in")) {
        const int k = number(p.value("break-in"), "--break-in");
        if (k < 1)
            usageError("--break-in takes a count from 1");
        boot.powerOnAtBreakIn(k);
        boot.setRunning(BootloaderSim::Running::Application);
    } else {
        boot.setRunning(BootloaderSim::Running::Both);
    }
}

// Monitor mode: the application's monitor takes the line once the program
// asks for it through window 500.
void configureMonitor(BootloaderSim& boot, const QCommandLineParser& p) {
    if (!p.isSet("monitor"))
        return;
    static const QRegularExpression crc(QStringLiteral("^[0-9A-Fa-f]{4}$"));
    const QString text = p.value("monitor");
    // Exactly four hex digits, so toUInt fits quint16: "1a2B" gives 0x1A2B.
    if (!crc.match(text).hasMatch())
        usageError("--monitor takes the parameter-structure CRC as four hexadecimal digits");
    boot.setMonitorMode(quint16(text.toUInt(nullptr, 16)));
}

// The HV module behind the splitter box, woken by its boot code on window 999.
std::unique_ptr<HvModuleSim> hvModule(BootloaderSim& boot, const QCommandLineParser& p) {
    for (const char* option : {"hv-silent", "hv-no-speed-menu"})
        if (p.isSet(option) && !p.isSet("hv-module"))
            usageError(QStringLiteral("--%1 needs --hv-module").arg(option));
    if (!p.isSet("hv-module"))
        return nullptr;
    static const QRegularExpression sixDigits(QStringLiteral("^[0-9]{6}$"));
    const QString code = p.value("hv-module");
    // The code is passed on as its six ASCII digits.
    if (!sixDigits.match(code).hasMatch())
        usageError("--hv-module takes the HV module's boot code: six decimal digits");
    auto hv = std::make_unique<HvModuleSim>(boot, code.toLatin1());
    hv->setSilent(p.isSet("hv-silent"));
    // Replaces the speed menu with one that offers 9600 baud only.
    if (p.isSet("hv-no-speed-menu"))
        hv->setSpeedMenu("\r\n1) 9600 baud\r\n? ");
    return hv;
}

// An S-record heard byte by byte ("S@38400 1@38400 1@38400 3@38400 ...") as
// one word "S1@38400": its length follows from its count.
QStringList recordsFolded(const QStringList& words) {
    const auto charOf = [&words](qsizetype i) {
        // An empty word yields a null QChar, which fails the 'S', digit and hex checks below.
        return words[i].isEmpty() ? QChar() : words[i][0];
    };
    QStringList out;
    for (qsizetype i = 0; i < words.size();) {
        // The folded word keeps the speed of its 'S' only.
        const QString baud = words[i].mid(words[i].indexOf('@'));
        bool ok = false;
        const int count =
            i + 3 < words.size() ? (QString(charOf(i + 2)) + charOf(i + 3)).toInt(&ok, 16) : 0;
        const qsizetype length = 4 + 2 * qsizetype(count);
        if (charOf(i) == 'S' && charOf(i + 1).isDigit() && ok && i + length <= words.size()) {
            out << QStringLiteral("S") + charOf(i + 1) + baud;
            i += length;
        } else {
            out << words[i++];
        }
    }
    return out;
}

// A monitor command as listed: the probe and the CRC check whole, a byte
// written or read by its letter only.
QString monitorWord(const QString& command) {
    // Dropping the address and data lets writes or reads of different bytes collapse into one run.
    return command.startsWith('E') || command.startsWith('R') ? command.left(1) : command;
}

// The dialogue's words, a run of equal words as one: "BREAK@9600 x57 CR@9600".
QString collapsed(const QStringList& words) {
    QStringList out;
    // Only neighbouring equal words form a run: "A A B A" gives "A x2 B A".
    for (qsizetype i = 0; i < words.size();) {
        qsizetype run = 1;
        while (i + run < words.size() && words[i + run] == words[i])
            ++run;
        out << (run > 1 ? QStringLiteral("%1 x%2").arg(words[i]).arg(run) : words[i]);
        i += run;
    }
    return out.join(' ');
}

QString describe(const ControllerSim::Request& r) {
    const char* framing = r.framing == ControllerSim::Framing::Halvorn ? "halvorn" : "standard";
    // For example, `write window 007 (standard): "12"`. The window is zero-padded to three digits,
    // and only writes show their data.
    return QStringLiteral("%1 window %2 (%3)%4")
        .arg(r.kind == 'W' ? "write" : "read")
        .arg(r.window, 3, 10, QChar('0'))
        .arg(framing)
        .arg(r.kind == 'W' ? QStringLiteral(": \"%1\"").arg(QString::fromLatin1(r.data))
                           : QString());
}

} // namespace

// Lists what happens on the line: requests at once; the dialogue, the
// monitor's commands and the HV module's dialogue once their line has been
// quiet for a tick, so that a break-in sequence or a record is never listed
// half-heard.
class Listing {
public:
    // `hv` is null when there is no HV module, and hvModule() then does nothing.
    Listing(BootloaderSim& boot, const HvModuleSim* hv, QTextStream& out)
        : m_boot(boot), m_hv(hv), m_out(out) {}

    void tick() {
        requests();
        dialogue();
        running();
        monitor();
        hvModule();
    }

private:
    // A count that stood still for a tick, and how much of it was listed.
    struct Quiet {
        qsizetype before = 0;
        qsizetype shown = 0;
        // True when the count stood still for a tick with something not listed yet.
        bool settled(qsizetype now) {
            // A new count is only recorded on the tick it appears and is listed on the next tick
            // if unchanged. A count of 5 seen at one tick and still 5 at the next, with 0 shown,
            // lists words 0 to 5.
            const bool settled = now == before && now > shown;
            before = now;
            return settled;
        }
    };

    void requests() {
        const QList<ControllerSim::Request> requests = m_boot.sim().requests();
        // Requests are whole once recorded, so they are listed without waiting for quiet.
        for (; m_requestsShown < requests.size(); ++m_requestsShown)
            m_out << describe(requests[m_requestsShown]) << Qt::endl;
    }

    void dialogue() {
        const qsizetype heard = m_boot.heardCount();
        if (m_heard.settled(heard)) {
            // Only the part from the last listed count up to `heard` is listed.
            m_out << "heard beside the windows: "
                  << collapsed(recordsFolded(m_boot.dialogue(m_heard.shown, heard).split(' ')))
                  << Qt::endl;
            m_heard.shown = heard;
        }
        const FlashLoader& loader = m_boot.loader();
        const int records = loader.recordsWritten() + loader.recordsRefused();
        // The memory summary waits until the dialogue so far has been listed, and repeats only
        // when the total of written and refused records changes.
        if (heard == m_heard.shown && records != m_recordsShown) {
            m_out << QStringLiteral("memories: FLASH %1 bytes, EEPROM %2 bytes (%3 records "
                                    "written, %4 refused)")
                         .arg(loader.flash().size())
                         .arg(loader.eeprom().size())
                         .arg(loader.recordsWritten())
                         .arg(loader.recordsRefused())
                  << Qt::endl;
            m_recordsShown = records;
        }
    }

    // From the controller's own record: a change made and undone between two
    // ticks, or made before the listing began, is still listed.
    void running() {
        const QList<BootloaderSim::Change> changes = m_boot.changes();
        for (; m_changesShown < changes.size(); ++m_changesShown) {
            const BootloaderSim::Change& c = changes[m_changesShown];
            if (c.running == BootloaderSim::Running::Bootloader)
                m_out << "the target is powered on: the bootloader caught break-in " << c.breakIns
                      << Qt::endl;
            else
                m_out << "the bootloader left: the application runs" << Qt::endl;
        }
    }

    void monitor() {
        const MonitorSim* monitor = m_boot.monitor();
        if (!monitor)
            return;
        // std::exchange returns the previous value, so the announcement is printed once.
        if (!std::exchange(m_inMonitor, true))
            m_out << "window 500 asked for the monitor mode: the monitor serves the line"
                  << Qt::endl;
        const QStringList commands = monitor->commands();
        // The commands are listed once their count has stood still for a tick with some not yet
        // shown.
        if (!m_monitor.settled(commands.size()))
            return;
        QStringList words;
        for (const QString& c : commands.mid(m_monitor.shown))
            words << monitorWord(c);
        m_out << "monitor heard: " << collapsed(words) << Qt::endl;
        m_monitor.shown = commands.size();
    }

    void hvModule() {
        if (!m_hv)
            return;
        // Several wake-ups between two ticks still print a single line.
        if (m_hv->wakeUps() != m_hvWakeUps) {
            m_hvWakeUps = m_hv->wakeUps();
            m_out << "the HV module woke: it holds the line" << Qt::endl;
        }
        const QList<HvModuleSim::Heard> heard = m_hv->heard();
        if (m_hvHeard.settled(heard.size())) {
            QStringList words;
            for (const HvModuleSim::Heard& h : heard.mid(m_hvHeard.shown))
                words << QStringLiteral("%1@%2").arg(h.word).arg(h.baud);
            m_out << "HV module heard: " << collapsed(words) << Qt::endl;
            m_hvHeard.shown = heard.size();
        }
        const bool application = m_hv->applicationRunning();
        // Only the change from not running to running is printed.
        if (application && !m_hvApplication)
            m_out << "the HV application runs: the line is the controller's again" << Qt::endl;
        m_hvApplication = application;
    }

    BootloaderSim& m_boot;
    const HvModuleSim* m_hv;
    QTextStream& m_out;
    qsizetype m_requestsShown = 0;
    Quiet m_heard;
    int m_recordsShown = 0;
    qsizetype m_changesShown = 0;
    bool m_inMonitor = false;
    Quiet m_monitor;
    int m_hvWakeUps = 0;
    Quiet m_hvHeard;
    bool m_hvApplication = false;
};

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QCommandLineParser p;
    p.setApplicationDescription(
        "Simulated pump controller on a pseudo-terminal. Prints the device to map\n"
        "as a port (section [Ports], COM1=DEVICE), then lists every request,\n"
        "every byte heard beside them (the bootloader dialogue, an S-record as one\n"
        "word), the monitor's commands and the HV module's dialogue.\n"
        "\n"
        "Bootloader mode (--bootloader NEW|KALDEN): the bootloader answers its\n"
        "dialogue beside the application's windows (--window), so a whole device\n"
        "job runs, from the calibration read to the bootloader check. Its menu\n"
        "offers the speed menu (\"c)\") and EEPROM commands (\"x.\") unless\n"
        "--no-speed-menu or --no-eeprom; \"2\" in the speed menu moves the\n"
        "controller to 38400 baud until ctrlsim restarts. With --break-in K only\n"
        "the application runs until the K-th break-in sequence powers the target\n"
        "on; then only the bootloader. --baud 38400 makes a controller that\n"
        "answers only at 38400 baud (the model \"415 / 627\"). The bootloader\n"
        "erases and programs its FLASH (\"w\", S-records) and EEPROM (\"x\",\n"
        "S-records at B600 to BA00) and leaves for the application on \"z\";\n"
        "after each download the listing shows what the memories hold.\n"
        "\n"
        "Monitor mode (--monitor CRC): the application answers its monitor probe\n"
        "only once window 500 was written \"1\" (as a programming run asks for\n"
        "it); from then on its monitor serves the line: the probe, the CRC check\n"
        "against CRC (the listing's \"crc_fp\" as four hexadecimal digits), and\n"
        "EEPROM byte writes and reads, until ctrlsim ends (the controller's restart).\n"
        "\n"
        "HV module (--hv-module CODE): the HV module behind the splitter box takes\n"
        "the line when window 999 is written CODE (the setting HvBootCode) and\n"
        "answers with its own bootloader (banner \"NEW Bootloader HV\", speed menu\n"
        "with \"y\", FLASH erase and program) until \"z\" starts its application.\n"
        "--hv-silent: it takes the line but never answers; --hv-no-speed-menu: its\n"
        "speed menu offers 9600 baud only.\n"
        "\n"
        "--pacing paces the line both ways at its speed, 10 bits a character.");
    p.addHelpOption();
    p.addOptions({
        {"baud", "Line speed it answers at (default 9600).", "N"},
        {"format",
         "Character format it answers in: parity (N, E, O, M, S), data bits, stop bits "
         "(default N,8,1). A pseudo-terminal carries only 8 data bits without parity.",
         "P,D,S"},
        {"address", "Controller address 0..127 (default 0).", "N"},
        {"framing", "standard, halvorn or both (default standard).", "F", "standard"},
        {"window", "Text a read of window W answers; repeatable.", "W=TEXT"},
        {"refuse", "Code window W answers with: one character ('2'..'5') or 0xNN.", "W=CODE"},
        {"pieces", "Send replies in pieces of SIZE bytes, GAPMS apart.", "SIZE,GAPMS"},
        {"delay", "Milliseconds before each reply.", "MS"},
        {"noise", "Bytes sent before each reply.", "TEXT"},
        {"silent", "Answer nothing."},
        {"wrong-checksum", "Send replies with a wrong checksum."},
        {"pacing", "Pace the line both ways as a real line of its speed."},
        {"bootloader", "Bootloader mode; its banner: NEW or KALDEN.", "BANNER"},
        {"no-eeprom", "Bootloader menu without EEPROM commands."},
        {"no-speed-menu", "Bootloader menu without the speed menu."},
        {"break-in", "Bootloader only from the K-th break-in sequence on.", "K"},
        {"monitor", "Monitor mode on request (window 500); its structure CRC.", "CRC"},
        {"hv-module", "HV module behind a splitter box, woken by CODE on window 999.", "CODE"},
        {"hv-silent", "The HV module takes the line but never answers."},
        {"hv-no-speed-menu", "The HV module's speed menu offers 9600 baud only."},
    });
    // process() handles --help and exits on unknown options before anything is set up.
    p.process(app);

    // Block the stop signals before the serving thread starts, so it never takes them.
    sigset_t stop;
    sigemptyset(&stop);
    sigaddset(&stop, SIGINT);
    sigaddset(&stop, SIGTERM);
    // A blocked mask is inherited by threads created later, so SIGINT and SIGTERM stay pending for
    // sigtimedwait in this thread.
    pthread_sigmask(SIG_BLOCK, &stop, nullptr);

    // Without bootloader mode the bootloader never comes up: a plain
    // controller, whose line still shows what it hears beside the windows.
    BootloaderSim boot;
    ControllerSim& sim = boot.sim();
    configure(sim, p);
    configureBootloader(boot, p);
    configureMonitor(boot, p);
    const std::unique_ptr<HvModuleSim> hv = hvModule(boot, p);
    boot.setLinePacing(p.isSet("pacing"));
    QTextStream out(stdout);
    // The device path is the first line of output, the one a user maps as the port.
    out << sim.devicePath() << Qt::endl;
    Listing listing(boot, hv.get(), out);
    // 200 ms: the quiet period Listing waits for before it lists a dialogue.
    const timespec tick{0, 200'000'000};
    // sigtimedwait returns -1 on timeout, so each 200 ms without a stop signal runs one tick.
    // SIGINT or SIGTERM returns its number and ends the loop with status 0.
    while (sigtimedwait(&stop, nullptr, &tick) < 0)
        listing.tick();
    return 0;
}
