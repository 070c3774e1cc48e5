#pragma once

#include "SRecords.h"

#include <QByteArray>
#include <QList>
#include <mutex>

// The memory commands of the simulated bootloader, byte by byte as they are
// heard: FLASH erase "w", EEPROM erase "x" and S-record downloads into a FLASH
// and an EEPROM memory. Records are told apart by address: those that begin
// in the EEPROM range go to the EEPROM, all others to the FLASH.
// - "w": the erase answer after its delay (default "*" at once); FLASH is
//   erased only when that answer holds "*".
// - "x": the echo "x" at once, then the EEPROM erase answer after its delay
//   (default "*"); the EEPROM is erased only when that answer holds "*".
// - A data record (S1, S2, S3) is checked by its checksum and answered with
//   the record answer (default "*") once written; a bad checksum, FLASH not
//   erased since it was last programmed, or a FLASH byte written twice is
//   refused with RefusedAnswer and writes nothing.
// - S0 is not answered; S5 and S6 are answered "*"; an end record (S7, S8,
//   S9) is answered with the end answer (the prompt).
// - A byte that cannot continue a record ends it: the record is refused.
// All setters are thread-safe.
class FlashLoader {
public:
    struct Answer {
        QByteArray bytes;
        int delayMs = 0;
    };

    static const QByteArray RefusedAnswer;

    // Takes one byte of the dialogue; false when it is none of these
    // commands nor part of a record. Answers to send are appended.
    bool hear(char byte, QList<Answer>& answers);
    // True while a record is only partly heard.
    bool inRecord() const;

    void setFlashEraseAnswer(const QByteArray& answer, int delayMs = 0);
    void setEepromEraseDelay(int ms);
    void setEepromEraseAnswer(const QByteArray& answer);
    void setRecordAnswer(const QByteArray& answer);
    void setEndAnswer(const QByteArray& answer);
    // After n data records answered, nothing more is answered (-1: never).
    void setSilentAfterRecords(int n);
    void setEepromRange(quint32 first, quint32 size);

    srec::Memory flash() const;
    srec::Memory eeprom() const;
    bool flashErased() const;
    int flashErasures() const;
    int eepromErasures() const;
    // Data records answered with the record answer.
    int recordsWritten() const;
    int recordsRefused() const;

private:
    void recordDone(QList<Answer>& answers);
    bool write(const srec::Record& r);

    mutable std::mutex m_mutex;
    QByteArray m_flashEraseAnswer = QByteArrayLiteral("*");
    int m_flashEraseDelayMs = 0;
    int m_eepromEraseDelayMs = 0;
    QByteArray m_eepromEraseAnswer = QByteArrayLiteral("*");
    QByteArray m_recordAnswer = QByteArrayLiteral("*");
    QByteArray m_endAnswer = QByteArrayLiteral("\r\n? ");
    int m_silentAfter = -1;
    quint32 m_eepromFirst = 0xB600;
    quint32 m_eepromSize = 1025;

    QByteArray m_record;
    srec::Memory m_flash;
    srec::Memory m_eeprom;
    bool m_flashErased = false;
    int m_flashErasures = 0;
    int m_eepromErasures = 0;
    int m_written = 0;
    int m_refused = 0;
};
