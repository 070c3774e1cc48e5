// Opens a serial device through the program's own serial layer in a process
// of its own, for the tests of open errors:
//   portprobe hold DEVICE N        opens it as port N, prints "open", holds it until
//                                  stdin closes
//   portprobe open DEVICE N [--as-nobody]
//                                  prints "open" or "error: <message>"; --as-nobody
//                                  first drops root to uid/gid 65534, so file modes count
// Exit status 0 when it ran as asked (whatever the open gave), 2 when it could not.
#include "RuntimeError.h"
#include "SerialCommPort.h"
#include "Settings.h"

#include <QCoreApplication>
#include <QTemporaryDir>
#include <cstdio>
#include <grp.h>
#include <unistd.h>

namespace {

constexpr uid_t Nobody = 65534;

bool dropToNobody() {
    if (::geteuid() != 0)
        return true; // not root: file modes already count
    return ::setgroups(0, nullptr) == 0 && ::setgid(Nobody) == 0 && ::setuid(Nobody) == 0 &&
           ::getuid() == Nobody && ::setuid(0) != 0;
}

void say(const QString& line) {
    std::fputs(qPrintable(line + '\n'), stdout);
    std::fflush(stdout);
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments().mid(1);
    const bool hold = args.value(0) == "hold";
    bool numbered = false;
    const int n = args.value(2).toInt(&numbered);
    if (args.size() < 3 || !numbered || (!hold && args[0] != "open")) {
        say("usage: portprobe hold|open DEVICE N [--as-nobody]");
        return 2;
    }
    if (args.contains("--as-nobody") && !dropToNobody()) {
        say("cannot drop privileges to uid 65534");
        return 2;
    }
    QTemporaryDir settings; // made after the drop, so the probe can use it
    if (!settings.isValid()) {
        say("cannot make a settings folder");
        return 2;
    }
    platform::setSettingsFolder(settings.path());
    platform::saveSetting("Ports", QStringLiteral("COM%1").arg(n), args[1]);

    platform::SerialCommPort port;
    port.setCommPort(n);
    try {
        port.setPortOpen(true);
    } catch (const platform::RuntimeError& e) {
        say("error: " + e.message());
        return 0;
    }
    say("open");
    if (hold)
        while (std::fgetc(stdin) != EOF) {
        }
    return 0;
}
