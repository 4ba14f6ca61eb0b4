// What the error box says when a port does not open, and the lock-file
// reading behind "in use by another program".
#include "modbus/lock_file.h"
#include "modbus/open_failure.h"

#include <QTest>

using kv::OpenFailure;
using Cause = kv::OpenFailure::Cause;

namespace {

// A refused port as the system would describe it. The four flags are all bool, so swapped
// arguments still compile: root, group may read and write, in the group now, listed in the group.
OpenFailure denied(bool root, bool groupRw, bool inGroupNow, bool listed) {
    OpenFailure f;
    f.cause = Cause::PermissionDenied;
    f.device = QStringLiteral("/dev/ttyUSB0");
    f.isRoot = root;
    f.groupName = QStringLiteral("dialout");
    f.groupMayReadWrite = groupRw;
    f.inGroupNow = inGroupNow;
    f.listedInGroup = listed;
    return f;
}

// Replaces the real look at running processes, so the rows do not depend on the machine: every pid
// but 999 is running, even a negative one.
bool alive(qint64 pid) {
    return pid != 999;
}

} // namespace

class TestOpenFailure : public QObject {
    Q_OBJECT
  private slots:
    void advice_data();
    void advice();
    void lockHolder_data();
    void lockHolder();
    void lockFileNames_data();
    void lockFileNames();
};

void TestOpenFailure::advice_data() {
    QTest::addColumn<OpenFailure>("failure");
    QTest::addColumn<QStringList>("said");
    QTest::addColumn<QStringList>("notSaid");
    // Words that belong to one kind of failure only. Rows of another kind list them as not said,
    // which catches advice that does not fit the cause.
    const QStringList busyWords{"in use", "Close that program"};
    const QStringList groupWords{"dialout", "usermod"};
    QTest::newRow("user outside the group")
        << denied(false, true, false, false)
        << QStringList{"/dev/ttyUSB0: permission denied.",
                       "Add your user to the dialout group (sudo usermod -aG dialout $USER) and "
                       "log in again."}
        << busyWords;
    // Membership of a group counts from the next login, so a user who is listed but not yet in the
    // group must log in again; usermod would change nothing.
    QTest::newRow("joined, but not in this session")
        << denied(false, true, false, true)
        << QStringList{"in the dialout group", "log out and in again"}
        << busyWords + QStringList{"usermod"};
    // The group has access and the user is in it, yet the port was refused: the cause lies
    // elsewhere and group advice would mislead.
    QTest::newRow("in the group already")
        << denied(false, true, true, true) << QStringList{"ask the administrator"}
        << busyWords + groupWords;
    // Joining a group that has no access itself would not help, so it is not suggested.
    QTest::newRow("the group may not read and write")
        << denied(false, false, false, false) << QStringList{"ask the administrator"}
        << busyWords + groupWords;
    QTest::newRow("root") << denied(true, true, false, false)
                          << QStringList{"permission denied.", "Even root"}
                          << busyWords + groupWords;

    OpenFailure busy;
    busy.cause = Cause::InUse;
    busy.device = QStringLiteral("/dev/ttyUSB0");
    QTest::newRow("in use, holder unknown")
        << busy << QStringList{"/dev/ttyUSB0: in use by another program. Close that program"}
        << QStringList{"permission", "dialout", "usermod", "process"};
    // The row above holds its own copy, so changing busy here does not alter it.
    busy.holder = QStringLiteral("minicom, process 4711");
    busy.isRoot = false;
    QTest::newRow("in use by a named program")
        << busy << QStringList{"in use by another program (minicom, process 4711)."}
        << QStringList{"permission", "dialout", "usermod"};

    OpenFailure missing;
    missing.cause = Cause::NoDevice;
    missing.device = QStringLiteral("/dev/ttyS7");
    QTest::newRow("no device") << missing << QStringList{"/dev/ttyS7: no such device."}
                               << busyWords + groupWords;
    // The cause keeps its default value, and the system's own text is then shown after the device
    // name.
    OpenFailure other;
    other.device = QStringLiteral("/dev/ttyS7");
    other.systemText = QStringLiteral("Input/output error");
    QTest::newRow("other") << other << QStringList{"/dev/ttyS7: Input/output error"}
                           << busyWords + groupWords;
}

void TestOpenFailure::advice() {
    QFETCH(OpenFailure, failure);
    QFETCH(QStringList, said);
    QFETCH(QStringList, notSaid);
    const QString text = kv::describeOpenFailure(failure);
    for (const QString& s : said)
        QVERIFY2(text.contains(s), qPrintable(text));
    // Unwanted words are searched for without regard to case, since one may open a sentence; the
    // wanted ones above must match exactly.
    for (const QString& s : notSaid)
        QVERIFY2(!text.contains(s, Qt::CaseInsensitive), qPrintable(text));
}

// The first line of a lock file is the pid and the second the program; a third line, such as
// bench-pc, is not shown. The row with control bytes passes its length, 22, because the text would
// otherwise end at the zero byte.
void TestOpenFailure::lockHolder_data() {
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<QString>("holder");
    QTest::newRow("program and pid")
        << QByteArray("4711\nminicom\nbench-pc\n") << "minicom, process 4711";
    QTest::newRow("pid only") << QByteArray("4711\n") << "process 4711";
    // Pid 100 is the caller's own in lockHolder() below. alive() calls it running, so it is the
    // comparison with the own pid that leaves the holder empty.
    QTest::newRow("this program's own lock") << QByteArray("100\nkv4870-setting\n") << "";
    QTest::newRow("stale: the process is gone") << QByteArray("999\nminicom\n") << "";
    QTest::newRow("not a lock file") << QByteArray("\x01\x02junk") << "";
    // A name with control bytes is not shown; the process still is.
    QTest::newRow("program name with control bytes")
        << QByteArray("4711\nminicom*be\0\x16h-pc\n", 22) << "process 4711";
    QTest::newRow("empty") << QByteArray() << "";
    // alive() would accept -1, so the pid must be refused when it is read.
    QTest::newRow("negative pid") << QByteArray("-1\nx\n") << "";
}

void TestOpenFailure::lockHolder() {
    QFETCH(QByteArray, file);
    QFETCH(QString, holder);
    QCOMPARE(kv::lockHolder(file, 100, alive), holder);
}

// A leading /dev/ is dropped and the slashes left become underscores: /dev/pts/3 gives pts_3.
// Outside /dev the whole path is kept, so its first slash turns into an underscore too.
void TestOpenFailure::lockFileNames_data() {
    QTest::addColumn<QString>("device");
    QTest::addColumn<QString>("name");
    QTest::newRow("adapter") << "/dev/ttyUSB0"
                             << "LCK..ttyUSB0";
    QTest::newRow("pseudo-terminal") << "/dev/pts/3"
                                     << "LCK..pts_3";
    QTest::newRow("link outside /dev") << "/tmp/kv4870-meter"
                                       << "LCK.._tmp_kv4870-meter";
}

void TestOpenFailure::lockFileNames() {
    QFETCH(QString, device);
    QFETCH(QString, name);
    QCOMPARE(kv::lockFileName(device), name);
}

QTEST_GUILESS_MAIN(TestOpenFailure)
#include "tst_open_failure.moc"
