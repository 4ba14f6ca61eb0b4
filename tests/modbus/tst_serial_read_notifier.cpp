// The serial port rests QSerialPort's own read notifier while a reply comes
// in (it finds it among the port's children). Should a Qt version read in
// another way, these checks fail here rather than the waits quietly costing
// more.
#include "patience.h"

#include <QSerialPort>
#include <QSocketNotifier>
#include <QTest>
#include <pty.h>
#include <unistd.h>

class TestSerialReadNotifier : public QObject {
    Q_OBJECT
  private slots:
    void qSerialPortReadsThroughAReadNotifierChild() {
        int master = -1, slave = -1;
        char name[256] = {};
        QCOMPARE(openpty(&master, &slave, name, nullptr, nullptr), 0);
        QSerialPort port;
        port.setPortName(QString::fromLocal8Bit(name));
        for (int opening = 1; opening <= 2; ++opening) {
            QVERIFY2(port.open(QIODevice::ReadWrite), qPrintable(port.errorString()));
            QSocketNotifier* reader = nullptr;
            for (QSocketNotifier* n :
                 port.findChildren<QSocketNotifier*>(Qt::FindDirectChildrenOnly))
                if (n->type() == QSocketNotifier::Read) reader = n;
            QVERIFY2(reader, "QSerialPort has no read notifier among its direct children");
            QVERIFY(reader->isEnabled());
            // The notifier is the one that brings the bytes in.
            QCOMPARE(::write(master, "\x0F\x03", 2), ssize_t{2});
            QVERIFY(port.waitForReadyRead(kvtest::kPatienceMs));
            reader->setEnabled(false);
            QCOMPARE(::write(master, "\x10", 1), ssize_t{1});
            QTest::qWait(50);
            QCOMPARE(port.bytesAvailable(), qint64{2});
            reader->setEnabled(true);
            QTRY_COMPARE(port.bytesAvailable(), qint64{3});
            port.readAll();
            port.close();
        }
        ::close(slave);
        ::close(master);
    }
};

QTEST_GUILESS_MAIN(TestSerialReadNotifier)
#include "tst_serial_read_notifier.moc"
