/*
 * Builds a run-time error that carries its kind and its message.
 */
#include "RuntimeError.h"

namespace platform {

// what() gets a std::string copy of the message; message() returns the QString.
RuntimeError::RuntimeError(ErrorKind kind, const QString& message)
    : std::runtime_error(message.toStdString()), m_kind(kind), m_message(message) {}

} // namespace platform
