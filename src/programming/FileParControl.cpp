/*
 * Wraps the FileParCtrl control, created by class identifier and called late-bound through invoke
 * as a method, property get or property put. Loading remembers the file name, because a record's
 * size is read from the listing file itself rather than from the control. loadListing accepts
 * listings whose only refused lines are trailing blanks, and loadWhole turns every other outcome
 * into a RuntimeError.
 */
#include "FileParControl.h"

#include "FileParCtrlInterface.h"
#include "ParamTypes.h"
#include "ParameterListingFile.h"

namespace programming {

namespace Member = tessaro::FileParCtrlMember;
using platform::InvokeKind;
using tessaro::FileNotFound;
using tessaro::LoadOK;

FileParControl::FileParControl()
    : m_control(platform::createControl(QLatin1String(tessaro::FileParCtrlClassId))) {}

int FileParControl::LoadFilePar(const QString& fileName) {
    m_fileName = fileName;
    // The control returns 0 when loaded, -1 for a missing file, or the number of the first line it
    // refused.
    return m_control->invoke(Member::LoadFilePar, InvokeKind::Method, {fileName}).toInt();
}

int FileParControl::loadListing(const QString& fileName) {
    const int result = LoadFilePar(fileName);
    if (result > 0 && parameterlisting::blankFrom(fileName, result))
        return LoadOK;
    return result;
}

int FileParControl::NumParLoaded() {
    return m_control->invoke(Member::NumParLoaded, InvokeKind::Get, {}).toInt();
}

void FileParControl::loadWhole(const QString& fileName) {
    const int result = loadListing(fileName);
    // FileNotFound is tested first so that a missing file gets its own error kind rather than the
    // refused-line one.
    if (result == FileNotFound)
        throw platform::RuntimeError(platform::ErrorKind::FileNotFound,
                                     QStringLiteral("File not found: %1").arg(fileName));
    if (result != LoadOK)
        throw refusedLine(fileName, result);
    // A load that succeeds with no records still fails, since an empty set would reach the EEPROM.
    if (NumParLoaded() == 0)
        throw platform::RuntimeError(platform::ErrorKind::InputPastEndOfFile,
                                     QStringLiteral("%1 holds no record.").arg(fileName));
}

platform::RuntimeError refusedLine(const QString& fileName, int line) {
    return platform::RuntimeError(
        platform::ErrorKind::TypeMismatch,
        QStringLiteral("%1: line %2 cannot be read.").arg(fileName).arg(line));
}

QString FileParControl::ParameterText(const QString& name) {
    const QVariant value = parameter(name);
    // A stored value of 300 gives "300"; a name with no record gives an invalid value and so an
    // empty text.
    return value.isValid() ? QString::number(value.toLongLong()) : QString();
}

void FileParControl::setParameter(const QString& name, const QVariant& value) {
    m_control->invoke(Member::Parameter, InvokeKind::Put, {name, value});
}

QVariant FileParControl::parameter(const QString& name) {
    return m_control->invoke(Member::Parameter, InvokeKind::Get, {name});
}

int FileParControl::parameterSize(const QString& name) {
    // Sizes come from the listing last passed to LoadFilePar; m_fileName stays empty until then.
    return parameterlisting::recordSize(m_fileName, name);
}

void FileParControl::saveS19(const QString& path) {
    m_control->invoke(Member::SaveS19, InvokeKind::Method, {path});
}

} // namespace programming
