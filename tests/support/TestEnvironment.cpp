/*
 * Builds an isolated setup for each test. Its temporary folders hold the user and system settings
 * stores and a program folder. The setup also records the program folder as a setting and resets
 * module-wide values. The destructor detaches the settings store before the temporary folders are
 * removed by their own destructors.
 */
#include "TestEnvironment.h"

#include "ModuleValues.h"
#include "Settings.h"

#include <QDir>
#include <QFile>

TestEnvironment::TestEnvironment() {
    platform::setSettingsFolder(m_settings.path());
    platform::setSystemSettingsFolder(m_system.path());
    // Files the program keeps beside itself (tmp.s19, update.txt) go to this
    // test's own folder, never to the build's, which tests running side by
    // side share.
    platform::saveSetting("Settings", "ProgramFolder", m_program.path());
    resetModuleValues();
}

TestEnvironment::~TestEnvironment() {
    // Settings become writable again, so a test that made them read-only does not affect the next
    // one.
    platform::setSettingsWritable(true);
    platform::setSettingsFolder(QString());
    platform::setSystemSettingsFolder(QString());
}

QString TestEnvironment::writeProgramFile(const QString& name, const QByteArray& content) const {
    const QString path = m_program.filePath(name);
    QFile f(path);
    // A short write counts as a failure, and qFatal ends the run.
    if (!f.open(QIODevice::WriteOnly) || f.write(content) != content.size())
        qFatal("cannot write test file %s", qPrintable(path));
    return path;
}

void TestEnvironment::copyToProgramFolder(const QString& folder) const {
    const QDir source(folder);
    const QStringList names = source.entryList(QDir::Files);
    // An empty or missing source folder is fatal, so a wrong path cannot pass silently.
    if (names.isEmpty())
        qFatal("no files in %s", qPrintable(folder));
    for (const QString& name : names) {
        QFile f(source.filePath(name));
        if (!f.open(QIODevice::ReadOnly))
            qFatal("cannot read %s", qPrintable(f.fileName()));
        writeProgramFile(name, f.readAll());
    }
}
