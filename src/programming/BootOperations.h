#pragma once

#include <QByteArray>
#include <QString>
#include <QVariant>
#include <cstdint>

namespace platform {
class CommPort;
}

namespace programming {

// What a bootloader operation shows on its window: one progress bar with its
// label (PBarOperation and Operation, or PBarOperationHV and OperationHV).
class OperationDisplay {
public:
    virtual ~OperationDisplay();
    virtual void setBarMax(int max) = 0;
    virtual void setBarValue(int value) = 0;
    virtual void setLabel(const QString& text) = 0;
    // Lets pending window events run once.
    virtual void yield() = 0;
};

// The parameter control of the programming window (FileParCtrl1), as far as
// the EEPROM download uses it. Failures are platform::RuntimeError.
class ParameterImage {
public:
    virtual ~ParameterImage();
    // Parameter write: the control converts the value to a whole number.
    virtual void setParameter(const QString& name, const QVariant& value) = 0;
    // Parameter read: the first record's value, invalid when no record has the name.
    virtual QVariant parameter(const QString& name) = 0;
    // The bytes the first record of that name takes in the image; 0 when
    // no record has the name.
    virtual int parameterSize(const QString& name) = 0;
    // Writes the EEPROM image of the loaded parameters as an S-record file.
    virtual void saveS19(const QString& path) = 0;
};

// The flag values of OperationOK.
inline constexpr std::int16_t OperationTrue = -1;
inline constexpr std::int16_t OperationFalse = 0;

// The bootloader's commands and marks.
inline const QByteArray FlashEraseCommand = QByteArrayLiteral("w");
inline const QByteArray EepromEraseCommand = QByteArrayLiteral("x");
inline const QByteArray LeaveBootCommand = QByteArrayLiteral("z");
inline const QByteArray RecordAck = QByteArrayLiteral("*");

// The name of the EEPROM image in the program folder.
inline const QString TmpS19Name = QStringLiteral("tmp.s19");

// Erase and program operations of the programming window, on its port, which
// the run has opened at the bootloader's settings. Each shows its progress on
// its display, reports a failed erase or a refused record in a "Warning" box,
// and leaves its outcome in OperationOK and the records sent in SentLines.
//
// Anything else that fails (the port lost or closed, a listing that cannot be
// read or ends early, a value the control refuses, an image that cannot be
// written) ends the operation with platform::RuntimeError naming it, and
// OperationOK False; the run reports it. None of them opens or closes the
// port or waits for the prompt.
class BootOperations {
public:
    BootOperations(platform::CommPort& port, OperationDisplay& display,
                   OperationDisplay& displayHV, ParameterImage& image);

    // Collects one burst of the bootloader's output: waits up to 3 s for its
    // first character (letting window events run), then takes everything
    // until the line stays quiet for 50 ms, for 3 s at most. "" when nothing
    // came.
    QString CollectReply();

    void FlashErase();
    void FlashEraseHV();
    // Downloads ProgramFile / ProgramHVFile.
    void FlashProgram();
    void FlashProgramHV();
    void EepromErase();
    // Everything the EEPROM download needs, made before anything is erased:
    // writes the two texts into "VREF" and (unless the model is "MX40") "VE"
    // and has the image written as tmp.s19 in the program folder. A text the
    // control refuses, a value other than its record's own that the record's
    // bytes cannot hold, a set larger than the image or a folder that takes
    // no file is RuntimeError naming it; no image is left then.
    void MakeEepromImage(const QString& VREFText, const QString& VEText);
    // Downloads the image made before and deletes it, in every outcome.
    void EepromProgram();
    // Deletes an image that was made but not sent.
    void DiscardEepromImage();

    std::int16_t OperationOK = OperationFalse;
    // The EEPROM image made for the download; empty when there is none.
    QString TmpS19File;

private:
    void eraseFlash(OperationDisplay& display, double limitSeconds, bool yieldAfterCollect);
    // One S-record download; a refused or unanswered record is shown as
    // `failure` and leaves OperationOK False.
    void download(const QString& path, OperationDisplay& display, const QString& label,
                  const QString& failure);
    // The first answering character, letting window events run; false when
    // none came within the bound.
    bool awaitAnswer();
    void send(const QByteArray& bytes);
    void writeParameter(const QString& name, const QString& text);
    template <typename Operation> void guarded(Operation&& operation);

    platform::CommPort& m_port;
    OperationDisplay& m_display;
    OperationDisplay& m_displayHV;
    ParameterImage& m_image;
};

} // namespace programming
