/*
 * Shows the operator a critical message box for an exception no handler caught, worded by its
 * kind: a RuntimeError's number and message, any other exception's what() text, or a bare line
 * when the pointer is null.
 */
#include "Guard.h"

#include "Dialogs.h"
#include "RuntimeError.h"

#include <QtGlobal>

namespace widgets {

namespace {

QString describe(const std::exception* error) {
    if (const auto* runtime = dynamic_cast<const platform::RuntimeError*>(error))
        return QStringLiteral("Run-time error '%1':\n\n%2")
            .arg(runtime->number())
            .arg(runtime->message());
    if (error)
        return QStringLiteral("Unexpected error:\n\n%1").arg(QString::fromLocal8Bit(error->what()));
    return QStringLiteral("Unexpected error.");
}

} // namespace

void reportUnexpectedError(const std::exception* error) noexcept {
    try {
        platform::MsgBox(describe(error), platform::MsgStyle::Critical);
    } catch (...) {
        qWarning("An error could not be shown to the operator");
    }
}

} // namespace widgets
