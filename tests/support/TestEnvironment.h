#pragma once

#include "ScriptedDialogs.h"

#include <QTemporaryDir>

// Per-test surroundings: a settings store (the user's and the system-wide
// one) and a program folder of their own,
// scripted dialogs, and module-wide values at their start state.
class TestEnvironment {
public:
    TestEnvironment();
    ~TestEnvironment();

    QString settingsFolder() const { return m_settings.path(); }
    QString programFolder() const { return m_program.path(); }
    // Writes a file into the program folder and returns its full path.
    QString writeProgramFile(const QString& name, const QByteArray& content) const;
    // Copies every file of a folder (the shipped examples) into the program folder.
    void copyToProgramFolder(const QString& folder) const;

    ScriptedDialogs dialogs;

private:
    QTemporaryDir m_settings;
    QTemporaryDir m_system;
    QTemporaryDir m_program;
};
