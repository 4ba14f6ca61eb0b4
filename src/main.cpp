/*
 * Starts the program: it reads the command line, builds the serial port, clock, event pump and
 * message presenter, and hands them to the main window before the event loop runs. Port options
 * are checked before any of these exist, so a bad one ends the program with nothing opened.
 */
#include "loadprofile/lp_home.h"
#include "modbus/qt_serial_port.h"
#include "modbus/qt_timing.h"
#include "ports/port_assignments.h"
#include "ports/port_options.h"
#include "ui/main_window.h"
#include "ui/qt_message_presenter.h"

#include <QApplication>
#include <QCommandLineParser>
#include <cstdio>
#include <cstring>
#include <memory>

namespace {

// Help and version need no window: they are answered without
// a display (QApplication aborts where there is none).
bool onlyText(int argc, char** argv) {
    // Counting starts at 1 because argv[0] is the program's name. Arguments are compared whole, so
    // "-v" counts and "-vh" does not.
    for (int i = 1; i < argc; ++i)
        for (const char* text : {"-h", "--help", "-?", "--help-all", "-v", "--version"})
            if (std::strcmp(argv[i], text) == 0) return true;
    return false;
}

} // namespace

int main(int argc, char** argv) {
    // The application object has to exist before parser.process(*app) can read its arguments.
    // Holding it by the base type is enough for exec() and for deletion, as QObject's destructor
    // is virtual.
    const std::unique_ptr<QCoreApplication> app =
        onlyText(argc, argv) ? std::make_unique<QCoreApplication>(argc, argv)
                             : std::make_unique<QApplication>(argc, argv);
    QCoreApplication::setOrganizationName(QStringLiteral("Tarvix"));
    QCoreApplication::setApplicationName(QStringLiteral("kv4870-setting"));
    QCoreApplication::setApplicationVersion(QStringLiteral(KV_VERSION));
    // The desktop entry and the window manager's application id share this name.
    QGuiApplication::setDesktopFileName(QStringLiteral("com.tarvix.kv4870_setting"));

    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral(
        "Setting and reading tool for the Tarvix KV-4870 power meter.\n"
        "The device behind a port number: --port, then KV4870_COM<n>, then the assignment "
        "saved under Port > Port devices, then /dev/ttyS<n-1> (COMn on Windows)."));
    parser.addHelpOption();
    parser.addVersionOption();
    const QCommandLineOption portOption(
        QStringLiteral("port"),
        QStringLiteral("Port number n (1-16) opens DEVICE, e.g. --port 3=/dev/ttyUSB0. "
                       "May be given for several numbers."),
        QStringLiteral("n=DEVICE"));
    parser.addOption(portOption);
    // For help, version or an unknown option this call ends the process itself, so what follows
    // runs only for a command line that parsed.
    parser.process(*app);
    const kv::PortOptions ports = kv::parsePortOptions(parser.values(portOption));
    if (!ports.error.isEmpty()) {
        std::fprintf(stderr, "%s\n", qPrintable(ports.error));
        return 2;
    }

    // These locals are declared before the window, so they are destroyed after it and outlive its
    // use of them. Keep that order.
    kv::QtSerialPort port;
    port.setChooser(kv::makePortChooser(ports.devices));
    kv::SteadyClock clock;
    kv::QtEventPump pump;
    kv::QtMessagePresenter messages;
    const kv::LpHome lpHome = kv::findProgramLpHome();
    kv::MainWindow window({port, clock, pump, messages, {}, lpHome.folder, nullptr, lpHome.place});
    window.show();
    return app->exec();
}
