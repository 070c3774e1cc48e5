#include "TestEnvironment.h"

#include "ModuleValues.h"
#include "Settings.h"

#include <QFile>

TestEnvironment::TestEnvironment() {
    platform::setSettingsFolder(m_settings.path());
    resetModuleValues();
}

TestEnvironment::~TestEnvironment() { platform::setSettingsFolder(QString()); }

QString TestEnvironment::writeProgramFile(const QString& name, const QByteArray& content) const {
    const QString path = m_program.filePath(name);
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly) || f.write(content) != content.size())
        qFatal("cannot write test file %s", qPrintable(path));
    return path;
}
