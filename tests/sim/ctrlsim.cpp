// Runs the controller simulator stand-alone, for manual runs of the program
// without hardware: prints the device to enter as the port's "COM<n>" in the
// "Ports" settings section, then serves and lists every request until Ctrl-C.
#include "ControllerSim.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QTextStream>
#include <csignal>
#include <cstdlib>
#include <ctime>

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
    p.setApplicationDescription("Simulated pump controller on a pseudo-terminal.");
    p.addHelpOption();
    p.addOptions({
        {"baud", "Line speed it answers at (default 9600).", "N"},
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
    });
    p.process(app);

    // Block the stop signals before the serving thread starts, so it never takes them.
    sigset_t stop;
    sigemptyset(&stop);
    sigaddset(&stop, SIGINT);
    sigaddset(&stop, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &stop, nullptr);

    ControllerSim sim;
    configure(sim, p);
    QTextStream out(stdout);
    out << sim.devicePath() << Qt::endl;

    qsizetype shown = 0;
    const timespec tick{0, 200'000'000};
    while (sigtimedwait(&stop, nullptr, &tick) < 0) {
        const QList<ControllerSim::Request> requests = sim.requests();
        for (; shown < requests.size(); ++shown)
            out << describe(requests[shown]) << Qt::endl;
    }
    return 0;
}
