/*
 * Carries out the bootloader's memory commands one byte at a time, with all state under one mutex.
 * Outside a record, hear() answers the one-byte erase commands itself. Otherwise it gathers bytes
 * until srec::recordLength shows the record is whole or cannot be one; recordDone() then parses
 * it, picks the answer and passes data records to write(), which stores them by address in the
 * EEPROM or the FLASH map. Answers are only appended to the caller's list, and sending them after
 * their delays is the caller's job.
 */
#include "FlashLoader.h"

const QByteArray FlashLoader::RefusedAnswer = QByteArrayLiteral("E");

bool FlashLoader::hear(char byte, QList<Answer>& answers) {
    std::lock_guard lock(m_mutex);
    // 'w' and 'x' are commands only between records; inside a record they are bytes of it.
    if (m_record.isEmpty()) {
        if (byte == 'w') {
            // Nothing is erased unless the configured answer holds '*', so a test can make an
            // erase fail by giving another answer. Once m_flashErased is set, write() accepts
            // FLASH records.
            if (m_flashEraseAnswer.contains('*')) {
                m_flash.clear();
                m_flashErased = true;
                ++m_flashErasures;
            }
            answers.append({m_flashEraseAnswer, m_flashEraseDelayMs});
            return true;
        }
        if (byte == 'x') {
            if (m_eepromEraseAnswer.contains('*')) {
                m_eeprom.clear();
                ++m_eepromErasures;
            }
            // Two answers in this order: the echo at once, then the erase answer after its own
            // delay.
            answers.append({QByteArrayLiteral("x"), 0});
            answers.append({m_eepromEraseAnswer, m_eepromEraseDelayMs});
            return true;
        }
        // Returning false leaves any other byte found outside a record to the caller.
        if (byte != 'S')
            return false;
    }
    m_record += byte;
    const int length = srec::recordLength(m_record);
    // A negative length means the bytes can no longer form a record, so it ends at once and is
    // refused. Zero means there are not yet enough bytes to tell, so collecting goes on. A
    // positive value is the whole record's size.
    if (length < 0 || (length > 0 && m_record.size() >= length))
        recordDone(answers);
    return true;
}

void FlashLoader::recordDone(QList<Answer>& answers) {
    const std::optional<srec::Record> r = srec::parse(m_record);
    m_record.clear();
    // Judged before m_written changes. With m_silentAfter 3, data records 1 to 3 are answered.
    // After that m_written is 3, and every later record gets no answer, whether bad, end or data.
    const bool silent = m_silentAfter >= 0 && m_written >= m_silentAfter;
    if (!r || !r->checksumOk) {
        ++m_refused;
        if (!silent)
            answers.append({RefusedAnswer, 0});
        return;
    }
    QByteArray answer;
    switch (r->type) {
    case '0':
        return;
    case '7':
    case '8':
    case '9':
        answer = m_endAnswer;
        break;
    case '1':
    case '2':
    case '3':
        // Once silent, data records are neither written nor counted.
        if (silent)
            return;
        if (!write(*r)) {
            ++m_refused;
            answer = RefusedAnswer;
            break;
        }
        ++m_written;
        answer = m_recordAnswer;
        break;
    default:
        answer = QByteArrayLiteral("*");
        break;
    }
    if (!silent)
        answers.append({answer, 0});
}

bool FlashLoader::write(const srec::Record& r) {
    // Unsigned subtraction makes an address below m_eepromFirst wrap to a huge value, so one
    // comparison checks both ends. With the defaults, 0xB600 to 0xBA00 go to the EEPROM. Only the
    // first address is tested, and EEPROM bytes may be overwritten.
    if (r.address - m_eepromFirst < m_eepromSize) {
        for (qsizetype k = 0; k < r.data.size(); ++k)
            m_eeprom[r.address + quint32(k)] = quint8(r.data[k]);
        return true;
    }
    if (!m_flashErased)
        return false;
    for (qsizetype k = 0; k < r.data.size(); ++k)
        if (m_flash.contains(r.address + quint32(k)))
            return false; // FLASH takes each byte once between erasures
    for (qsizetype k = 0; k < r.data.size(); ++k)
        m_flash[r.address + quint32(k)] = quint8(r.data[k]);
    return true;
}

bool FlashLoader::inRecord() const {
    std::lock_guard lock(m_mutex);
    return !m_record.isEmpty();
}

void FlashLoader::setFlashEraseAnswer(const QByteArray& answer, int delayMs) {
    std::lock_guard lock(m_mutex);
    m_flashEraseAnswer = answer;
    m_flashEraseDelayMs = delayMs;
}

void FlashLoader::setEepromEraseDelay(int ms) {
    std::lock_guard lock(m_mutex);
    m_eepromEraseDelayMs = ms;
}

void FlashLoader::setEepromEraseAnswer(const QByteArray& answer) {
    std::lock_guard lock(m_mutex);
    m_eepromEraseAnswer = answer;
}

void FlashLoader::setRecordAnswer(const QByteArray& answer) {
    std::lock_guard lock(m_mutex);
    m_recordAnswer = answer;
}

void FlashLoader::setEndAnswer(const QByteArray& answer) {
    std::lock_guard lock(m_mutex);
    m_endAnswer = answer;
}

void FlashLoader::setSilentAfterRecords(int n) {
    std::lock_guard lock(m_mutex);
    m_silentAfter = n;
}

void FlashLoader::setEepromRange(quint32 first, quint32 size) {
    std::lock_guard lock(m_mutex);
    m_eepromFirst = first;
    m_eepromSize = size;
}

srec::Memory FlashLoader::flash() const {
    std::lock_guard lock(m_mutex);
    return m_flash;
}

srec::Memory FlashLoader::eeprom() const {
    std::lock_guard lock(m_mutex);
    return m_eeprom;
}

bool FlashLoader::flashErased() const {
    std::lock_guard lock(m_mutex);
    return m_flashErased;
}

int FlashLoader::flashErasures() const {
    std::lock_guard lock(m_mutex);
    return m_flashErasures;
}

int FlashLoader::eepromErasures() const {
    std::lock_guard lock(m_mutex);
    return m_eepromErasures;
}

int FlashLoader::recordsWritten() const {
    std::lock_guard lock(m_mutex);
    return m_written;
}

int FlashLoader::recordsRefused() const {
    std::lock_guard lock(m_mutex);
    return m_refused;
}
