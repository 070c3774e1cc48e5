// The library's exports: registration, the class factory of FileParCtrl and
// the late-bound calls of its members, all behind the C interface of
// ControlAbi.h. Nothing thrown inside ever leaves through it.
#include "ControlAbi.h"
#include "ControlRegistry.h"
#include "FileParCtrl.h"
#include "FileParCtrlInterface.h"

#include <QApplication>
#include <QFileInfo>
#include <QPointer>
#include <atomic>
#include <dlfcn.h>
#include <memory>

using platform::ErrorKind;
using platform::RuntimeError;

// Declared ahead so libraryPath can take its address to locate this library.
extern "C" Q_DECL_EXPORT int32_t DllRegisterServer(void) noexcept;

namespace {

// Raised in createInstance, lowered in release; DllCanUnloadNow reads it.
std::atomic<int> liveInstances{0};

// The KcControl base lets each callback static_cast the handle back; QPointer turns to null when
// the widget is destroyed elsewhere, for example by a parent it was given, which invoke then
// reports instead of using the object.
struct Instance : KcControl {
    QPointer<tessaro::FileParCtrl> control;
    QVariant lastResult; // holds a text result until the next call
};

// Both the call kind and the argument count must match: StartAddress called as put, or with an
// argument, is WrongArguments.
void expect(int kind, int wantedKind, const QVariantList& args, int count, const char* member) {
    if (kind != wantedKind || args.size() != count)
        throw RuntimeError(ErrorKind::WrongArguments,
                           QStringLiteral("Wrong number of arguments or invalid property "
                                          "assignment: FileParCtrl.%1")
                               .arg(QLatin1String(member)));
}

QVariant dispatch(tessaro::FileParCtrl& c, int memberId, int kind, const QVariantList& args) {
    namespace Member = tessaro::FileParCtrlMember;
    switch (memberId) {
    case Member::StartAddress:
        expect(kind, KC_GET, args, 0, "StartAddress");
        return c.StartAddress();
    case Member::NumParLoaded:
        expect(kind, KC_GET, args, 0, "NumParLoaded");
        // Widened to int so the 16-bit count converts as a plain integer.
        return int(c.NumParLoaded());
    case Member::LoadFilePar:
        expect(kind, KC_METHOD, args, 1, "LoadFilePar");
        return int(c.LoadFilePar(args[0].toString()));
    case Member::Parameter:
        // Parameter alone accepts two kinds; anything other than put falls to the get check, so a
        // method call on it is refused there.
        if (kind == KC_PUT) {
            expect(kind, KC_PUT, args, 2, "Parameter");
            c.setParameter(args[0].toString(), args[1]);
            return {};
        }
        expect(kind, KC_GET, args, 1, "Parameter");
        return c.Parameter(args[0].toString());
    case Member::SaveS19:
        expect(kind, KC_METHOD, args, 1, "SaveS19");
        c.SaveS19(args[0].toString());
        return {};
    default:
        throw RuntimeError(ErrorKind::MemberNotFound,
                           QStringLiteral("Object doesn't support this property or method: "
                                          "FileParCtrl member %1")
                               .arg(memberId));
    }
}

int32_t invoke(KcControl* self, int32_t memberId, int32_t kind, const KcValue* args,
               int32_t argCount, KcValue* result, KcError* error) {
    auto* instance = static_cast<Instance*>(self);
    // Cleared first, so a failing call leaves an empty value for the host.
    if (result)
        *result = KcValue{};
    // Every check and the call run inside guarded, so a thrown RuntimeError becomes the return
    // code and error rather than crossing the C interface.
    return platform::abi::guarded(error, [&] {
        // A negative count, or a count without an array, is refused before any argument is read.
        if (argCount < 0 || (argCount > 0 && !args))
            throw RuntimeError(ErrorKind::WrongArguments,
                               QStringLiteral("Wrong number of arguments: %1").arg(argCount));
        if (!instance->control)
            throw RuntimeError(ErrorKind::AutomationError,
                               QStringLiteral("Automation error: the FileParCtrl control "
                                              "no longer exists"));
        QVariantList values;
        for (int32_t i = 0; i < argCount; ++i)
            values.append(platform::abi::fromValue(args[i]));
        // The result is kept in the instance before conversion, so the converted value can rest on
        // it until the next call.
        instance->lastResult = dispatch(*instance->control, memberId, kind, values);
        if (result)
            *result = platform::abi::toValue(instance->lastResult);
    });
}

void* widget(KcControl* self) {
    // Null once the widget is gone.
    return static_cast<Instance*>(self)->control.data();
}

void release(KcControl* self) {
    auto* instance = static_cast<Instance*>(self);
    // Deleting through an already-null QPointer does nothing; the handle must not be used after
    // this.
    delete instance->control.data();
    delete instance;
    --liveInstances;
}

constexpr KcControlVtbl controlVtbl{&invoke, &widget, &release};

// out is cleared before anything else, so every failure leaves it null.
int32_t createInstance(KcControl** out, KcError* error) {
    if (out)
        *out = nullptr;
    return platform::abi::guarded(error, [&] {
        if (!out)
            throw RuntimeError(ErrorKind::AutomationError,
                               QStringLiteral("Automation error: nowhere to put the instance"));
        // A control is a widget: without an application object Qt would abort.
        if (!qobject_cast<QApplication*>(QCoreApplication::instance()))
            throw RuntimeError(ErrorKind::CannotCreateObject,
                               QStringLiteral("FileParCtrl needs a running QApplication"));
        // unique_ptr frees the instance if a step throws before ownership passes to the host.
        auto instance = std::make_unique<Instance>();
        instance->vtbl = &controlVtbl;
        instance->control = new tessaro::FileParCtrl;
        // Counted just before the handle is handed out, matching the decrement in release.
        ++liveInstances;
        *out = instance.release();
    });
}

// A constant object, so DllGetClassObject hands out its address and nothing needs freeing.
constexpr KcClassFactory fileParCtrlFactory{KC_ABI_VERSION, &createInstance};

QString libraryPath() {
    Dl_info info{};
    // dladdr on a function of this library yields the file it was loaded from, which becomes the
    // registered absolute path.
    if (!dladdr(reinterpret_cast<void*>(&DllRegisterServer), &info) || !info.dli_fname)
        throw RuntimeError(ErrorKind::FileNotFound,
                           QStringLiteral("File not found: cannot tell where the Tessaro "
                                          "library lies"));
    return QFileInfo(QString::fromLocal8Bit(info.dli_fname)).absoluteFilePath();
}

// Registration has no caller to hand a message to; the reason goes to the log.
int32_t reportFailure(int32_t result, const KcError& error, const char* what) {
    if (result != KC_OK)
        qWarning("Tessaro: %s failed: %s", what, error.message);
    return result;
}

} // namespace

extern "C" Q_DECL_EXPORT int32_t DllRegisterServer(void) noexcept {
    KcError error{};
    const int32_t result = platform::abi::guarded(&error, [] {
        platform::registerControlClass({QLatin1String(tessaro::FileParCtrlClassId),
                                        QLatin1String(tessaro::FileParCtrlProgId), libraryPath(),
                                        QLatin1String(tessaro::TypeLibraryName),
                                        QLatin1String(tessaro::TypeLibraryHelp)});
    });
    return reportFailure(result, error, "registration");
}

extern "C" Q_DECL_EXPORT int32_t DllUnregisterServer(void) noexcept {
    KcError error{};
    const int32_t result = platform::abi::guarded(&error, [] {
        platform::unregisterControlClass(QLatin1String(tessaro::FileParCtrlClassId));
    });
    return reportFailure(result, error, "unregistration");
}

extern "C" Q_DECL_EXPORT int32_t DllGetClassObject(const char* classId, int32_t abiVersion,
                                                   const KcClassFactory** factory) noexcept {
    // Order of checks: a null out-pointer alone fails without a result, then the version, then the
    // class id.
    if (!factory)
        return KC_E_FAIL;
    *factory = nullptr;
    if (abiVersion != KC_ABI_VERSION)
        return KC_E_VERSION;
    // The class id compares without regard to letter case.
    if (!classId || qstricmp(classId, tessaro::FileParCtrlClassId) != 0)
        return KC_E_CLASS_NOT_AVAILABLE;
    *factory = &fileParCtrlFactory;
    return KC_OK;
}

extern "C" Q_DECL_EXPORT int32_t DllCanUnloadNow(void) noexcept {
    // KC_FALSE while any instance made by createInstance has not been released.
    return liveInstances.load() == 0 ? KC_OK : KC_FALSE;
}
