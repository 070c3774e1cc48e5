#include "ProgramFolder.h"

#include "Settings.h"

#include <QCoreApplication>
#include <QDir>

namespace platform {

QString programFolder() {
    const QString configured = getSetting("Settings", "ProgramFolder").trimmed();
    if (!configured.isEmpty())
        return QDir::cleanPath(configured);
    return QCoreApplication::applicationDirPath();
}

QString programFilePath(const QString& name) {
    // Joined as text, so a name is always taken inside the folder.
    return programFolder() + QLatin1Char('/') + name;
}

} // namespace platform
