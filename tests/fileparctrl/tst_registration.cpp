// The real libtessaro.so, as the program meets it: registered in a temporary
// control registry, created by class identifier and called late-bound.
#include "ControlRegistry.h"
#include "FileParCtrlInterface.h"
#include "Settings.h"
#include "TestEnvironment.h"

#include <QFileInfo>
#include <QLabel>
#include <QLibrary>
#include <QProcess>
#include <QTest>

using namespace platform;
// Registering the enum lets the data rows carry an ErrorKind column.
Q_DECLARE_METATYPE(platform::ErrorKind)
namespace Member = tessaro::FileParCtrlMember;

namespace {

// The class id as a QString. roundTrip also creates the control from its lower-case form, which
// shows the lookup ignores case.
const QString ClassId = QLatin1String(tessaro::FileParCtrlClassId);

// The library's exports, resolved the way a registration tool does.
struct Exports {
    KcRegisterServerFn registerServer = nullptr;
    KcUnregisterServerFn unregisterServer = nullptr;
    KcCanUnloadNowFn canUnloadNow = nullptr;
};

// A library that fails to load ends the whole run with qFatal, since no test can go on without its
// exports. Destroying the QLibrary object does not unload the library, so the resolved pointers
// stay usable.
Exports resolveExports() {
    QLibrary library(QStringLiteral(TESSARO_LIBRARY));
    if (!library.load())
        qFatal("cannot load %s: %s", TESSARO_LIBRARY, qPrintable(library.errorString()));
    // resolve gives null for a symbol that is missing, and initTestCase checks all three.
    return {reinterpret_cast<KcRegisterServerFn>(library.resolve("DllRegisterServer")),
            reinterpret_cast<KcUnregisterServerFn>(library.resolve("DllUnregisterServer")),
            reinterpret_cast<KcCanUnloadNowFn>(library.resolve("DllCanUnloadNow"))};
}

// The error a call raised; fails the test when it raised none.
RuntimeError errorOf(const std::function<void()>& call) {
    try {
        call();
    } catch (const RuntimeError& e) {
        return e;
    }
    // qFail only marks the test failed and returns here, so the caller still needs an error object
    // to run its own checks on.
    QTest::qFail("the call raised no error", __FILE__, __LINE__);
    return RuntimeError(ErrorKind::AutomationError, QString());
}

} // namespace

class TestRegistration : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void roundTrip();
    void failingCallsReachTheCaller_data();
    void failingCallsReachTheCaller();
    void faceDeletedByItsWindow();
    void staleRegistration();
    void registrationTool();

private:
    // Set once in initTestCase, which QtTest runs before any test function.
    Exports m_exports;
};

void TestRegistration::initTestCase() {
    m_exports = resolveExports();
    QVERIFY(m_exports.registerServer && m_exports.unregisterServer && m_exports.canUnloadNow);
}

// This test covers the full cycle: not registered, registered, used, unloadable, then unregistered
// and no longer creatable.
void TestRegistration::roundTrip() {
    TestEnvironment env;
    QVERIFY(errorOf([] { createControl(ClassId); }).message().contains("not registered"));

    QCOMPARE(m_exports.registerServer(), KC_OK);
    // The registry lies under this environment's settings folder, so each test with a new
    // environment registers again.
    QVERIFY(controlRegistryPath().startsWith(env.settingsFolder()));
    // The entry is found by name as well as by class id.
    const std::optional<ControlClass> entry = findControlClass("Tessaro.FileParCtrl");
    QVERIFY(entry);
    QCOMPARE(entry->classId, ClassId);
    // Canonical paths are compared, so a relative or linked library path still matches.
    QCOMPARE(QFileInfo(entry->libraryPath).canonicalFilePath(),
             QFileInfo(TESSARO_LIBRARY).canonicalFilePath());
    QCOMPARE(entry->typeLibrary, QString("Tessaro"));
    QCOMPARE(entry->helpString, QString("convertitore file parametri"));

    const QString listing = env.writeProgramFile("par.txt", "&H400\r\n2,VREF,1234\r\n1,VE,255\r\n");
    const QString image = env.programFolder() + "/tmp.s19";
    {
        std::unique_ptr<ControlDispatch> ctrl = createControl(ClassId.toLower());
        // The library reports it cannot unload while an instance lives, and KC_OK once the block
        // has destroyed it.
        QCOMPARE(m_exports.canUnloadNow(), KC_FALSE);
        QVERIFY(ctrl->widget());
        QCOMPARE(ctrl->widget()->findChild<QLabel*>("Label1")->text(), QString("FilePartCtrl"));

        QCOMPARE(ctrl->invoke(Member::StartAddress, InvokeKind::Get), QVariant(0));
        // 0 is LoadOK.
        QCOMPARE(ctrl->invoke(Member::LoadFilePar, InvokeKind::Method, {listing}), QVariant(0));
        QCOMPARE(ctrl->invoke(Member::StartAddress, InvokeKind::Get), QVariant(1024));
        QCOMPARE(ctrl->invoke(Member::NumParLoaded, InvokeKind::Get), QVariant(2));
        QCOMPARE(ctrl->invoke(Member::Parameter, InvokeKind::Get, {"VREF"}), QVariant(1234));
        QCOMPARE(ctrl->invoke(Member::Parameter, InvokeKind::Get, {"VOUT"}), QVariant());
        ctrl->invoke(Member::Parameter, InvokeKind::Put, {"VREF", "&H1234"});
        // VE is a one-byte record, so -1 is stored as FF.
        ctrl->invoke(Member::Parameter, InvokeKind::Put, {"VE", true}); // True is -1
        QCOMPARE(ctrl->invoke(Member::Parameter, InvokeKind::Get, {"VREF"}), QVariant(0x1234));

        // The control's own message box goes through the service this test installed.
        env.dialogs.expectMsg("Parameter: VOUT not found");
        // Writing a missing name returns an empty QVariant and raises nothing; only the message is
        // shown.
        QCOMPARE(ctrl->invoke(Member::Parameter, InvokeKind::Put, {"VOUT", 5}), QVariant());
        QVERIFY(env.dialogs.scriptDone());

        QCOMPARE(ctrl->invoke(Member::SaveS19, InvokeKind::Method, {image}), QVariant());
        QFile s19(image);
        QVERIFY(s19.open(QIODevice::ReadOnly));
        // Count 06 is 2 address bytes, 3 data bytes (12 34 from &H1234, FF from True) and 1
        // checksum byte. 06+04+00+12+34+FF = 14F, and the complement of its low byte 4F is B0.
        QCOMPARE(s19.readAll(),
                 QByteArray("S00600004844521B\r\nS10604001234FFB0\r\nS9030000FC\r\n"));
    }
    QCOMPARE(m_exports.canUnloadNow(), KC_OK);

    QCOMPARE(m_exports.unregisterServer(), KC_OK);
    QVERIFY(!findControlClass(ClassId));
    const RuntimeError gone = errorOf([] { createControl(ClassId); });
    // Once unregistered, creation fails with CannotCreateObject, and the message names the id.
    QCOMPARE(gone.kind(), ErrorKind::CannotCreateObject);
    QVERIFY2(gone.message().contains(ClassId) && gone.message().contains("not registered"),
             qPrintable(gone.message()));
}

// Member and kind are stored as int and cast back in the test function.
void TestRegistration::failingCallsReachTheCaller_data() {
    QTest::addColumn<int>("member");
    QTest::addColumn<int>("kind");
    QTest::addColumn<QVariantList>("args");
    QTest::addColumn<ErrorKind>("error");
    const int get = int(InvokeKind::Get);
    const int put = int(InvokeKind::Put);
    const int method = int(InvokeKind::Method);
    QTest::newRow("NumParLoaded before a load")
        << Member::NumParLoaded << get << QVariantList{} << ErrorKind::OutOfRange;
    QTest::newRow("SaveS19 before a load")
        << Member::SaveS19 << method << QVariantList{"x.s19"} << ErrorKind::OutOfRange;
    QTest::newRow("Parameter read before a load")
        << Member::Parameter << get << QVariantList{"VREF"} << ErrorKind::OutOfRange;
    // 99 is no member id.
    QTest::newRow("unknown member") << 99 << get << QVariantList{} << ErrorKind::MemberNotFound;
    // StartAddress is read-only, so a Put counts as wrong arguments.
    QTest::newRow("writing a read-only property")
        << Member::StartAddress << put << QVariantList{5} << ErrorKind::WrongArguments;
    QTest::newRow("method without its argument")
        << Member::LoadFilePar << method << QVariantList{} << ErrorKind::WrongArguments;
}

// Each row gets a fresh environment and registration, so no failed call can leak into the next.
void TestRegistration::failingCallsReachTheCaller() {
    QFETCH(int, member);
    QFETCH(int, kind);
    QFETCH(QVariantList, args);
    QFETCH(ErrorKind, error);
    TestEnvironment env;
    QCOMPARE(m_exports.registerServer(), KC_OK);
    const std::unique_ptr<ControlDispatch> ctrl = createControl(ClassId);
    const RuntimeError e = errorOf([&] { ctrl->invoke(member, InvokeKind(kind), args); });
    QCOMPARE(e.kind(), error);
    QVERIFY(!e.message().isEmpty());
    // The instance stays usable after a failed call.
    QCOMPARE(ctrl->invoke(Member::StartAddress, InvokeKind::Get), QVariant(0));
}

// Destroying the window deletes the face with it, as Qt parents delete their children. The
// dispatch then reports no widget and answers calls with AutomationError.
void TestRegistration::faceDeletedByItsWindow() {
    TestEnvironment env;
    QCOMPARE(m_exports.registerServer(), KC_OK);
    const std::unique_ptr<ControlDispatch> ctrl = createControl(ClassId);
    {
        QWidget window;
        ctrl->widget()->setParent(&window);
    }
    QCOMPARE(ctrl->widget(), nullptr);
    QCOMPARE(errorOf([&] { ctrl->invoke(Member::StartAddress, InvokeKind::Get); }).kind(),
             ErrorKind::AutomationError);
}

// A registry entry can point at a library that cannot serve the class. Creation by name then fails
// with CannotCreateObject and names the path.
void TestRegistration::staleRegistration() {
    TestEnvironment env;
    const QString missing = env.programFolder() + "/libgone.so";
    registerControlClass({ClassId, "Tessaro.FileParCtrl", missing, "Tessaro", ""});
    const RuntimeError e = errorOf([] { createControl("Tessaro.FileParCtrl"); });
    QCOMPARE(e.kind(), ErrorKind::CannotCreateObject);
    QVERIFY2(e.message().contains(missing), qPrintable(e.message()));

    // A library without the class: the platform library itself.
    registerControlClass(
        {ClassId, "Tessaro.FileParCtrl", QStringLiteral(PLATFORM_LIBRARY), "Tessaro", ""});
    // The platform library loads but lacks the class factory export, and the error names that
    // export.
    QVERIFY(errorOf([] { createControl(ClassId); }).message().contains("DllGetClassObject"));
}

// What scripts/run does before the program starts: the library registered in
// the user's configuration folder.
void TestRegistration::registrationTool() {
    // The tool runs twice against the same configuration folder: first registering, then with
    // --unregister.
    QTemporaryDir config;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // Pointing XDG_CONFIG_HOME at a temporary folder keeps the tool away from the real user
    // configuration.
    environment.insert("XDG_CONFIG_HOME", config.path());
    for (const QString& args : {QString(), QStringLiteral("--unregister")}) {
        QProcess tool;
        tool.setProcessEnvironment(environment);
        tool.start(QStringLiteral(REGISTER_TOOL),
                   args.isEmpty() ? QStringList() : QStringList{args});
        QVERIFY(tool.waitForFinished(20000));
        // The tool's standard error becomes the failure text.
        QVERIFY2(tool.exitCode() == 0, tool.readAllStandardError().constData());

        // The registry is read from the folder the tool wrote, under the configuration's "Korvath"
        // folder. The empty string afterwards sets the settings folder back.
        setSettingsFolder(config.path() + "/Korvath");
        const std::optional<ControlClass> entry = findControlClass(ClassId);
        setSettingsFolder(QString());
        if (args.isEmpty()) {
            QVERIFY(entry);
            QCOMPARE(QFileInfo(entry->libraryPath).canonicalFilePath(),
                     QFileInfo(TESSARO_LIBRARY).canonicalFilePath());
        } else {
            QVERIFY(!entry);
        }
    }
}

QTEST_MAIN(TestRegistration)
#include "tst_registration.moc"
