// Whole writes give the system's reason when the disk or the file's limit is
// reached, and a failed save leaves the old file as it was.
#include "file_size_limit.h"
#include "files/whole_write.h"
#include "trend/trend_recorder.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <cerrno>
#include <cstring>

namespace {
QString reasonOf(int error) {
    return QString::fromLocal8Bit(std::strerror(error));
}
} // namespace

class TestWholeWrite : public QObject {
    Q_OBJECT
  private slots:
    void saveGivesTheSystemsReasonAndKeepsTheOldFile_data() {
        QTest::addColumn<qint64>("limit"); // largest file size allowed, 0: none
        QTest::addColumn<int>("bytes");
        QTest::addColumn<QString>("reason"); // empty: saved
        QTest::newRow("fits") << qint64(0) << 5000 << QString();
        QTest::newRow("file grows past the limit") << qint64(100) << 1000 << reasonOf(EFBIG);
        QTest::newRow("first write already past it") << qint64(1) << 70000 << reasonOf(EFBIG);
    }
    void saveGivesTheSystemsReasonAndKeepsTheOldFile() {
        QFETCH(qint64, limit);
        QFETCH(int, bytes);
        QFETCH(QString, reason);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("traffic.txt"));
        const QByteArray old("the old frames\r\n");
        {
            QFile f(path);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write(old);
        }
        const QByteArray content(bytes, 'x');
        std::optional<QString> error;
        {
            std::optional<kvtest::FileSizeLimit> cap;
            if (limit > 0) {
                cap.emplace(limit);
                QVERIFY(cap->ok());
            }
            error = kv::saveWhole(path, content);
        }
        if (reason.isEmpty()) {
            QVERIFY2(!error, qPrintable(error.value_or(QString())));
            QCOMPARE(kvtest::fileBytes(path), content);
            return;
        }
        QVERIFY(error);
        QVERIFY2(error->contains(reason) && error->contains(QStringLiteral("traffic.txt")),
                 qPrintable(*error));
        QVERIFY(!error->contains(QStringLiteral("Unknown error")));
        QCOMPARE(kvtest::fileBytes(path), old);
    }

    // A full disk: the device that is always full says so.
    void fullDeviceSaysNoSpace() {
        if (!QFile::exists(QStringLiteral("/dev/full"))) QSKIP("no /dev/full here");
        QFile full(QStringLiteral("/dev/full"));
        QVERIFY(full.open(QIODevice::WriteOnly | QIODevice::Unbuffered));
        QCOMPARE(kv::writeWhole(full, QByteArray(10, 'x')),
                 std::optional<QString>(reasonOf(ENOSPC)));
        // The trend recording on it names the reason too, not "Unknown error".
        kv::TrendRecorder recorder;
        const QString error = recorder.start(QStringLiteral("/dev/full"), {0});
        QVERIFY2(error.contains(reasonOf(ENOSPC)), qPrintable(error));
        QVERIFY(!recorder.isRecording());
    }
};

QTEST_GUILESS_MAIN(TestWholeWrite)
#include "tst_whole_write.moc"
