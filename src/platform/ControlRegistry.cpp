/*
 * Keeps a per-user registry of control classes in an INI file and creates instances of them across
 * the plain C interface. Registration writes the class, programmatic-name and type-library keys.
 * Lookup resolves a name or identifier to a library path. createControl loads that library, gets
 * the factory from DllGetClassObject and wraps the new KcControl in LibraryControl, which converts
 * arguments, results and errors on each call. The abi helpers do those conversions for hosts and
 * libraries alike, and guarded keeps exceptions from leaving a C function.
 */
#include "ControlRegistry.h"

#include "Settings.h"

#include <QFileInfo>
#include <QLibrary>
#include <QSettings>
#include <cstring>
#include <new>
#include <vector>

namespace platform {

namespace {

// Registry layout, after the classic one:
//   [CLSID]   {id}\ProgID, {id}\InprocServer, {id}\TypeLib
//   [ProgID]  <progId>\CLSID
//   [TypeLib] <name>\HelpString, <name>\Path
QString classKey(const QString& classId, const char* value) {
    // Class identifiers are uppercased in every key, so lookups ignore the identifier's case.
    return QStringLiteral("CLSID/%1/%2").arg(classId.toUpper(), QLatin1String(value));
}
QString progIdKey(const QString& progId) {
    return QStringLiteral("ProgID/%1/CLSID").arg(progId);
}
QString typeLibKey(const QString& name, const char* value) {
    return QStringLiteral("TypeLib/%1/%2").arg(name, QLatin1String(value));
}

void commit(QSettings& registry) {
    // sync() writes the file, and status() reports a write failure only after it, hence this
    // order.
    registry.sync();
    if (registry.status() != QSettings::NoError)
        throw RuntimeError(ErrorKind::PathFileAccess,
                           QStringLiteral("Path/File access error: cannot write the control "
                                          "registry %1")
                               .arg(registry.fileName()));
}

[[noreturn]] void cannotCreate(const QString& classId, const QString& why) {
    throw RuntimeError(ErrorKind::CannotCreateObject,
                       QStringLiteral("Cannot create the control %1: %2").arg(classId, why));
}

void fillError(KcError* error, int number, const QString& message) {
    if (!error)
        return;
    error->number = number;
    QByteArray text = message.toUtf8();
    // Leaves room for the terminator, so at most KC_MESSAGE_SIZE - 1 = 511 bytes are kept.
    // Starting at byte 511, the loop steps back over UTF-8 continuation bytes (10xxxxxx) to the
    // lead byte of that character and cuts before it. A character that straddled the limit is
    // dropped whole.
    if (text.size() >= KC_MESSAGE_SIZE) {
        qsizetype cut = KC_MESSAGE_SIZE - 1;
        while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80)
            --cut; // never split a character
        text.truncate(cut);
    }
    std::memcpy(error->message, text.constData(), text.size());
    error->message[text.size()] = '\0';
}

// The host's side of an instance made by a library.
class LibraryControl final : public ControlDispatch {
public:
    explicit LibraryControl(KcControl* control) : m_control(control) {}
    // Each instance is released exactly once, here; the deleted copy operations keep a second
    // owner from releasing it again.
    ~LibraryControl() override { m_control->vtbl->release(m_control); }
    LibraryControl(const LibraryControl&) = delete;
    LibraryControl& operator=(const LibraryControl&) = delete;

    QVariant invoke(int memberId, InvokeKind kind, const QVariantList& args) override {
        // The KcValues' text points into the strings held by args, which outlive the call.
        std::vector<KcValue> values;
        values.reserve(args.size());
        for (const QVariant& a : args)
            values.push_back(abi::toValue(a));
        // Both are zero-initialised: type 0 is KC_EMPTY, and the error message starts out
        // terminated.
        KcValue result{};
        KcError error{};
        if (m_control->vtbl->invoke(m_control, memberId, static_cast<int32_t>(kind), values.data(),
                                    static_cast<int32_t>(values.size()), &result, &error) != KC_OK)
            throw abi::toRuntimeError(error);
        return abi::fromValue(result);
    }

    QWidget* widget() const override {
        // The face crosses the C interface as void* and is cast back to the QWidget* the interface
        // documents.
        return static_cast<QWidget*>(m_control->vtbl->widget(m_control));
    }

private:
    KcControl* m_control;
};

} // namespace

ControlDispatch::~ControlDispatch() = default;

QString controlRegistryPath() {
    // The registry moves with the settings file: a settings file in folder F gives F/Controls.ini.
    return QFileInfo(settingsFilePath()).absolutePath() + QStringLiteral("/Controls.ini");
}

void registerControlClass(const ControlClass& entry) {
    QSettings registry(controlRegistryPath(), QSettings::IniFormat);
    registry.setValue(classKey(entry.classId, "ProgID"), entry.progId);
    registry.setValue(classKey(entry.classId, "InprocServer"), entry.libraryPath);
    registry.setValue(classKey(entry.classId, "TypeLib"), entry.typeLibrary);
    // The programmatic name maps to the uppercased identifier, the form findControlClass then uses
    // for class keys.
    registry.setValue(progIdKey(entry.progId), entry.classId.toUpper());
    registry.setValue(typeLibKey(entry.typeLibrary, "HelpString"), entry.helpString);
    registry.setValue(typeLibKey(entry.typeLibrary, "Path"), entry.libraryPath);
    commit(registry);
}

void unregisterControlClass(const QString& classId) {
    // Looked up first so that the programmatic name and type library to remove are known; the
    // identifier it returns is already uppercase.
    const std::optional<ControlClass> entry = findControlClass(classId);
    if (!entry)
        return;
    QSettings registry(controlRegistryPath(), QSettings::IniFormat);
    registry.remove(QStringLiteral("CLSID/%1").arg(entry->classId));
    registry.remove(QStringLiteral("ProgID/%1").arg(entry->progId));
    if (!entry->typeLibrary.isEmpty())
        registry.remove(QStringLiteral("TypeLib/%1").arg(entry->typeLibrary));
    commit(registry);
}

std::optional<ControlClass> findControlClass(const QString& classIdOrProgId) {
    const QSettings registry(controlRegistryPath(), QSettings::IniFormat);
    // A programmatic name is tried first. When it maps to nothing, the argument is taken as a
    // class identifier and uppercased.
    QString classId = registry.value(progIdKey(classIdOrProgId)).toString();
    if (classId.isEmpty())
        classId = classIdOrProgId.toUpper();
    const QString path = registry.value(classKey(classId, "InprocServer")).toString();
    // A class counts as registered only when it has a library path; any other keys without one
    // give nothing.
    if (path.isEmpty())
        return std::nullopt;
    const QString typeLibrary = registry.value(classKey(classId, "TypeLib")).toString();
    return ControlClass{classId, registry.value(classKey(classId, "ProgID")).toString(), path,
                        typeLibrary,
                        registry.value(typeLibKey(typeLibrary, "HelpString")).toString()};
}

std::unique_ptr<ControlDispatch> createControl(const QString& classId) {
    const std::optional<ControlClass> entry = findControlClass(classId);
    if (!entry)
        cannotCreate(
            classId,
            QStringLiteral("the class is not registered in %1").arg(controlRegistryPath()));
    // cannotCreate never returns, so each step below can rely on the ones before it having
    // succeeded.
    QLibrary library(entry->libraryPath);
    if (!library.load())
        cannotCreate(classId, library.errorString());
    // The library stays loaded for the rest of the run: its code runs behind
    // every instance, and the host never knows when the last one is gone.
    const auto getClassObject =
        reinterpret_cast<KcGetClassObjectFn>(library.resolve("DllGetClassObject"));
    if (!getClassObject)
        cannotCreate(classId,
                     QStringLiteral("%1 exports no DllGetClassObject").arg(entry->libraryPath));
    const KcClassFactory* factory = nullptr;
    const int32_t found =
        getClassObject(entry->classId.toUtf8().constData(), KC_ABI_VERSION, &factory);
    if (found == KC_E_VERSION)
        cannotCreate(classId, QStringLiteral("%1 was built for another control interface version")
                                  .arg(entry->libraryPath));
    // Any other code, or KC_OK with no factory, means the library does not hold the class.
    if (found != KC_OK || !factory)
        cannotCreate(classId,
                     QStringLiteral("%1 does not hold this class").arg(entry->libraryPath));
    KcControl* instance = nullptr;
    KcError error{};
    // The error record is zero-initialised, so a factory that fails without filling it yields an
    // empty cause.
    if (factory->createInstance(&instance, &error) != KC_OK || !instance)
        cannotCreate(classId, QString::fromUtf8(error.message));
    // From here LibraryControl owns the instance and releases it when destroyed.
    return std::make_unique<LibraryControl>(instance);
}

namespace abi {

KcValue toValue(const QVariant& value) {
    KcValue v{};
    // Int, Short and UShort fit in 32 bits and travel as KC_INT32. Wider or unsigned integers and
    // floats go as KC_DOUBLE, since UInt alone reaches 4294967295, beyond int32's 2147483647.
    switch (value.typeId()) {
    case QMetaType::UnknownType:
        v.type = KC_EMPTY;
        break;
    case QMetaType::Bool:
        v.type = KC_BOOL;
        v.int32 = value.toBool() ? 1 : 0;
        break;
    case QMetaType::Int:
    case QMetaType::Short:
    case QMetaType::UShort:
        v.type = KC_INT32;
        v.int32 = value.toInt();
        break;
    case QMetaType::UInt:
    case QMetaType::Long:
    case QMetaType::ULong:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Float:
    case QMetaType::Double:
        v.type = KC_DOUBLE;
        v.real = value.toDouble();
        break;
    case QMetaType::QString: {
        // Reads the string in place rather than through toString(), so the pointer refers to the
        // variant's storage, not to a temporary.
        const QString& text = *static_cast<const QString*>(value.constData());
        v.type = KC_TEXT;
        v.text = reinterpret_cast<const uint16_t*>(text.utf16());
        v.textLength = static_cast<int32_t>(text.size());
        break;
    }
    default:
        throw RuntimeError(ErrorKind::TypeMismatch,
                           QStringLiteral("Type mismatch: a value of type %1 cannot be passed "
                                          "to a control")
                               .arg(QString::fromLatin1(value.typeName())));
    }
    return v;
}

QVariant fromValue(const KcValue& value) {
    switch (value.type) {
    case KC_INT32:
        return QVariant(static_cast<int>(value.int32));
    case KC_DOUBLE:
        return QVariant(value.real);
    case KC_BOOL:
        return QVariant(value.int32 != 0);
    case KC_TEXT:
        // The text is copied into the QString; a null pointer or a negative length gives an empty
        // string.
        return QVariant(QString(reinterpret_cast<const QChar*>(value.text),
                                value.text ? qMax(value.textLength, 0) : 0));
    default:
        return QVariant();
    }
}

int32_t guarded(KcError* error, const std::function<void()>& body) noexcept {
    try {
        // Two levels: the inner one turns the body's exception into a record. The outer one
        // catches a failure of that step, such as building the message text when memory is short.
        try {
            body();
            return KC_OK;
        } catch (const RuntimeError& e) {
            fillError(error, e.number(), e.message());
        } catch (const std::bad_alloc&) {
            fillError(error, static_cast<int>(ErrorKind::AutomationError),
                      QStringLiteral("Automation error: out of memory"));
        } catch (const std::exception& e) {
            fillError(error, static_cast<int>(ErrorKind::AutomationError),
                      QStringLiteral("Automation error: %1").arg(QString::fromUtf8(e.what())));
        } catch (...) {
            fillError(error, static_cast<int>(ErrorKind::AutomationError),
                      QStringLiteral("Automation error: unknown failure"));
        }
    } catch (...) {
        // Reporting itself failed (no memory left for the text): a bare number.
        if (error) {
            error->number = static_cast<int>(ErrorKind::AutomationError);
            error->message[0] = '\0';
        }
    }
    return KC_E_FAIL;
}

RuntimeError toRuntimeError(const KcError& error) {
    // The number is cast back to ErrorKind as it stands, and the message is decoded from UTF-8 up
    // to its terminator.
    return RuntimeError(static_cast<ErrorKind>(error.number), QString::fromUtf8(error.message));
}

} // namespace abi

} // namespace platform
