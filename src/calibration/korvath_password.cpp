// Sets the modification password that unlocks the hardware modification
// level in the revision panel. It asks for the password twice and keeps only
// a salted hash of it in the system-wide settings, which only root may write:
//   sudo korvath-password
// Their file is the one built in; the environment does not choose it. Every
// operator's program reads it, so it must end readable by every user.
#include "ModificationPassword.h"
#include "Settings.h"

#include <QCoreApplication>
#include <array>
#include <csignal>
#include <cstdio>
#include <iostream>
#include <string>
#include <termios.h>
#include <unistd.h>

namespace {

// The terminal as it was before echo went off, for the signal handler: the
// operator's terminal must not stay silent however the tool ends.
termios savedTerminal{};
volatile std::sig_atomic_t echoOff = 0;

// The signals that end the tool at a prompt: Ctrl-C, Ctrl-\, kill, hang-up.
constexpr std::array EndingSignals{SIGINT, SIGQUIT, SIGTERM, SIGHUP};

// Only async-signal-safe calls: the terminal back, a line end so the shell's
// prompt starts on its own line, then the signal's own end.
extern "C" void endOnSignal(int signal) {
    if (echoOff) {
        tcsetattr(STDIN_FILENO, TCSANOW, &savedTerminal);
        echoOff = 0;
        (void)!write(STDERR_FILENO, "\n", 1);
    }
    std::signal(signal, SIG_DFL);
    std::raise(signal);
}

// One line from the terminal, not echoed.
QString askHidden(const char* prompt) {
    std::fputs(prompt, stderr);
    std::fflush(stderr);
    const bool terminal = isatty(STDIN_FILENO) && tcgetattr(STDIN_FILENO, &savedTerminal) == 0;
    if (terminal) {
        termios quiet = savedTerminal;
        quiet.c_lflag &= ~tcflag_t(ECHO);
        echoOff = 1;
        tcsetattr(STDIN_FILENO, TCSAFLUSH, &quiet);
    }
    std::string line;
    std::getline(std::cin, line);
    if (terminal) {
        tcsetattr(STDIN_FILENO, TCSAFLUSH, &savedTerminal);
        echoOff = 0;
        std::fputs("\n", stderr);
    }
    return QString::fromLocal8Bit(line.c_str());
}

// Told before the password is asked for, and when the write fails after all.
int needsRoot() {
    std::fprintf(stderr,
                 "korvath-password: cannot write %s: the modification password is kept in the "
                 "system-wide settings, which only root may change; run it as root "
                 "(sudo korvath-password)\n",
                 qPrintable(platform::systemSettingsFilePath()));
    return 1;
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    for (const int signal : EndingSignals)
        if (std::signal(signal, endOnSignal) == SIG_IGN) // as nohup leaves it
            std::signal(signal, SIG_IGN);
    if (app.arguments().size() != 1) {
        std::fprintf(stderr, "usage: korvath-password\n");
        return 2;
    }
    if (!calibration::canSetModificationPassword())
        return needsRoot();
    const QString password = askHidden("New modification password: ");
    if (password.size() != calibration::PasswordLength) {
        std::fprintf(stderr, "korvath-password: the password must have %d characters\n",
                     calibration::PasswordLength);
        return 1;
    }
    if (askHidden("Repeat it: ") != password) {
        std::fprintf(stderr, "korvath-password: the two entries differ; nothing changed\n");
        return 1;
    }
    if (!calibration::setModificationPassword(password))
        return needsRoot();
    const QString file = platform::systemSettingsFilePath();
    if (const QString closed = platform::systemSettingsClosedAt(); !closed.isEmpty()) {
        // Operators would be told that the password cannot be read.
        std::fprintf(stderr,
                     "korvath-password: the password is set in %s, but other users cannot read "
                     "it: they are stopped at %s; give others search access to every folder on "
                     "the way (chmod o+x) and read access to the file (chmod o+r)\n",
                     qPrintable(file), qPrintable(closed));
        return 1;
    }
    std::fprintf(stderr, "Modification password set in %s\n", qPrintable(file));
    return 0;
}
