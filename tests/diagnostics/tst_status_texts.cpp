// The link part of the status bar on a serial line and on a network port.
#include "diagnostics/status_texts.h"

#include <QTest>

// Checks the one-line link summary as a plain function of its inputs: each row gives a device
// name, a settings string and the on-line flag, and the whole returned line must match, separators
// included. The address is 15 in each row.
class TestStatusTexts : public QObject {
    Q_OBJECT
  private slots:
    void linkSummary_data();
    void linkSummary();
};

void TestStatusTexts::linkSummary_data() {
    QTest::addColumn<QString>("device");
    QTest::addColumn<QString>("settings");
    QTest::addColumn<bool>("onLine");
    QTest::addColumn<QString>("text");
    QTest::newRow("serial") << "/dev/ttyUSB0"
                            << "9600,n,8,2" << true
                            << "/dev/ttyUSB0 · 9600 baud · 2 stop bits · address 15 · On Line";
    QTest::newRow("modbus tcp")
        << "tcp://127.0.0.1:5020"
        << "9600,n,8,2" << true
        << "tcp://127.0.0.1:5020 · baud rate and stop bits do not apply on a network port · "
           "address 15 · On Line";
    QTest::newRow("rtu over tcp")
        << "rtu+tcp://10.0.0.8:4001"
        << "19200,n,8,1" << false
        << "rtu+tcp://10.0.0.8:4001 · baud rate and stop bits do not apply on a network port · "
           "address 15 · Off Line";
    // A null device name must give "no port opened", while 19200 and the singular "1 stop bit" are
    // still taken from the settings.
    QTest::newRow("nothing opened") << QString() << "19200,n,8,1" << false
                                    << "no port opened · 19200 baud · 1 stop bit · address 15 · "
                                       "Off Line";
}

void TestStatusTexts::linkSummary() {
    QFETCH(QString, device);
    QFETCH(QString, settings);
    QFETCH(bool, onLine);
    QFETCH(QString, text);
    QCOMPARE(kv::linkSummaryText(device, settings, 15, onLine), text);
}

QTEST_APPLESS_MAIN(TestStatusTexts)
#include "tst_status_texts.moc"
