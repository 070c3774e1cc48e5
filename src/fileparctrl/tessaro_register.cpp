// Registers the Tessaro control library for the current user, as the
// program's start script does before every run:
//   tessaro-register [--unregister] [library]
// The library defaults to libtessaro.so beside this program.
#include "ControlAbi.h"
#include "ControlRegistry.h"

#include <QCoreApplication>
#include <QLibrary>
#include <QStringList>
#include <cstdio>

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QStringList args = app.arguments().mid(1);
    const bool unregister = args.removeAll(QStringLiteral("--unregister")) > 0;
    if (args.size() > 1) {
        std::fprintf(stderr, "usage: tessaro-register [--unregister] [library]\n");
        return 2;
    }
    const QString path =
        args.isEmpty() ? QCoreApplication::applicationDirPath() + "/libtessaro.so" : args.first();
    QLibrary library(path);
    if (!library.load()) {
        std::fprintf(stderr, "tessaro-register: %s\n", qPrintable(library.errorString()));
        return 1;
    }
    const char* symbol = unregister ? "DllUnregisterServer" : "DllRegisterServer";
    const auto call = reinterpret_cast<KcRegisterServerFn>(library.resolve(symbol));
    if (!call) {
        std::fprintf(stderr, "tessaro-register: %s exports no %s\n", qPrintable(path), symbol);
        return 1;
    }
    if (call() != KC_OK) {
        std::fprintf(stderr, "tessaro-register: %s failed for %s (registry %s)\n", symbol,
                     qPrintable(path), qPrintable(platform::controlRegistryPath()));
        return 1;
    }
    return 0;
}
