#include "FileParControl.h"

#include "FileParCtrlInterface.h"

namespace programming {

namespace Member = tessaro::FileParCtrlMember;
using platform::InvokeKind;

FileParControl::FileParControl()
    : m_control(platform::createControl(QLatin1String(tessaro::FileParCtrlClassId))) {}

int FileParControl::LoadFilePar(const QString& fileName) {
    return m_control->invoke(Member::LoadFilePar, InvokeKind::Method, {fileName}).toInt();
}

QString FileParControl::ParameterText(const QString& name) {
    const QVariant value = m_control->invoke(Member::Parameter, InvokeKind::Get, {name});
    return value.isValid() ? QString::number(value.toLongLong()) : QString();
}

void FileParControl::setParameter(const QString& name, const QVariant& value) {
    m_control->invoke(Member::Parameter, InvokeKind::Put, {name, value});
}

void FileParControl::saveS19(const QString& path) {
    m_control->invoke(Member::SaveS19, InvokeKind::Method, {path});
}

} // namespace programming
