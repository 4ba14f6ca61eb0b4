/*
 * Runs kv::QtSerialPort against pseudo-terminals and checks naming, line settings, traffic, error
 * texts and lock files. A test that opens a port first puts a device path into KV4870_COM<n>, then
 * sets the port number and the settings, and opens. The variables stay set for the rest of the
 * process, so these tests use separate numbers, 7 to 13. The lock tests write or look for files in
 * the folder found by qtLockDirectory, which must follow the same rule as the port. Where a failed
 * check would leave a lock file or a process behind, the result is stored and the cleaning up done
 * before the check.
 */
#include "modbus/port_names.h"
#include "modbus/qt_serial_port.h"

#include "modbus/lock_file.h"
#include "patience.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QSysInfo>
#include <QTemporaryDir>
#include <QTest>
#include <fcntl.h>
#include <grp.h>
#include <pty.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

namespace {

// A pseudo-terminal pair: the tool opens the slave, the test plays the meter on the master.
struct Pty {
    // Minus one marks a descriptor that was not opened, and the destructor then leaves it alone.
    int master = -1;
    int slave = -1;
    QString path;
    // If openpty fails, the path stays empty; each test that makes a pair checks that before going
    // on.
    Pty() {
        char name[256] = {};
        if (openpty(&master, &slave, name, nullptr, nullptr) == 0)
            path = QString::fromLocal8Bit(name);
        termios t{};
        // On Linux the settings reached through the master are those of the slave side. Raw mode
        // turns off echo and character translation from the start, so bytes written before the
        // port has made its own settings would not come back to the master.
        tcgetattr(master, &t);
        cfmakeraw(&t);
        tcsetattr(master, TCSANOW, &t);
    }
    // The slave descriptor is held as long as the object lives. Otherwise the port's closing would
    // be the last close of the slave side, and slaveSettings would have nothing to ask.
    ~Pty() {
        if (slave >= 0) ::close(slave);
        if (master >= 0) ::close(master);
    }
    // Makes up to 200 looks of 20 ms, about 4 s at the worst, and returns what has come by then.
    // The result may be shorter than asked for on a timeout, or longer if more bytes were waiting,
    // so callers compare the content.
    QByteArray readMaster(int atLeast) {
        QByteArray got;
        for (int i = 0; i < 200 && got.size() < atLeast; ++i) {
            char buf[256];
            fd_set fds;
            FD_ZERO(&fds);
            FD_SET(master, &fds);
            // Set afresh on each pass, as are the descriptor sets: select changes the sets, and on
            // Linux it also writes the time left into the timeout.
            timeval tv{0, 20000};
            if (select(master + 1, &fds, nullptr, nullptr, &tv) > 0) {
                const ssize_t n = ::read(master, buf, sizeof buf);
                if (n > 0) got.append(buf, int(n));
            }
        }
        return got;
    }
    // Terminal settings belong to the device and not to a descriptor, so what the port sets
    // through its own descriptor can be read here through the test's.
    termios slaveSettings() const {
        termios t{};
        tcgetattr(slave, &t);
        return t;
    }
};

constexpr int kNobody = 65534;

// The opening error of port `n` as a user that is not root: this process when
// it is not root, else a child process that has become "nobody".
QString openErrorAsUser(int n) {
    const auto attempt = [n] {
        kv::QtSerialPort port;
        port.setCommPort(n);
        port.setSettings("19200,n,8,1");
        return port.setPortOpen(true) ? QStringLiteral("opened") : port.openError();
    };
    // Root passes the permission bits and exclusive mode, so as root the refusals under test would
    // not happen in this process.
    if (::geteuid() != 0) return attempt();
    int fds[2];
    if (::pipe(fds) != 0) return QStringLiteral("no pipe");
    const pid_t child = ::fork();
    if (child == 0) {
        ::close(fds[0]);
        // The groups and the group id go first, because once the user id is changed the process
        // may no longer change them. Without clearing the extra groups the child might still get
        // in through one of them. _exit leaves without running the exit handlers inherited from
        // the test program.
        if (::setgroups(0, nullptr) != 0 || ::setgid(kNobody) != 0 || ::setuid(kNobody) != 0)
            ::_exit(2);
        const QByteArray text = attempt().toUtf8();
        const ssize_t written = ::write(fds[1], text.constData(), size_t(text.size()));
        ::_exit(written == text.size() ? 0 : 3);
    }
    ::close(fds[1]);
    QByteArray got;
    char buf[512];
    // The loop ends when read returns 0, which needs every write end closed; that is why the
    // parent has closed its own copy just above. Reading comes before waitpid so that a child with
    // a long text cannot hang on a full pipe.
    for (ssize_t r; (r = ::read(fds[0], buf, sizeof buf)) > 0;)
        got.append(buf, int(r));
    ::close(fds[0]);
    int status = 0;
    ::waitpid(child, &status, 0);
    return QString::fromUtf8(got);
}

// The lock directory QSerialPort picks: the first readable one that holds
// the lock file or may take it.
QString qtLockDirectory(const QString& lockName) {
    // The order of the folder list decides. A readable folder without write permission counts only
    // if the lock file is already in it.
    for (const char* dir : kv::kSerialLockFolders) {
        const QFileInfo info{QLatin1String(dir)};
        if (info.isReadable() &&
            (QFileInfo::exists(QLatin1String(dir) + u'/' + lockName) || info.isWritable()))
            return QLatin1String(dir);
    }
    // Empty means that no folder fits; the tests that write a lock file check for this first.
    return {};
}

} // namespace

class TestQtSerialPort : public QObject {
    Q_OBJECT
  private slots:
    void deviceNames_data();
    void deviceNames();
    void settingsStrings_data();
    void settingsStrings();
    void bytesBothWaysOverAPseudoTerminal();
    void missingDeviceSaysWhy();
    void refusedOrBusyPort_data();
    void refusedOrBusyPort();
    void lockFileOfAnotherProgram();
    void twoNamesOfOneDeviceShareItsLock_data();
    void twoNamesOfOneDeviceShareItsLock();
    void lockOfAGoneProcessIsTakenOver();
};

void TestQtSerialPort::deviceNames_data() {
    QTest::addColumn<int>("port");
    QTest::addColumn<QString>("env");
    QTest::addColumn<QString>("device");
    // A null string plays the part of a variable that is not set, so the name comes from the
    // number: 3 minus 1 gives ttyS2.
    QTest::newRow("default 3") << 3 << QString() << "/dev/ttyS2";
    QTest::newRow("default 16") << 16 << QString() << "/dev/ttyS15";
    QTest::newRow("named") << 3 << "/dev/serial/by-id/usb-FTDI-if00"
                           << "/dev/serial/by-id/usb-FTDI-if00";
}

void TestQtSerialPort::deviceNames() {
    QFETCH(int, port);
    QFETCH(QString, env);
    QFETCH(QString, device);
    // Answers for this port's own key and gives a null string for others, so asking under a wrong
    // key would fail the "named" row.
    const auto lookup = [&](const QString& key) {
        return key == QStringLiteral("KV4870_COM%1").arg(port) ? env : QString();
    };
    QCOMPARE(kv::portDeviceName(port, lookup), device);
}

void TestQtSerialPort::settingsStrings_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("complete");
    QTest::addColumn<int>("baud");
    QTest::addColumn<int>("stop");
    QTest::newRow("19200 1") << "19200,n,8,1" << true << 19200 << 1;
    QTest::newRow("9600 2") << "9600,n,8,2" << true << 9600 << 2;
    // Three fields are filled and the fourth is empty, which is not complete. The zeros in this
    // row and the next are not compared.
    QTest::newRow("empty stop field") << "19200,n,8," << false << 0 << 0;
    QTest::newRow("garbage") << "fast" << false << 0 << 0;
}

void TestQtSerialPort::settingsStrings() {
    QFETCH(QString, text);
    QFETCH(bool, complete);
    const kv::LineSettings s = kv::parseLineSettings(text);
    QCOMPARE(s.complete, complete);
    // The single values are checked only for a complete text; for the others the test asks nothing
    // beyond the flag.
    if (complete) {
        QFETCH(int, baud);
        QFETCH(int, stop);
        QCOMPARE(s.baud, baud);
        QCOMPARE(s.stopBits, stop);
        QCOMPARE(s.parity, 'n');
        QCOMPARE(s.dataBits, 8);
        // The one formatter gives the string back.
        QCOMPARE(kv::lineSettingsText(baud, stop), text);
    }
}

void TestQtSerialPort::bytesBothWaysOverAPseudoTerminal() {
    Pty pty;
    QVERIFY(!pty.path.isEmpty());
    qputenv("KV4870_COM7", pty.path.toLocal8Bit());
    kv::QtSerialPort port;
    port.setCommPort(7);
    port.setSettings("19200,n,8,"); // accepted while incomplete
    port.setSettings("19200,n,8,1");
    // With a length of 0 the one input() call further down hands over all the waiting bytes.
    port.setInputLen(0);
    QVERIFY2(port.setPortOpen(true), qPrintable(port.openError()));
    QVERIFY(port.portOpen());
    // Asked on the slave side, so this shows what reached the terminal: speed 19200, CSTOPB clear
    // for one stop bit, eight data bits, PARENB clear for no parity.
    termios t = pty.slaveSettings();
    QCOMPARE(cfgetospeed(&t), speed_t(B19200));
    QCOMPARE(t.c_cflag & CSTOPB, tcflag_t(0));
    QCOMPARE(t.c_cflag & CSIZE, tcflag_t(CS8));
    QCOMPARE(t.c_cflag & PARENB, tcflag_t(0));

    // A frame out, byte for byte (0x0A, 0x0D, 0x11 and 0x13 must not be translated).
    const QByteArray frame = QByteArray::fromHex("0f0a0d111300ff");
    port.output(frame);
    // Compared as hex so that a failure prints readable bytes.
    QCOMPARE(pty.readMaster(frame.size()).toHex(), frame.toHex());

    // A reply with NUL bytes in.
    const QByteArray reply = QByteArray::fromHex("0f03040000424800000d0a");
    QCOMPARE(::write(pty.master, reply.constData(), reply.size()), ssize_t(reply.size()));
    // The bytes arrive through the event loop, which this macro keeps running while it waits for
    // the count.
    QTRY_COMPARE(port.inBufferCount(), int(reply.size()));
    QCOMPARE(port.input().toHex(), reply.toHex());
    // Taking the input also empties the buffer.
    QCOMPARE(port.inBufferCount(), 0);

    // New settings apply to the open port at once.
    port.setSettings("9600,n,8,2");
    // The earlier value was a copy taken at opening, so the settings have to be read again.
    t = pty.slaveSettings();
    QCOMPARE(cfgetospeed(&t), speed_t(B9600));
    QCOMPARE(t.c_cflag & CSTOPB, tcflag_t(CSTOPB));

    // Waiting bytes can be thrown away.
    QCOMPARE(::write(pty.master, "abc", 3), ssize_t(3));
    // All three bytes must be in before the clearing; one that came later would be counted
    // afterwards and fail the check.
    QTRY_COMPARE(port.inBufferCount(), 3);
    port.clearInBuffer();
    QCOMPARE(port.inBufferCount(), 0);

    QVERIFY(port.setPortOpen(false));
    QVERIFY(!port.portOpen());
    QCOMPARE(port.inBufferCount(), 0); // a closed port counts nothing
    // Clearing a closed port has to be allowed as well; there is no result to compare.
    port.clearInBuffer();
}

void TestQtSerialPort::missingDeviceSaysWhy() {
    qputenv("KV4870_COM8", "/dev/kv4870-no-such-device");
    kv::QtSerialPort port;
    port.setCommPort(8);
    port.setSettings("19200,n,8,1");
    QVERIFY(!port.setPortOpen(true));
    QVERIFY(!port.portOpen());
    QVERIFY2(port.openError().contains("/dev/kv4870-no-such-device"), qPrintable(port.openError()));
    QVERIFY2(port.openError().contains("no such device"), qPrintable(port.openError()));
}

// A port the system refuses and a port another program holds get different
// words and different advice.
void TestQtSerialPort::refusedOrBusyPort_data() {
    QTest::addColumn<int>("mode");       // of the pseudo-terminal's device
    QTest::addColumn<int>("group");      // its group; -1: as it is
    QTest::addColumn<bool>("exclusive"); // held in exclusive mode (TIOCEXCL)
    QTest::addColumn<QString>("said");   // in the text
    QTest::addColumn<QStringList>("notSaid");
    // As root the opening is tried by "nobody", so owner-only 0600 shuts it out. Otherwise the
    // opener owns the device itself, and only 0000 takes its access away.
    const int ownerOnly = ::geteuid() == 0 ? 0600 : 0000; // refused to the user who opens
    QTest::newRow("refused, no group could help")
        << ownerOnly << -1 << false << "permission denied. Its permissions do not let your user"
        << QStringList{"in use", "group", "usermod"};
    const group* dialout = ::getgrnam("dialout");
    // 0660 opens the device to its group, so joining dialout is useful advice here. A group of -2
    // marks a system without that group, and the row is skipped.
    QTest::newRow("refused, the dialout group may")
        << 0660 << (dialout ? int(dialout->gr_gid) : -2) << false
        << "permission denied. Add your user to the dialout group (sudo usermod -aG dialout $USER)"
        << QStringList{"in use"};
    // Mode 0666 rules out a refusal by permissions, which leaves exclusive mode as the one reason.
    QTest::newRow("exclusive mode") << 0666 << -1 << true << "in use by another program. Close"
                                    << QStringList{"permission", "dialout", "usermod"};
}

void TestQtSerialPort::refusedOrBusyPort() {
    QFETCH(int, mode);
    QFETCH(int, group);
    QFETCH(bool, exclusive);
    QFETCH(QString, said);
    QFETCH(QStringList, notSaid);
    if (group == -2) QSKIP("no dialout group here");
    if (group >= 0 && ::geteuid() != 0) QSKIP("changing the device's group needs root");
    Pty pty;
    QVERIFY(!pty.path.isEmpty());
    const QByteArray path = pty.path.toLocal8Bit();
    QCOMPARE(::chmod(path.constData(), mode_t(mode)), 0);
    // An owner of -1 tells chown to leave the owner as it is, so only the group changes.
    if (group >= 0) QCOMPARE(::chown(path.constData(), uid_t(-1), gid_t(group)), 0);
    // The slave is already open here, and from now on the system refuses further openings by users
    // other than root.
    if (exclusive) QCOMPARE(::ioctl(pty.slave, TIOCEXCL), 0);
    qputenv("KV4870_COM9", path);

    // The child made by fork inherits the environment, so it finds the device set just above.
    const QString text = openErrorAsUser(9);
    QVERIFY2(text.startsWith(pty.path + ": " + said), qPrintable(text));
    for (const QString& word : notSaid)
        QVERIFY2(!text.contains(word, Qt::CaseInsensitive), qPrintable(text));
}

// QSerialPort's lock file, left by a running program: the box names it.
void TestQtSerialPort::lockFileOfAnotherProgram() {
    Pty pty;
    QVERIFY(!pty.path.isEmpty());
    const QString lockName = kv::lockFileName(pty.path);
    const QString dir = qtLockDirectory(lockName);
    QVERIFY(!dir.isEmpty());
    QProcess holder;
    // A process that outlives the opening, so that the lock belongs to a running program and has
    // to be respected.
    holder.start("sleep", {"30"});
    QVERIFY(holder.waitForStarted());
    const qint64 pid = holder.processId();
    QFile lock(dir + u'/' + lockName);
    QVERIFY(lock.open(QIODevice::WriteOnly));
    // One item to a line: process id, program name, host name. The first two must turn up in the
    // error text as "(sleep, process <id>)".
    lock.write(QByteArray::number(pid) + "\nsleep\n" + QSysInfo::machineHostName().toUtf8() + "\n");
    lock.close();
    qputenv("KV4870_COM10", pty.path.toLocal8Bit());

    kv::QtSerialPort port;
    port.setCommPort(10);
    port.setSettings("19200,n,8,1");
    // Only stored here. A failed QVERIFY returns from the function at once, which would leave the
    // lock file in the shared folder and the process running.
    const bool opened = port.setPortOpen(true);
    lock.remove();
    holder.kill();
    holder.waitForFinished();
    QVERIFY(!opened);
    // The reason, then the device tried and where it came from.
    QCOMPARE(port.openError(),
             pty.path +
                 QStringLiteral(": in use by another program (sleep, process %1). "
                                "Close that program (a terminal program, another "
                                "setting tool, ModemManager) or choose another port.")
                     .arg(pid) +
                 u'\n' + kv::portChoiceHelp(10, {pty.path, kv::PortSource::Environment}));
}

// A link to the device (a by-id name) and the device itself are one port:
// whichever name opens it first, the other is refused until it closes.
void TestQtSerialPort::twoNamesOfOneDeviceShareItsLock_data() {
    QTest::addColumn<QString>("first"); // "link", "device" or "other link"
    QTest::addColumn<QString>("second");
    QTest::newRow("link, then device") << "link"
                                       << "device";
    QTest::newRow("device, then link") << "device"
                                       << "link";
    QTest::newRow("two links") << "link"
                               << "other link";
}

void TestQtSerialPort::twoNamesOfOneDeviceShareItsLock() {
    QFETCH(QString, first);
    QFETCH(QString, second);
    Pty pty;
    QVERIFY(!pty.path.isEmpty());
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString link = dir.filePath("meter-link");
    const QString otherLink = dir.filePath("by-id-meter");
    QVERIFY(QFile::link(pty.path, link));
    QVERIFY(QFile::link(link, otherLink)); // a link to the link
    // Turns the row's word into a path; a word other than "link" or "device" gives the link to the
    // link.
    const auto path = [&](const QString& which) {
        return which == "link" ? link : which == "device" ? pty.path : otherLink;
    };
    // Two port numbers for one device: the names differ, so a lock made from the name alone would
    // not bring them together.
    qputenv("KV4870_COM11", path(first).toLocal8Bit());
    qputenv("KV4870_COM12", path(second).toLocal8Bit());
    kv::QtSerialPort a;
    a.setCommPort(11);
    a.setSettings("19200,n,8,1");
    kv::QtSerialPort b;
    b.setCommPort(12);
    b.setSettings("19200,n,8,1");
    QVERIFY2(a.setPortOpen(true), qPrintable(a.openError()));

    // The lock by the device's number is held while it is open.
    struct stat st {};
    // st_rdev is the number of the device itself, while st_dev would be that of the file system
    // holding it. Both links lead to the same number.
    QCOMPARE(::stat(pty.path.toLocal8Bit().constData(), &st), 0);
    const QString numberLock = kv::deviceNumberLockName(major(st.st_rdev), minor(st.st_rdev));
    // For example, major 136 and minor 5 give LCK.rdev.136.5.
    QCOMPARE(numberLock,
             QStringLiteral("LCK.rdev.%1.%2").arg(major(st.st_rdev)).arg(minor(st.st_rdev)));
    const QString lockDir = qtLockDirectory(numberLock);
    QVERIFY(QFileInfo::exists(lockDir + u'/' + numberLock));

    QVERIFY(!b.setPortOpen(true));
    QVERIFY(!b.portOpen());
    // Both ports live in this process, so the holder named in the message is the test's own
    // process id, and the path is the name the second port was given.
    QVERIFY2(b.openError().startsWith(path(second) + ": in use by another program (") &&
                 b.openError().contains(QStringLiteral("process %1)").arg(::getpid())),
             qPrintable(b.openError()));

    QVERIFY(a.setPortOpen(false));
    // Closing must take the lock file away as well, or the second name would stay shut out.
    QVERIFY(!QFileInfo::exists(lockDir + u'/' + numberLock));
    QVERIFY2(b.setPortOpen(true), qPrintable(b.openError()));
    QVERIFY(b.setPortOpen(false));
}

// A process killed while it held the device left its lock by number behind:
// the port opens all the same.
void TestQtSerialPort::lockOfAGoneProcessIsTakenOver() {
    Pty pty;
    QVERIFY(!pty.path.isEmpty());
    struct stat st {};
    QCOMPARE(::stat(pty.path.toLocal8Bit().constData(), &st), 0);
    const QString name = kv::deviceNumberLockName(major(st.st_rdev), minor(st.st_rdev));
    const QString dir = qtLockDirectory(name);
    QVERIFY(!dir.isEmpty());
    QProcess gone;
    gone.start("true");
    QVERIFY(gone.waitForFinished());
    // QProcess gives 0 as the id once its program has ended, and then 999999 is used. The test
    // rests on no process with the chosen id running.
    const qint64 pid = gone.processId() > 0 ? gone.processId() : 999999;
    QFile lock(dir + u'/' + name);
    QVERIFY(lock.open(QIODevice::WriteOnly));
    // The host name has to be this machine's, since only here can a process id be looked up to see
    // that its owner is gone.
    lock.write(QByteArray::number(pid) + "\nkv4870\n" + QSysInfo::machineHostName().toUtf8() +
               "\n");
    lock.close();
    qputenv("KV4870_COM13", pty.path.toLocal8Bit());
    kv::QtSerialPort port;
    port.setCommPort(13);
    port.setSettings("19200,n,8,1");
    const bool opened = port.setPortOpen(true);
    // Read before the port is closed, so the text is the one from the opening.
    const QString error = port.openError();
    port.setPortOpen(false);
    // Needed in case the opening failed and left the planted file in place.
    QFile::remove(dir + u'/' + name);
    QVERIFY2(opened, qPrintable(error));
}

QTEST_GUILESS_MAIN(TestQtSerialPort)
#include "tst_qt_serial_port.moc"
