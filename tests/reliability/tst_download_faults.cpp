// A load-profile download against the simulated meter while something goes
// wrong half-way: the device vanishes, the file hits its size limit, the disk
// is full, the folder turns read-only, the folder cannot be made. Each is
// followed by the operator's resume (or new press), and the file must then
// hold every interval of the range exactly once, with the meter's values.
#include "civil_time.h"
#include "form_controls.h"
#include "live_form_rig.h"
#include "lp_function.h"
#include "main_form_internals.h"
#include "patience.h"

#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <csignal>
#include <sys/resource.h>

using kvtest::control;

namespace {

constexpr int kLong = kvtest::kPatienceMs;
// Intervals 1..61 of group 1: 15 steps of 4 records and a last step of one, so
// the partial last batch is read and saved too.
constexpr int kStop = 61;

// The PC's file system, but failing on demand the way a disk does, leaving
// the file as it was.
class FaultyFiles final : public kv::LpFiles {
  public:
    bool folderExists(const QString& path) override { return real.folderExists(path); }
    bool fileExists(const QString& path) override { return real.fileExists(path); }
    bool createFolder(const QString& path, QString& error) override {
        if (failFolder) {
            error = failText;
            return false;
        }
        return real.createFolder(path, error);
    }
    bool append(const QString& path, const QByteArray& bytes, QString& error) override {
        if (budget >= 0 && written + bytes.size() > budget) {
            error = failText;
            return false;
        }
        if (!real.append(path, bytes, error)) return false;
        written += bytes.size();
        return true;
    }

    kv::QtLpFiles real;
    qint64 budget = -1; // bytes the disk still takes; -1: no limit
    qint64 written = 0;
    bool failFolder = false;
    QString failText;
};

// The soft file-size limit of this process, set and put back.
struct FileSizeLimit {
    rlimit saved{};
    bool set = false;
    void apply(rlim_t bytes) {
        getrlimit(RLIMIT_FSIZE, &saved);
        std::signal(SIGXFSZ, SIG_IGN); // a write beyond it fails with EFBIG instead
        rlimit l = saved;
        l.rlim_cur = bytes;
        set = setrlimit(RLIMIT_FSIZE, &l) == 0;
    }
    void lift() {
        if (set) setrlimit(RLIMIT_FSIZE, &saved);
        set = false;
    }
    ~FileSizeLimit() { lift(); }
};

QString expectedLine(int n) {
    const auto base = kv::sim::parseCivil("2011-01-27 00:00:00");
    const kv::sim::CivilTime t = kv::sim::lpStamp(*base, 15, n);
    QStringList f{QStringLiteral("%1/%2/%3").arg(t.year).arg(t.month).arg(t.day),
                  QStringLiteral("%1:%2:%3").arg(t.hour).arg(t.minute).arg(t.second)};
    for (int c = 1; c <= 8; ++c)
        f << QString::number(double(kv::sim::lpValue(1, n, c)), 'f', 4);
    return f.join(u',');
}

} // namespace

class TestDownloadFaults : public QObject {
    Q_OBJECT
  private slots:
    void resumedDownloadIsWhole_data();
    void resumedDownloadIsWhole();
};

void TestDownloadFaults::resumedDownloadIsWhole_data() {
    QTest::addColumn<QString>("fault");
    QTest::addColumn<QString>("reason"); // in the error box; empty: none shown
    QTest::newRow("device vanishes") << "vanish" << QString();
    QTest::newRow("file size limit (EFBIG)") << "fsize"
                                             << "File too large";
    QTest::newRow("disk full (ENOSPC)") << "enospc"
                                        << "No space left on device";
    QTest::newRow("folder read-only (EROFS)") << "erofs"
                                              << "Read-only file system";
    QTest::newRow("folder not creatable (EACCES)") << "eacces"
                                                   << "Permission denied";
}

void TestDownloadFaults::resumedDownloadIsWhole() {
    QFETCH(QString, fault);
    QFETCH(QString, reason);
    QTemporaryDir dir;
    FaultyFiles files;
    kvtest::LiveFormRig rig({dir.path(), &files});
    QVERIFY2(rig.start({"--lp-record-ms", "0"}), qPrintable(rig.sim.output()));
    kv::MainForm& f = *rig.form;
    const auto& st = f.download().state();
    control<QPushButton>(f, "On_Line")->click();
    QVERIFY(f.isOnLine());
    QTRY_COMPARE_WITH_TIMEOUT(control<QLineEdit>(f, "Text_Valid_int_num", 0)->text(),
                              QStringLiteral("240"), kLong);
    QTRY_COMPARE_WITH_TIMEOUT(kv::MainFormInternals::listedCount(f), 240, kLong);
    control<QComboBox>(f, "Combo_LP_Start_No")->setCurrentText("1");
    control<QComboBox>(f, "Combo_LP_Stop_No")->setCurrentText(QString::number(kStop));

    FileSizeLimit limit;
    files.failText = reason;
    if (fault == "eacces") {
        // Nothing can be started: the press says why and arms nothing.
        files.failFolder = true;
        control<QPushButton>(f, "Command8")->click();
        QCOMPARE(rig.messages.shown.size(), std::size_t(1));
        QVERIFY(rig.messages.shown[0].text.contains(reason));
        QVERIFY(!st.LP_Download_Armed);
        QVERIFY(control<QTimer>(f, "Timer1Sec")->isActive());
        files.failFolder = false;
        control<QPushButton>(f, "Command8")->click();
    } else {
        control<QPushButton>(f, "Command8")->click();
        QVERIFY(st.LP_Download_Armed);
        QTRY_VERIFY_WITH_TIMEOUT(st.LP_Next_Interval >= 20, kLong);
        const QString path = st.LP_File_Path;
        if (fault == "vanish") {
            QVERIFY(rig.control("once\nfault vanish 1500"));
            QTRY_VERIFY_WITH_TIMEOUT(!f.isOnLine(), kLong);
            QCOMPARE(f.backColor(control<QPushButton>(f, "Command8")), kv::MainForm::kResumeColor);
            QTRY_VERIFY_WITH_TIMEOUT(QFileInfo::exists(rig.sim.linkPath()), kLong);
            control<QPushButton>(f, "On_Line")->click();
            QVERIFY(f.isOnLine());
        } else {
            if (fault == "fsize") limit.apply(rlim_t(QFileInfo(path).size() + 100));
            if (fault == "enospc") files.budget = files.written + 100;
            if (fault == "erofs") files.budget = files.written;
            QTRY_VERIFY_WITH_TIMEOUT(!rig.messages.shown.empty(), kLong);
            QCOMPARE(rig.messages.shown.size(), std::size_t(1));
            QVERIFY2(rig.messages.shown[0].text.contains(reason),
                     qPrintable(rig.messages.shown[0].text));
            // Stopped at the first batch not saved, polling again, offering a resume.
            QVERIFY(st.stoppedWithIntervalsLeft());
            QVERIFY(!control<QTimer>(f, "Timer_RS_Lpf")->isActive());
            QVERIFY(control<QTimer>(f, "Timer1Sec")->isActive());
            QCOMPARE(f.backColor(control<QPushButton>(f, "Command8")), kv::MainForm::kResumeColor);
            limit.lift();
            files.budget = -1;
        }
        QVERIFY(st.stoppedWithIntervalsLeft());
        rig.messages.answer = true; // Yes: continue where it stopped
        control<QPushButton>(f, "Command8")->click();
        QCOMPARE(rig.messages.shown.back().kind, kvtest::RecordingPresenter::Kind::Question);
    }
    QTRY_VERIFY_WITH_TIMEOUT(!st.LP_Download_Armed, kLong);
    QCOMPARE(
        control<QLineEdit>(f, "Text6")->text(),
        QStringLiteral("Last number of download interval : %1，and finish download！").arg(kStop));

    QFile file(st.LP_File_Path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QStringList lines = QString::fromLatin1(file.readAll()).split("\r\n");
    QCOMPARE(lines.size(), 2 + kStop + 1); // two header lines, the records, the last line end
    QVERIFY(lines[0].startsWith("Date : "));
    QVERIFY(lines[1].startsWith("Date,Time,"));
    for (int n = 1; n <= kStop; ++n)
        QCOMPARE(lines[n + 1], expectedLine(n));
    QCOMPARE(lines.last(), QString());
}

QTEST_MAIN(TestDownloadFaults)
#include "tst_download_faults.moc"
