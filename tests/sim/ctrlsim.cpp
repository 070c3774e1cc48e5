// Runs the controller simulator stand-alone, for manual runs of the program
// without hardware: prints the device to enter as the port's "COM<n>" in the
// "Ports" settings section, then serves and lists every request and every
// byte heard beside them (the bootloader dialogue) until Ctrl-C.
#include "BootloaderSim.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QTextStream>
#include <csignal>
#include <cstdlib>
#include <ctime>
#include <stdexcept>

namespace {

[[noreturn]] void usageError(const QString& text) {
    QTextStream(stderr) << "ctrlsim: " << text << Qt::endl;
    std::exit(2);
}

int number(const QString& text, const QString& what) {
    bool ok = false;
    const int n = text.toInt(&ok, 0);
    if (!ok)
        usageError(QStringLiteral("%1: not a number: %2").arg(what, text));
    return n;
}

// "W=VALUE" split at the first '='.
std::pair<int, QString> windowAndValue(const QString& option, const QString& what) {
    const qsizetype eq = option.indexOf('=');
    if (eq <= 0)
        usageError(QStringLiteral("%1 takes WINDOW=VALUE, not %2").arg(what, option));
    return {number(option.left(eq), what), option.mid(eq + 1)};
}

// One character is sent as it is ("2" is the character '2'); a number with
// 0x is sent as that byte value ("0x06" is ACK).
unsigned char codeByte(const QString& text) {
    if (text.size() == 1)
        return static_cast<unsigned char>(text[0].toLatin1());
    const int n = number(text, QStringLiteral("--refuse"));
    if (n < 0 || n > 255)
        usageError(QStringLiteral("--refuse: code out of range: %1").arg(text));
    return static_cast<unsigned char>(n);
}

void configure(ControllerSim& sim, const QCommandLineParser& p) {
    if (p.isSet("baud"))
        sim.setBaudRate(number(p.value("baud"), "--baud"));
    if (p.isSet("format")) {
        const QStringList f = p.value("format").split(',');
        if (f.size() != 3 || f[0].size() != 1)
            usageError("--format takes PARITY,DATABITS,STOPBITS, as N,8,1");
        try {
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
    sim.setPacing(p.isSet("pacing"));
}

// Bootloader mode: the bootloader answers its dialogue beside the windows,
// or, with --break-in, takes over when the target is powered on during the
// break-in.
void configureBootloader(BootloaderSim& boot, const QCommandLineParser& p) {
    const bool bootloader = p.isSet("bootloader");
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

// The dialogue's words, a run of equal words as one: "BREAK@9600 x57 CR@9600".
QString collapsed(const QStringList& words) {
    QStringList out;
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
    return QStringLiteral("%1 window %2 (%3)%4")
        .arg(r.kind == 'W' ? "write" : "read")
        .arg(r.window, 3, 10, QChar('0'))
        .arg(framing)
        .arg(r.kind == 'W' ? QStringLiteral(": \"%1\"").arg(QString::fromLatin1(r.data))
                           : QString());
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QCommandLineParser p;
    p.setApplicationDescription(
        "Simulated pump controller on a pseudo-terminal. Prints the device to map\n"
        "as a port (section [Ports], COM1=DEVICE), then lists every request and\n"
        "every byte heard beside them (the bootloader dialogue).\n"
        "\n"
        "Bootloader mode (--bootloader NEW|KALDEN): the bootloader answers its\n"
        "dialogue beside the application's windows (--window), so a whole device\n"
        "job runs, from the calibration read to the bootloader check. Its menu\n"
        "offers the speed menu (\"c)\") and EEPROM commands (\"x.\") unless\n"
        "--no-speed-menu or --no-eeprom; \"2\" in the speed menu moves the\n"
        "controller to 38400 baud until ctrlsim restarts. With --break-in K only\n"
        "the application runs until the K-th break-in sequence powers the target\n"
        "on; then only the bootloader. --baud 38400 makes a controller that\n"
        "answers only at 38400 baud (the model \"415 / 627\").");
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
        {"pacing", "Send at the pace of a real line of its speed."},
        {"bootloader", "Bootloader mode; its banner: NEW or KALDEN.", "BANNER"},
        {"no-eeprom", "Bootloader menu without EEPROM commands."},
        {"no-speed-menu", "Bootloader menu without the speed menu."},
        {"break-in", "Bootloader only from the K-th break-in sequence on.", "K"},
    });
    p.process(app);

    // Block the stop signals before the serving thread starts, so it never takes them.
    sigset_t stop;
    sigemptyset(&stop);
    sigaddset(&stop, SIGINT);
    sigaddset(&stop, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &stop, nullptr);

    // Without bootloader mode the bootloader never comes up: a plain
    // controller, whose line still shows what it hears beside the windows.
    BootloaderSim boot;
    ControllerSim& sim = boot.sim();
    configure(sim, p);
    configureBootloader(boot, p);
    QTextStream out(stdout);
    out << sim.devicePath() << Qt::endl;

    qsizetype shown = 0;
    qsizetype wordsShown = 0;
    QString lastDialogue;
    BootloaderSim::Running running = boot.running();
    const timespec tick{0, 200'000'000};
    while (sigtimedwait(&stop, nullptr, &tick) < 0) {
        const QList<ControllerSim::Request> requests = sim.requests();
        for (; shown < requests.size(); ++shown)
            out << describe(requests[shown]) << Qt::endl;
        // The dialogue is listed once the line has been quiet for a tick, so
        // a break-in sequence is never listed half-heard.
        const QString dialogue = boot.dialogue();
        const QStringList words = dialogue.split(' ', Qt::SkipEmptyParts);
        if (dialogue == lastDialogue && words.size() > wordsShown) {
            out << "heard beside the windows: " << collapsed(words.mid(wordsShown)) << Qt::endl;
            wordsShown = words.size();
        }
        lastDialogue = dialogue;
        if (boot.running() != running) {
            running = boot.running();
            out << "the target is powered on: the bootloader caught break-in "
                << boot.breakInsHeard() << Qt::endl;
        }
    }
    return 0;
}
