#pragma once

#include <QString>
#include <functional>

// The settings the programming window keeps its choices in (section
// "Settings"): the listing paths and the states of its option boxes.
namespace programming::options {

inline const QString ProgramKey = QStringLiteral("Program");
inline const QString ParameterKey = QStringLiteral("Parameter");
inline const QString ProgramHvKey = QStringLiteral("ProgramHV");
inline const QString EepromKey = QStringLiteral("CEEP");
inline const QString FlashKey = QStringLiteral("CFEP");
inline const QString FlashHvKey = QStringLiteral("CFEPHV");
inline const QString RunApplKey = QStringLiteral("CRAppl");
inline const QString RunHvKey = QStringLiteral("CRApplHV");

// A stored box state: ticked only for the whole number 1. The program writes
// only "0" and "1"; anything else (missing, not a number, another number)
// reads as cleared.
bool storedTick(const QString& key);
// Stores a box state. When the settings cannot take it (a file left
// read-only, a full disk) and held the other state, the operator is told
// which box (`box`, its name on screen) and how the window opens next time,
// the cause beneath; the box stays as set, for the run.
void storeTick(const QString& key, bool ticked, const QString& box);
// Runs `step`, whose box states only pass by on the way to another (a box
// cleared so that ticking it again runs its Click anew): a state it stores
// that the settings cannot keep is not told, as no one chose it.
void passingStates(const std::function<void()>& step);

// A stored listing path, without surrounding blanks (empty when missing).
QString storedPath(const QString& key);
// Stores the listing path chosen for `key` and returns the path in use: the
// stored one read back. When the settings cannot take the choice (a file left
// read-only, a full disk) the earlier path stays in use and the operator is
// told, the cause beneath, so that no run uses a listing other than the one
// the window shows.
QString keepPath(const QString& key, const QString& path);

} // namespace programming::options
