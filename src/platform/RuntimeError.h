#pragma once
#include "PlatformExport.h"

#include <QString>
#include <stdexcept>

namespace platform {

// The run-time error kinds the program distinguishes; numbers as the
// classic run-time reports them, so messages stay familiar to operators.
enum class ErrorKind {
    Overflow = 6,
    OutOfRange = 9,
    TypeMismatch = 13,
    BadFileName = 52,
    FileNotFound = 53,
    DeviceIO = 57,
    PathFileAccess = 75,
    PortNotOpen = 8018,
    PortAlreadyOpen = 8005,
    PortUnavailable = 8002,
    InvalidPortSetting = 380,
    // Control library: empty listing, creation and late-bound calls.
    InputPastEndOfFile = 62,
    CannotCreateObject = 429,
    MemberNotFound = 438,
    AutomationError = 440,
    WrongArguments = 450,
};

class PLATFORM_EXPORT RuntimeError : public std::runtime_error {
public:
    RuntimeError(ErrorKind kind, const QString& message);

    ErrorKind kind() const { return m_kind; }
    int number() const { return static_cast<int>(m_kind); }
    QString message() const { return m_message; }

private:
    ErrorKind m_kind;
    QString m_message;
};

} // namespace platform
