#pragma once

#include <QByteArray>
#include <QRgb>
#include <QString>
#include <cstdint>

namespace platform {
class CommPort;
} // namespace platform

namespace programming {

struct MonitorListing;

// Texts and colours the download shows on the programming window.
namespace monitortexts {
inline const QString ProgramInProgress = QStringLiteral("Eeprom Program in progress...");
inline const QString VerifyInProgress = QStringLiteral("Eeprom Verify in progress...");
inline const QString RestartOperation = QStringLiteral("Restart the controller...");
inline const QString RestartText = QStringLiteral("RESTART THE CONTROLLER");
// CRCCommand's captions: before the download, and once it has run.
inline const QString OkCaption = QStringLiteral("OK");
inline const QString LogCaption = QStringLiteral("LOG");
inline const QString Pass = QStringLiteral("PASS");
inline const QString Fail = QStringLiteral("FAIL");
inline constexpr QRgb Green = 0x00FF00;
inline constexpr QRgb Red = 0xFF0000;
// The command line word that lets an operator download over a CRC mismatch.
inline const QString NoCrcSwitch = QStringLiteral("nocrc");
} // namespace monitortexts

// What the parameter download shows while it runs. The programming window
// implements it; the log lines go to MonitorForm's two lists.
class MonitorDisplay {
public:
    virtual ~MonitorDisplay();
    // The label Operation.
    virtual void setOperation(const QString& text) = 0;
    // PBarOperation: the number of records, then the record being sent.
    virtual void setBarMaximum(int maximum) = 0;
    virtual void setBarValue(int value) = 0;
    // EsitoEEpromProgramMonitor: caption and back colour, made visible.
    virtual void showResult(const QString& caption, QRgb backColor) = 0;
    // Lines appended to ListPar (write log) and ListParError (verify log).
    virtual void addListPar(const QString& line) = 0;
    virtual void addListParError(const QString& line) = 0;
    // The end state on the window: CRCCommand's caption LogCaption,
    // StartCommand disabled, Operation RestartOperation, TextOperation
    // RestartText and shown, PBarOperation hidden, Timer1 enabled.
    virtual void showRestart() = 0;
    virtual void beep() = 0;
};

// The monitor-mode parameter download behind CRCCommand's OK: the CRC check,
// the program pass writing the listing byte by byte, the verify pass reading
// every parameter back, and the result. Messages go through platform::MsgBox.
//
// Every reply wait is bounded; a listing or a port that cannot serve is
// refused with one message before anything is written; a controller that
// stops answering ends the download as "FAIL" with a message. Port and
// listing are closed on every path.
class MonitorDownload {
public:
    enum class Outcome {
        Finished, // the passes ran: the window now shows LOG
        Stopped,  // nothing more to do: CRCCommand keeps "OK" for a new press
        Busy,     // a download is already running: the press is ignored
    };

    // `commandLine`: the program's arguments as one text (see programCommandLine()).
    MonitorDownload(platform::CommPort& port, MonitorDisplay& display, QString commandLine);

    // One press of OK with `crcText` the text of CRCParText at the press.
    Outcome run(const QString& crcText);
    // True while run() is under way (its waits let window events run); a
    // nested run() meanwhile is refused as Busy.
    bool running() const { return m_running; }

    // Sends one write command (without its CR) and takes its reply.
    void inviacom(const QString& com);
    // Reads `lung` bytes from `locazione` up, first byte most significant,
    // as decimal text. When a reply holds no hexadecimal digit to read, the
    // replies as they came (shown in quotes, control characters by code):
    // no number, so the verify counts it as a difference.
    QString leggi(int lung, int locazione);

private:
    bool crcMatches(const QString& crcText);
    // A mismatch: told; only the "nocrc" command line offers to go on.
    bool proceedDespiteCrc();
    // Refusals before anything was written: one message, false.
    bool openPort();
    void programPass(const MonitorListing& listing);
    int verifyPass(const MonitorListing& listing);
    struct ControllerRead {
        std::uint64_t total = 0; // the bytes read, first most significant
        bool complete = true;    // every reply held a byte
        QByteArray replies;      // every reply as it came
    };
    ControllerRead readBytes(int lung, int locazione);
    QByteArray awaitReply(int count, const QByteArray& command);
    void preparePort();
    void send(const QByteArray& command);
    Outcome stop(const QString& cause);

    platform::CommPort& m_port;
    MonitorDisplay& m_display;
    QString m_commandLine;
    bool m_running = false;
};

// The program's command line: its arguments joined by blanks.
QString programCommandLine();

} // namespace programming
