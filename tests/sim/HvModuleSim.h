#pragma once

#include "BootloaderSim.h"
#include "FlashLoader.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <mutex>

// The HV module behind the splitter box, on the same line as a simulated
// controller (a BootloaderSim). The splitter box gives the line to the HV
// module once the HV module's boot code was written to window 999 (the
// controller's window protocol serves and records the write) and gives it
// back when the HV application starts; meanwhile the controller hears none
// of the text on the line.
//
// Woken, the HV module runs its own bootloader:
// - CR: its menu answer (banner, menu, prompt);
// - "y": its speed menu; after it, "2" moves the HV module and the line to
//   38400 baud, "1" keeps the speed;
// - the memory commands of its own FlashLoader ("w", S-records);
// - "z": starts the HV application: the line goes back to the controller, at
//   the speed it had when the HV module took it.
// A silent HV module takes the line but never answers. Everything is heard
// only at the line's speed. Setters are thread-safe.
class HvModuleSim {
public:
    // The usual texts of the HV bootloader.
    static const QByteArray DefaultMenu;      // "NEW Bootloader" banner, prompt
    static const QByteArray DefaultSpeedMenu; // offers "2" (38400 baud)

    // One thing the HV module heard while it held the line: "CR", a command
    // character, or a whole S-record as "S" and its type ("S1"); `time` is
    // when its last byte came, on the steady clock (the transcript's).
    struct Heard {
        QString word;
        int baud;
        double time;
    };

    HvModuleSim(BootloaderSim& controller, const QByteArray& bootCode);
    ~HvModuleSim();
    HvModuleSim(const HvModuleSim&) = delete;
    HvModuleSim& operator=(const HvModuleSim&) = delete;

    void setMenu(const QByteArray& answer);
    void setSpeedMenu(const QByteArray& answer);
    void setSilent(bool silent);

    // Its FLASH and erase and download behaviour.
    FlashLoader& loader() { return m_loader; }

    bool holdsLine() const;
    bool applicationRunning() const;
    // Times the boot code woke it.
    int wakeUps() const;
    QList<Heard> heard() const;
    // "CR@9600 y@9600 2@9600 CR@38400 w@38400 S0@38400 S1@38400 ... z@38400".
    QString dialogue() const;

private:
    bool tap(const QByteArray& text);
    // The rest run with m_mutex held.
    bool wokenSinceLastLook();
    void hearByte(char byte, int baud, double time);
    void answer(char byte);

    BootloaderSim& m_controller;
    const QByteArray m_bootCode;

    mutable std::mutex m_mutex;
    QByteArray m_menu = DefaultMenu;
    QByteArray m_speedMenu = DefaultSpeedMenu;
    bool m_silent = false;
    bool m_holdsLine = false;
    bool m_applicationRunning = false;
    bool m_inSpeedMenu = false;
    int m_wakeUps = 0;
    int m_requestsSeen = 0;
    int m_lineBaud = 0; // the speed of the line when the HV module took it
    QList<Heard> m_heard;
    FlashLoader m_loader;
};
