/*
 * Holds one process-wide dialog service as a raw pointer the caller owns. dialogs() stops the
 * program with qFatal when none is set, and MsgBox forwards to it.
 */
#include "Dialogs.h"

#include <QtGlobal>

namespace platform {

DialogService::~DialogService() = default;

namespace {
DialogService* current = nullptr;
} // namespace

DialogService& dialogs() {
    if (!current)
        qFatal("No dialog service installed: a box was to be shown before the program set one up");
    return *current;
}

void setDialogs(DialogService* service) { current = service; }

int MsgBox(const QString& text, int style, const QString& title, const QString& informative) {
    return dialogs().msgBox(text, style, title, informative);
}

} // namespace platform
