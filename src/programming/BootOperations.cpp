/*
 * Runs the bootloader's FLASH and EEPROM erase and program operations over the port, showing
 * progress on one of two displays. Each public operation runs inside guarded, which sets
 * OperationOK to OperationFalse on any exception and rethrows it. Without an exception, the
 * operation sets OperationOK itself and shows a critical message box when it fails. Replies are
 * gathered by CollectReply as bursts of characters. Downloads send listing items one answer at a
 * time. MakeEepromImage writes VREF and VE into the parameter image and saves it as a temporary
 * S19 file, which EepromProgram downloads and then deletes whatever the outcome.
 */
#include "BootOperations.h"

#include "Clock.h"
#include "CommPort.h"
#include "Dialogs.h"
#include "ListingItems.h"
#include "ModuleValues.h"
#include "ProgramFolder.h"
#include "ProgrammingLimits.h"
#include "RuntimeError.h"
#include "SharedNames.h"

#include <QFile>
#include <QScopeGuard>
#include <algorithm>

namespace programming {

using namespace programminglimits;
using platform::ErrorKind;
using platform::RuntimeError;

namespace {

const QString WarningTitle = QStringLiteral("Warning");
const QString VfpMissing = QStringLiteral("Vfp not present");
const QString FlashEraseError = QStringLiteral("Flash erase error");
const QString FlashProgramError = QStringLiteral("Flash program error");
const QString EepromEraseError = QStringLiteral("EEprom erase error");
const QString EepromProgramError = QStringLiteral("EEprom program error");

const QString FlashEraseLabel = QStringLiteral("FLASH Erase in progress...");
const QString FlashProgramLabel = QStringLiteral("FLASH Program in progress...");
const QString EepromEraseLabel = QStringLiteral("EEPROM Erase in progress...");
const QString EepromProgramLabel = QStringLiteral("EEPROM Program in progress...");
const QString IdleLabel = QStringLiteral("Operation:...");

// A FLASH erase reply that names the missing programming voltage holds it here.
const QString VfpMark = QStringLiteral("Vfp");
// A reply too short to reach this position yields an empty or partial text here, which never
// equals VfpMark, so such a reply gives the plain erase error.
constexpr qsizetype VfpAt = 5;

// Time spent in a wait is measured in floating seconds; this much less than a
// limit counts as the limit, so rounding never adds a pass.
constexpr double ClockSlack = 1e-6;

double now() {
    return platform::clock().now();
}

void warn(const QString& text) {
    platform::MsgBox(text, platform::MsgStyle::Critical, WarningTitle);
}

} // namespace

OperationDisplay::~OperationDisplay() = default;
ParameterImage::~ParameterImage() = default;

BootOperations::BootOperations(platform::CommPort& port, OperationDisplay& display,
                               OperationDisplay& displayHV, ParameterImage& image)
    : m_port(port), m_display(display), m_displayHV(displayHV), m_image(image) {}

// Every exception, not only RuntimeError, marks the operation failed before it propagates, so
// OperationOK read after a throw always shows failure.
template <typename Operation> void BootOperations::guarded(Operation&& operation) {
    try {
        operation();
    } catch (...) {
        OperationOK = OperationFalse;
        throw;
    }
}

void BootOperations::send(const QByteArray& bytes) {
    m_port.setInputLen(0);
    m_port.output(bytes);
}

// Waits up to ReplyFirstLimitSeconds for a first character and returns an empty text if none
// comes. After that it keeps reading while each further character comes within
// ReplySilenceSeconds, and stops at ReplyBurstLimitSeconds counted from the first one.
QString BootOperations::CollectReply() {
    m_port.setInputLen(0);
    QString text;
    if (!m_port.waitForCount(1, now() + ReplyFirstLimitSeconds, true))
        return text;
    // The burst goes on while characters keep coming, but a line that never
    // pauses (noise, a wrong speed, a bootloader stuck printing) ends it at
    // its cap; no events meanwhile.
    const double latest = now() + ReplyBurstLimitSeconds;
    do
        text += QString::fromLatin1(m_port.input());
    // Each wait's deadline is clipped to latest, so a stream that never pauses ends at the cap
    // rather than one silence period after it.
    while (now() < latest - ClockSlack &&
           m_port.waitForCount(1, std::min(now() + ReplySilenceSeconds, latest), false));
    return text;
}

void BootOperations::FlashErase() {
    guarded([&] { eraseFlash(m_display, FlashEraseLimitSeconds, false); });
}

void BootOperations::FlashEraseHV() {
    guarded([&] { eraseFlash(m_displayHV, FlashEraseHVLimitSeconds, true); });
}

// Sends the erase command and gathers replies until they hold the first byte of RecordAck or
// limitSeconds have passed since sending. The HV variant lets display events run between
// collections. Success sets OperationOK; otherwise the warning names a missing Vfp when the reply
// carries VfpMark at VfpAt.
void BootOperations::eraseFlash(OperationDisplay& display, double limitSeconds,
                                bool yieldAfterCollect) {
    mv().SentLines = 0;
    display.setBarValue(0);
    display.setLabel(FlashEraseLabel);
    // Starts false, so a reply that never brings the mark leaves the operation failed.
    OperationOK = OperationFalse;
    display.yield();
    send(FlashEraseCommand);
    display.yield();

    // The limit is tested after each collection, so the last one may end
    // up to a collection's wait after it.
    QString reply;
    const double start = now();
    do {
        reply += CollectReply();
        if (yieldAfterCollect)
            display.yield();
    } while (!reply.contains(QLatin1Char(RecordAck[0])) &&
             now() - start < limitSeconds - ClockSlack);

    if (reply.contains(QLatin1Char(RecordAck[0])))
        OperationOK = OperationTrue;
    else
        warn(reply.mid(VfpAt, VfpMark.size()) == VfpMark ? VfpMissing : FlashEraseError);
    display.setBarValue(0);
    display.setLabel(IdleLabel);
}

void BootOperations::EepromErase() {
    guarded([&] {
        mv().SentLines = 0;
        m_display.setBarValue(0);
        m_display.setLabel(EepromEraseLabel);
        OperationOK = OperationFalse;
        m_display.yield();
        send(EepromEraseCommand);
        // The echo comes at once, the mark once the memory is erased.
        QString reply = CollectReply();
        reply += CollectReply();
        // Both the echo of the command's first byte at the start and the mark anywhere in the
        // reply are required; a mark without the echo still fails.
        if (reply.startsWith(QLatin1Char(EepromEraseCommand[0])) &&
            reply.contains(QLatin1Char(RecordAck[0])))
            OperationOK = OperationTrue;
        else
            warn(EepromEraseError);
        m_display.setBarValue(0);
        m_display.setLabel(IdleLabel);
    });
}

void BootOperations::FlashProgram() {
    guarded([&] { download(mv().ProgramFile, m_display, FlashProgramLabel, FlashProgramError); });
}

void BootOperations::FlashProgramHV() {
    guarded(
        [&] { download(mv().ProgramHVFile, m_displayHV, FlashProgramLabel, FlashProgramError); });
}

// Any earlier image is deleted first. If a parameter is refused or the save fails, TmpS19File
// therefore stays empty, and EepromProgram refuses to run instead of sending an old image.
void BootOperations::MakeEepromImage(const QString& VREFText, const QString& VEText) {
    DiscardEepromImage();
    writeParameter(QStringLiteral("VREF"), VREFText);
    // The Mx40 model takes no VE parameter.
    if (mv().DeviceModel != models::Mx40)
        writeParameter(QStringLiteral("VE"), VEText);
    const QString path = platform::programFilePath(TmpS19Name);
    try {
        m_image.saveS19(path);
    } catch (const RuntimeError& e) {
        throw RuntimeError(
            e.kind(), QStringLiteral("Cannot make the EEPROM image %1: %2").arg(path, e.message()));
    }
    // Recorded only after the save succeeded.
    TmpS19File = path;
}

void BootOperations::DiscardEepromImage() {
    if (!TmpS19File.isEmpty())
        QFile::remove(TmpS19File);
    TmpS19File.clear();
}

void BootOperations::EepromProgram() {
    guarded([&] {
        mv().SentLines = 0;
        OperationOK = OperationTrue;
        m_display.setBarValue(0);
        m_display.setLabel(EepromProgramLabel);
        // The image is deleted on every exit, a throw or a failed download included, so each
        // EEPROM programming needs a new MakeEepromImage first.
        const auto discard = qScopeGuard([this] { DiscardEepromImage(); });
        if (TmpS19File.isEmpty())
            throw RuntimeError(ErrorKind::FileNotFound,
                               QStringLiteral("File not found: no EEPROM image was made"));
        download(TmpS19File, m_display, EepromProgramLabel, EepromProgramError);
    });
}

// Reads the parameter before and after setting it. If the image changed the value, the new value
// must fit the record's size, read as either signed or unsigned. For a 2-byte record the range is
// -32768 to 65535: 70000 throws Overflow, while 65535 and -1 pass.
void BootOperations::writeParameter(const QString& name, const QString& text) {
    const QVariant listed = m_image.parameter(name);
    try {
        m_image.setParameter(name, text);
    } catch (const RuntimeError& e) {
        throw RuntimeError(e.kind(), QStringLiteral("The parameter control refused %1 = \"%2\": %3")
                                         .arg(name, text, e.message()));
    }
    // The image keeps a value's low bytes only, right for the listing's own
    // values; another one its record cannot hold would reach the EEPROM as
    // a value nobody typed.
    const QVariant held = m_image.parameter(name);
    // An unchanged value is the listing's own and needs no range check.
    if (!held.isValid() || held == listed)
        return;
    const int size = m_image.parameterSize(name);
    if (size != 1 && size != 2 && size != 4)
        return; // a record the image writes no byte of
    const qint64 lowest = -(qint64(1) << (8 * size - 1));
    const qint64 highest = (qint64(1) << (8 * size)) - 1;
    const qint64 value = held.toLongLong();
    if (value < lowest || value > highest)
        throw RuntimeError(
            ErrorKind::Overflow,
            QStringLiteral("%1 = \"%2\" cannot be written: its record of %3 "
                           "holds %4 to %5.")
                .arg(name, text,
                     size == 1 ? QStringLiteral("1 byte") : QStringLiteral("%1 bytes").arg(size))
                .arg(lowest)
                .arg(highest));
}

// Waits for at least one character, up to RecordAnswerLimitSeconds from now; the caller reads it
// afterwards.
bool BootOperations::awaitAnswer() {
    return m_port.waitForCount(1, now() + RecordAnswerLimitSeconds, true);
}

// Sends the listing's non-empty items in order, and each new send waits for an answer to the one
// before. The first send is not counted in SentLines, which is why the bar's maximum is the item
// count minus one. A missing answer, or one that differs from RecordAck, shows `failure`, sets
// OperationOK false and stops the download, leaving bar and label where they stood.
void BootOperations::download(const QString& path, OperationDisplay& display, const QString& label,
                              const QString& failure) {
    mv().SentLines = 0;
    display.setBarValue(0);
    display.setLabel(label);
    OperationOK = OperationTrue;

    ListingItems listing(path);
    listing.skipEmptyItems();
    // Clamped at zero, so an empty listing gives a bar maximum of 0 rather than -1.
    display.setBarMax(static_cast<int>(std::max<qsizetype>(listing.count() - 1, 0)));

    QByteArray item = listing.next();
    send(item);
    const auto sendNext = [&] {
        item = listing.next();
        send(item);
        ++mv().SentLines;
        display.setBarValue(mv().SentLines);
    };
    const auto fail = [&] {
        warn(failure);
        OperationOK = OperationFalse;
    };

    // A header goes out together with the first record.
    if (isHeaderOrEnd(item))
        sendNext();
    if (!awaitAnswer())
        return fail();
    while (!listing.atEnd()) {
        if (isHeaderOrEnd(item)) {
            // Not sent: the answer to the header or end record stands for it.
            item = listing.next();
            continue;
        }
        // The whole input must equal RecordAck exactly; an extra or missing byte fails the
        // download.
        if (m_port.input() != RecordAck)
            return fail();
        sendNext();
        if (!awaitAnswer())
            return fail();
    }
    // Reached only when the listing ran out without a failure.
    display.setBarValue(0);
    display.setLabel(IdleLabel);
}

} // namespace programming
