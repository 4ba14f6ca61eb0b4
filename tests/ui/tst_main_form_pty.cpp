// Going on line over a real serial device: a pseudo-terminal opened by the
// program's own QSerialPort layer.
#include "fake_serial_port.h"
#include "form_controls.h"
#include "modbus/qt_serial_port.h"
#include "modbus/qt_timing.h"
#include "recording_presenter.h"
#include "ui/main_form.h"

#include <QComboBox>
#include <QPushButton>
#include <QSocketNotifier>
#include <QTest>
#include <QTimer>
#include <fcntl.h>
#include <pty.h>
#include <termios.h>
#include <unistd.h>

using kvtest::control;

namespace {
// The window over the program's own serial port, clock and event pump.
struct RealRig {
    kv::QtSerialPort port;
    kv::SteadyClock clock;
    kv::QtEventPump pump;
    kvtest::RecordingPresenter messages;
    // The form takes the four members above it, so it is declared last: members are initialised in
    // declaration order and destroyed in reverse, which ends the form first.
    kv::MainForm form{{port, clock, pump, messages}};
};
} // namespace

class TestMainFormPty : public QObject {
    Q_OBJECT
  private slots:
    void init();
    void cleanup();
    void opensAt19200_8N1();
    void missingDevice();

  private:
    int master_ = -1;
    int slave_ = -1;
    QByteArray slaveName_;
};

void TestMainFormPty::init() {
    char name[256] = {};
    QVERIFY(openpty(&master_, &slave_, name, nullptr, nullptr) == 0);
    slaveName_ = name;
    // Raw mode on the pseudo-terminal so the line settings are the port's alone.
    termios t{};
    QVERIFY(tcgetattr(slave_, &t) == 0);
    cfmakeraw(&t);
    QVERIFY(tcsetattr(slave_, TCSANOW, &t) == 0);
}

// Qt Test runs this after each test function, a failed one included, so neither the descriptors
// nor the variable reach the next test.
void TestMainFormPty::cleanup() {
    ::close(master_);
    ::close(slave_);
    qunsetenv("KV4870_COM3");
}

void TestMainFormPty::opensAt19200_8N1() {
    // The device name is in the environment before the window exists. COM3 is the port chosen at
    // start-up, so no list has to be touched before On_Line.
    qputenv("KV4870_COM3", slaveName_);
    RealRig rig;
    auto& [port, clock, pump, messages, form] = rig;

    control<QPushButton>(form, "On_Line")->click();
    QVERIFY2(messages.shown.empty(), qPrintable(messages.texts().join(' ')));
    QVERIFY(form.isOnLine());
    QVERIFY(port.portOpen());
    QVERIFY(QString::fromLocal8Bit(slaveName_).endsWith(port.deviceName()));
    QCOMPARE(control<QPushButton>(form, "On_Line")->text(), QStringLiteral("OFF Line"));

    // Descriptors opened on the same slave device share one set of terminal settings, so reading
    // through slave_ shows what the port wrote through its own.
    termios t{};
    QVERIFY(tcgetattr(slave_, &t) == 0);
    QCOMPARE(cfgetospeed(&t), speed_t(B19200));
    QCOMPARE(cfgetispeed(&t), speed_t(B19200));
    QCOMPARE(t.c_cflag & CSIZE, tcflag_t(CS8));
    QVERIFY(!(t.c_cflag & PARENB));
    QVERIFY(!(t.c_cflag & CSTOPB));

    // A meter on the other end answers the request; the reply's bytes arrive.
    QByteArray request;
    // The notifier fires when events are processed on this thread, so the meter can answer only if
    // the read lets events through while it waits.
    QSocketNotifier meter(master_, QSocketNotifier::Read);
    connect(&meter, &QSocketNotifier::activated, &meter, [&] {
        char buf[64];
        const ssize_t n = ::read(master_, buf, sizeof buf);
        if (n > 0) request.append(buf, n);
        // Bytes may come in pieces; the reply waits until the eighth, the full length of a Modbus
        // read request.
        if (request.size() == 8) {
            const QByteArray reply = kvtest::readReply(request, kvtest::hex("12 34 56 78"));
            QCOMPARE(::write(master_, reply.constData(), reply.size()), ssize_t(reply.size()));
        }
    });
    const auto data = form.link().Modbus_Read(form.meterAddress(), 3, 4096, 2);
    // Address 15 is 0f, function 3 is 03, register 4096 is 10 00, the count of two is 00 02, and
    // the CRC closes the frame.
    QCOMPARE(request.toHex(' '), QByteArray("0f 03 10 00 00 02 c1 e5"));
    QCOMPARE(data, kvtest::hex("12 34 56 78"));
    QVERIFY(form.link().Comm_OK);
    QVERIFY(form.isOnLine());

    // Stop bits change the open port at once.
    control<QComboBox>(form, "Combo_StopBit")->setCurrentIndex(1);
    QVERIFY(tcgetattr(slave_, &t) == 0);
    QVERIFY(t.c_cflag & CSTOPB);

    control<QPushButton>(form, "On_Line")->click();
    QVERIFY(!form.isOnLine());
    QVERIFY(!port.portOpen());
}

void TestMainFormPty::missingDevice() {
    qputenv("KV4870_COM3", "/nonexistent");
    RealRig rig;
    auto& [port, clock, pump, messages, form] = rig;

    control<QPushButton>(form, "On_Line")->click();
    // A failed open gives exactly one message, and its detail names the path tried; the form and
    // its caption stay off line.
    QCOMPARE(messages.texts(), QStringList{QStringLiteral("Comm Port Error！")});
    QVERIFY(messages.shown.front().detail.contains(QStringLiteral("/nonexistent")));
    QVERIFY(!form.isOnLine());
    QVERIFY(!port.portOpen());
    QCOMPARE(control<QPushButton>(form, "On_Line")->text(), QStringLiteral("On Line"));
}

QTEST_MAIN(TestMainFormPty)
#include "tst_main_form_pty.moc"
