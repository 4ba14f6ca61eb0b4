#include "modbus/qt_serial_port.h"
#include "modbus/qt_timing.h"
#include "ui/main_window.h"
#include "ui/qt_message_presenter.h"

#include <QApplication>

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    kv::QtSerialPort port;
    kv::SteadyClock clock;
    kv::QtEventPump pump;
    kv::QtMessagePresenter messages;
    kv::MainWindow window({port, clock, pump, messages});
    window.show();
    return app.exec();
}
