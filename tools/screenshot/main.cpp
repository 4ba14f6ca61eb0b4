// Renders the main window in its start-up state to a PNG. With --pages it also
// writes one picture per page of the lower tab control (out-1.png ...).
// --trigger NAME runs a menu action by its object name first (repeatable);
// --grab NAME pictures the window of that object name instead of the main one.
#include "modbus/qt_serial_port.h"
#include "modbus/qt_timing.h"
#include "modbus/serial_port.h"
#include "modbus/timing.h"
#include "ui/design_control.h"
#include "ui/main_window.h"
#include "ui/message_presenter.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QPushButton>
#include <QTabWidget>
#include <QTextStream>

namespace {

// A port that is never there: the picture needs no line.
class NoPort final : public kv::SerialPort {
  public:
    void setCommPort(int n) override { port_ = n; }
    int commPort() const override { return port_; }
    void setSettings(const QString& s) override { settings_ = s; }
    QString settings() const override { return settings_; }
    bool setPortOpen(bool) override { return false; }
    bool portOpen() const override { return false; }
    QString openError() const override { return QStringLiteral("no port"); }
    void setInputLen(int) override {}
    int inBufferCount() override { return 0; }
    void clearInBuffer() override {}
    QByteArray input() override { return {}; }
    void output(const QByteArray&) override {}

  private:
    int port_ = 1;
    QString settings_;
};

class ZeroClock final : public kv::Clock {
  public:
    std::uint32_t nowMs() override { return 0; }
};

class IdlePump final : public kv::EventPump {
  public:
    void runPending(std::uint32_t) override {}
};

class SilentMessages final : public kv::MessagePresenter {
  public:
    void error(QWidget*, const QString&, const QString&) override {}
    void question(QWidget*, const QString&, const QString&, Answer answered) override {
        answered(false);
    }
    void confirm(QWidget*, const QString&, Answer answered) override { answered(false); }
};

} // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() < 2) {
        QTextStream(stderr)
            << "usage: kv4870-screenshot out.png [--pages] [--online SECONDS]\n"
               "                         [--trigger ACTION]... [--click BUTTON]... [--grab "
               "WINDOW]\n"
               "                         [--form] [--real-port]\n"
               "  --online: the real port 3 (KV4870_COM3), On Line pressed, the\n"
               "  picture taken after SECONDS of polling\n"
               "  --trigger: run the menu action of that object name (e.g. actionAbout)\n"
               "  --click: press the button of that object name (after the triggers)\n"
               "  --grab: picture the window of that object name\n"
               "  --real-port: the real port 3 (KV4870_COM3) without going on line\n"
               "  --form: picture the designed area alone, without menu and status bar\n";
        return 2;
    }
    const int onlineAt = args.indexOf(QStringLiteral("--online"));
    NoPort noPort;
    ZeroClock zeroClock;
    IdlePump idlePump;
    kv::QtSerialPort realPort;
    kv::SteadyClock realClock;
    kv::QtEventPump realPump;
    SilentMessages messages;
    const bool real = onlineAt > 0 || args.contains(QStringLiteral("--real-port"));
    kv::MainWindow window = real ? kv::MainWindow({realPort, realClock, realPump, messages})
                                 : kv::MainWindow({noPort, zeroClock, idlePump, messages});
    kv::MainForm& form = window.form();
    window.show();
    app.processEvents();
    if (onlineAt > 0) {
        const int seconds = args.value(onlineAt + 1).toInt();
        kv::designControl<QPushButton>(form, QStringLiteral("On_Line"))->click();
        QElapsedTimer t;
        t.start();
        while (t.elapsed() < seconds * 1000)
            app.processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 50);
    }

    for (int i = 0; i + 1 < args.size(); ++i) {
        if (args[i] != QStringLiteral("--trigger")) continue;
        auto* action = window.findChild<QAction*>(args[i + 1]);
        if (!action) {
            QTextStream(stderr) << "no action " << args[i + 1] << "\n";
            return 2;
        }
        // A modal box would block here: open it from the event loop and grab it there.
        QMetaObject::invokeMethod(action, &QAction::trigger, Qt::QueuedConnection);
        for (int k = 0; k < 20; ++k)
            app.processEvents(QEventLoop::AllEvents, 25);
    }
    for (int i = 0; i + 1 < args.size(); ++i) {
        if (args[i] != QStringLiteral("--click")) continue;
        QAbstractButton* button = nullptr;
        for (QWidget* w : QApplication::topLevelWidgets())
            if (!button && w->isVisible()) button = w->findChild<QAbstractButton*>(args[i + 1]);
        if (!button) {
            QTextStream(stderr) << "no button " << args[i + 1] << "\n";
            return 2;
        }
        button->click(); // returns when what it started (a search, say) has ended
        for (int k = 0; k < 20; ++k)
            app.processEvents(QEventLoop::AllEvents, 25);
    }
    QWidget* shown = args.contains(QStringLiteral("--form")) ? static_cast<QWidget*>(&form)
                                                             : static_cast<QWidget*>(&window);
    if (const int g = args.indexOf(QStringLiteral("--grab")); g > 0) {
        shown = nullptr;
        for (QWidget* w : QApplication::topLevelWidgets())
            if (w->objectName() == args.value(g + 1) && w->isVisible()) shown = w;
        if (!shown) {
            QTextStream(stderr) << "no window " << args.value(g + 1) << "\n";
            return 2;
        }
    }
    const QString out = args.at(1);
    // What the last pass changed (a status text that grew, say) laid out.
    // Only the layouts' requests: the other posted events would start the
    // next pass, which ends with new texts.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    if (!shown->grab().save(out)) return 1;
    if (args.contains(QStringLiteral("--pages"))) {
        const QFileInfo info(out);
        const QString stem = info.path() + QLatin1Char('/') + info.completeBaseName();
        auto* tab1 = kv::designControl<QTabWidget>(form, QStringLiteral("SSTab1"));
        auto* tab2 = kv::designControl<QTabWidget>(form, QStringLiteral("SSTab2"));
        for (int i = 1; i < tab1->count(); ++i) {
            tab1->setCurrentIndex(i);
            tab2->setCurrentIndex(i % tab2->count());
            app.processEvents();
            if (!shown->grab().save(QStringLiteral("%1-%2.png").arg(stem).arg(i))) return 1;
        }
    }
    return 0;
}
