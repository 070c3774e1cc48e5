#pragma once

#include "ControllerSim.h"
#include "FlashLoader.h"
#include "MonitorSim.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>

// A simulated controller with its bootloader, on a ControllerSim's line. The
// running application serves the windows (the ControllerSim's window
// protocol); the bootloader holds the dialogue the bootloader check expects:
// - CR: the menu answer (banner, menu, prompt);
// - "y" or "c": the speed menu answer; after it, "2" moves the bootloader
//   (and the line's speed) to 38400 baud, "1" keeps its speed;
// - the memory commands of its FlashLoader: "w", "x" and S-records;
// - "z": leaves the bootloader and starts the application, at the speed the
//   line had before the speed menu changed it;
// - anything else is ignored.
// The running application answers the monitor probe "U" CR with its monitor
// reply (beside the windows).
// Powered off, or running its application, the controller ignores the
// dialogue; power can come on when the k-th break-in sequence (99 B5 12 5C)
// arrives, and the bootloader catches it: it sends its banner at once and its
// prompts a little later, one after the other.
//
// Everything is heard only at the line's speed (see ControllerSim). All
// setters are thread-safe and take effect for the next byte.
class BootloaderSim {
public:
    enum class Running {
        Nothing,     // powered off: answers nothing
        Application, // windows only
        Bootloader,  // the dialogue only
        Both,        // windows and the dialogue (keeps tests short)
    };

    // The menu answer to CR: the banner line, the commands (with "c)" when
    // it offers the speed menu, "x." when it offers EEPROM commands), the prompt.
    static QByteArray menuAnswer(const QByteArray& banner, bool speedMenu, bool eepromCommands);

    // The bootloader's usual texts.
    static const QByteArray DefaultMenu;      // NEW banner, "c)" and "x.", prompt
    static const QByteArray DefaultSpeedMenu; // offers "2" (38400 baud)
    static const QByteArray DefaultBanner;    // sent when the break-in catches it
    static const QByteArray DefaultPrompt;
    // The application's answer to the monitor probe.
    static const QByteArray DefaultMonitorReply;
    // Prompts after a break-in, and the time between them.
    static constexpr int PromptsAfterBreakIn = 2;
    static constexpr int PromptGapMs = 100;

    BootloaderSim();
    ~BootloaderSim();
    BootloaderSim(const BootloaderSim&) = delete;
    BootloaderSim& operator=(const BootloaderSim&) = delete;

    // The line, the application's windows, the transcript.
    ControllerSim& sim() { return m_sim; }

    void setRunning(Running running);
    Running running() const;
    // What the controller did of itself, in order and as it happened: a
    // break-in that powered it on (the bootloader caught it), the leave
    // command that started the application. A look at running() now and
    // then misses a change undone before the next look.
    struct Change {
        Running running; // what runs from then on
        int breakIns;    // break-in sequences heard by then
    };
    QList<Change> changes() const;

    void setMenu(const QByteArray& answer);
    void setSpeedMenu(const QByteArray& answer);
    void setBreakInAnswer(const QByteArray& banner, const QByteArray& prompt);
    // Power comes on with the k-th break-in sequence heard in all (0: never).
    void powerOnAtBreakIn(int k);
    int breakInsHeard() const;

    // Erase and download behaviour and the memories (thread-safe itself).
    FlashLoader& loader() { return m_loader; }
    void setMonitorReply(const QByteArray& reply);
    // The application answers its monitor probe only once window 500 was
    // written "1" (asked for its monitor mode); before, the probe goes unanswered.
    void setMonitorOnRequest(bool on);
    // The application enters its monitor mode once window 500 was written
    // "1": it answers the probe that follows, and from then on a MonitorSim
    // holding `crc` as its parameter-structure CRC serves the line (paced
    // when the line is) until the simulator goes. Implies the probe on request.
    void setMonitorMode(quint16 crc);
    // The monitor once the application entered its monitor mode, else nullptr.
    const MonitorSim* monitor() const;
    // The line vanishes once n data records were written, before the n-th
    // is answered (-1: never).
    void vanishAfterRecords(int n);
    // Paces the line both ways at its speed, 10 bits a character: what the
    // simulator sends (ControllerSim pacing), and what it hears: a record is
    // complete only once its last character could have crossed the line, and
    // its answer reaches the program one character time later.
    void setLinePacing(bool on);

    // Another device on the same line (behind a splitter box): the text heard
    // beside windows goes first to `tap`, on the simulator's thread without
    // the lock; what it takes (returns true for) the controller does not
    // hear. nullptr removes it.
    void setDialogueTap(std::function<bool(const QByteArray& text)> tap);

    // Every byte heard outside window frames, each with the speed it came
    // at: "CR@9600 y@9600 2@9600 CR@38400"; a whole break-in sequence is one
    // "BREAK", other unprintable bytes are "<hex>".
    // The bytes from the `from`-th heard up to (not including) the `to`-th;
    // a negative `to`: up to the last one heard.
    QString dialogue(qsizetype from = 0, qsizetype to = -1) const;
    // Bytes heard outside window frames so far.
    qsizetype heardCount() const;
    void clearDialogue();

private:
    struct Heard {
        unsigned char byte;
        int baud;
    };

    void hear(const QByteArray& text);
    // The rest run with m_mutex held.
    void hearByte(unsigned char byte, QList<FlashLoader::Answer>& answers);
    void answerInBootloader(unsigned char byte);
    void answerInApplication(unsigned char byte);
    void catchBreakIn();
    void enterMonitorWhenAsked();
    void applyRunning();

    mutable std::mutex m_mutex;
    Running m_running = Running::Application;
    QByteArray m_menu = DefaultMenu;
    QByteArray m_speedMenu = DefaultSpeedMenu;
    QByteArray m_banner = DefaultBanner;
    QByteArray m_prompt = DefaultPrompt;
    bool m_inSpeedMenu = false;
    int m_powerOnAt = 0;
    int m_breakIns = 0;
    QList<Change> m_changes;
    QByteArray m_lastFour; // to find the break-in sequence across reads
    QList<Heard> m_heard;
    int m_baud = 9600;
    QByteArray m_monitorReply = DefaultMonitorReply;
    bool m_probeStarted = false;
    bool m_monitorOnRequest = false;
    int m_applicationBaud = 0; // 0: the speed menu did not change the speed
    int m_vanishAfter = -1;
    bool m_pacing = false;
    double m_heardUntil = 0; // pacing: when the last character heard had crossed the line
    std::function<bool(const QByteArray&)> m_tap;
    std::optional<quint16> m_monitorCrc;
    std::unique_ptr<MonitorSim> m_monitor;

    FlashLoader m_loader;

    // Last, so that its thread has stopped before the state above goes.
    ControllerSim m_sim;
};
