/*
 * Appends to real files in temporary folders and checks both the bytes left on disk and the reason
 * reported. QtLpFiles::append needs the folder to exist, while lpAppendToFile makes it first. The
 * failure tests provoke a full device or a file size limit, then check that a failed append leaves
 * an older file as it was and a new one gone. The limit applies to the whole process, so it is
 * lifted before the results are checked.
 */
#include "loadprofile/lp_files.h"

#include "file_size_limit.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <csignal>
#include <sys/resource.h>

using namespace kv;

class TestLpFiles : public QObject {
    Q_OBJECT
  private slots:
    void createsFolderAndAppends() {
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        QtLpFiles files;
        const QString folder = dir.path() + "/LP Data";
        const QString path = folder + "/a.csv";
        QString error;
        QVERIFY(!files.append(path, "x\r\n", error)); // no folder yet
        QVERIFY(!error.isEmpty());
        QVERIFY(lpAppendToFile(files, folder, path, "one\r\n", error));
        QVERIFY(files.folderExists(folder));
        QVERIFY(QFile::exists(path));
        QVERIFY(lpAppendToFile(files, folder, path, "two\r\n", error));
        QFile f(path);
        QVERIFY(f.open(QIODevice::ReadOnly));
        // Opened without QIODevice::Text, so CR LF is compared byte for byte.
        QCOMPARE(f.readAll(), QByteArray("one\r\ntwo\r\n"));
    }

    void folderBlockedByFile() {
        QTemporaryDir dir;
        QFile blocker(dir.path() + "/LP Data");
        QVERIFY(blocker.open(QIODevice::WriteOnly));
        blocker.close();
        QtLpFiles files;
        QString error;
        QVERIFY(
            !lpAppendToFile(files, blocker.fileName(), blocker.fileName() + "/a.csv", "x", error));
        QCOMPARE(error, QStringLiteral("a file of that name is in the way"));
    }

    void fullDisk() {
        if (!QFile::exists("/dev/full")) QSKIP("no /dev/full on this system");
        QtLpFiles files;
        QString error;
        // Linux lets /dev/full be opened but fails writes with ENOSPC, whose system text is the
        // error expected here.
        QVERIFY(!files.append("/dev/full", QByteArray(100, 'x'), error));
        QCOMPARE(error, QStringLiteral("No space left on device"));
    }

    // A regular file that reaches its limit while the buffered lines go out
    // at close: the reason must survive the close, and the lines already
    // taken are cut off again.
    void fileSizeLimitOnRegularFile() {
        QTemporaryDir dir;
        const QString path = dir.filePath("g.csv");
        QtLpFiles files;
        QString error;
        QVERIFY(files.append(path, "header\r\n", error));
        rlimit saved{};
        QVERIFY(getrlimit(RLIMIT_FSIZE, &saved) == 0);
        // SIGXFSZ ends the process by default. Ignored, it lets the write fail with EFBIG instead,
        // so this must come before the append.
        const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
        rlimit small = saved;
        // Only the soft limit drops, so it can be raised again without privileges. With 8 bytes in
        // the file, 12 of the 100 new ones fit before the write fails.
        small.rlim_cur = 20;
        QVERIFY(setrlimit(RLIMIT_FSIZE, &small) == 0);
        // The result is kept, not checked at once: a failing QVERIFY would return here and leave
        // the limit in force for later tests.
        const bool ok = files.append(path, QByteArray(100, 'x'), error);
        setrlimit(RLIMIT_FSIZE, &saved);
        std::signal(SIGXFSZ, oldHandler);
        QVERIFY(!ok);
        QCOMPARE(error, QStringLiteral("File too large"));
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.readAll(), QByteArray("header\r\n"));
    }

    // The first write of a new file fails (part of it taken, or none): the
    // file it made goes again, no empty file is left to be taken for a download.
    void failedFirstWriteRemovesTheNewFile_data() {
        QTest::addColumn<int>("limit");
        QTest::newRow("part of the header taken") << 20;
        QTest::newRow("nothing taken") << 0;
    }
    void failedFirstWriteRemovesTheNewFile() {
        QFETCH(int, limit);
        QTemporaryDir dir;
        const QString path = dir.filePath("new.csv");
        QtLpFiles files;
        QString error;
        // Lives outside the block so it can be checked once the limit object is gone, and starts
        // true so that only append can make it false.
        bool ok = true;
        {
            kvtest::FileSizeLimit small(limit);
            QVERIFY(small.ok());
            ok = files.append(path, QByteArray(100, 'x'), error);
        }
        QVERIFY(!ok);
        QCOMPARE(error, QStringLiteral("File too large"));
        QVERIFY(!QFile::exists(path));
    }
};

QTEST_GUILESS_MAIN(TestLpFiles)
#include "tst_lp_files.moc"
