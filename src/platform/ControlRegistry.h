#pragma once
#include "ControlAbi.h"
#include "PlatformExport.h"
#include "RuntimeError.h"

#include <QString>
#include <QVariant>
#include <functional>
#include <memory>
#include <optional>

class QWidget;

namespace platform {

// A control class as the per-user control registry knows it.
struct ControlClass {
    QString classId;     // "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}", compared ignoring case
    QString progId;      // programmatic name, such as "Tessaro.FileParCtrl"
    QString libraryPath; // absolute path of the library holding the class
    QString typeLibrary; // name of the library's type library
    QString helpString;  // the type library's help string
};

// The registry is an INI file beside the settings file, so whatever moves the
// settings (tests do) moves the registry with them.
PLATFORM_EXPORT QString controlRegistryPath();

// Writes or replaces the entries of a class (class, programmatic name, type
// library). RuntimeError(PathFileAccess) when the registry cannot be written.
PLATFORM_EXPORT void registerControlClass(const ControlClass& entry);
// Removes them; a class that is not registered is no error.
PLATFORM_EXPORT void unregisterControlClass(const QString& classId);
// By class identifier or programmatic name; nothing when unknown.
PLATFORM_EXPORT std::optional<ControlClass> findControlClass(const QString& classIdOrProgId);

enum class InvokeKind { Get = KC_GET, Put = KC_PUT, Method = KC_METHOD };

// A control instance reached late-bound, its members by identifier.
class PLATFORM_EXPORT ControlDispatch {
public:
    virtual ~ControlDispatch();
    // A property write takes the new value as the last argument. A failure
    // inside the control arrives here as RuntimeError with its number.
    virtual QVariant invoke(int memberId, InvokeKind kind, const QVariantList& args = {}) = 0;
    // The control's face, to be placed on a window. The instance owns it and
    // deletes it when the instance ends; nullptr once it is gone.
    virtual QWidget* widget() const = 0;
};

// Creates an instance of a registered class: looks up its library, loads it
// and asks its DllGetClassObject for the factory. RuntimeError
// (CannotCreateObject) says which step failed.
PLATFORM_EXPORT std::unique_ptr<ControlDispatch> createControl(const QString& classId);

// Passing values and errors across the C interface; used by hosts and by
// control libraries alike.
namespace abi {

// Text points into the variant's own storage: valid while `value` lives.
// RuntimeError(TypeMismatch) for a type the interface cannot carry.
PLATFORM_EXPORT KcValue toValue(const QVariant& value);
PLATFORM_EXPORT QVariant fromValue(const KcValue& value);

// Runs body and turns any exception into an error record and KC_E_FAIL, so
// none escapes through a C function.
PLATFORM_EXPORT int32_t guarded(KcError* error, const std::function<void()>& body) noexcept;

// The error a failed call reported, to be thrown on the host's side.
PLATFORM_EXPORT RuntimeError toRuntimeError(const KcError& error);

} // namespace abi

} // namespace platform
