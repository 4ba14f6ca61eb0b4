// Read and Save of the window against the simulated meter over a
// pseudo-terminal at 19200 baud: the CSV file, also when the device vanishes
// in the middle of the download and the download is resumed.
#include "form_controls.h"
#include "lp_function.h"
#include "main_form_internals.h"
#include "meter_model.h"
#include "patience.h"
#include "sim_rig.h"

#include <QComboBox>
#include <QDate>
#include <QDir>
#include <QLineEdit>
#include <QTest>
#include <QTimer>

using kvtest::control;
using kvtest::SimRig;

namespace {

constexpr int kIntervals = 240;
constexpr int kChannels = 12;
constexpr int kIntervalMinutes = 15;

// Column names of the tool's default group 1 channels, codes 1 2 3 4 5 7 9 11 6 8 10 12.
const QString kColumnLine =
    QStringLiteral("Date,Time,Vln_avg(point),I_avg(point),kW_avg(interval),kVar_avg(interval),"
                   "kVA_avg(interval),kWh+(total),kvarh+(total),kVAh(total),PF_avg,kWh-(total),"
                   "kvarh-(total),kWh(interval)");

// The line the meter's interval n of group 1 gives.
QString recordLine(int n) {
    const kv::sim::CivilTime t =
        kv::sim::lpStamp(kv::sim::MeterConfig{}.lpBaseLocalSeconds, kIntervalMinutes, n);
    QString line = QStringLiteral("%1/%2/%3,%4:%5:%6")
                       .arg(t.year)
                       .arg(t.month)
                       .arg(t.day)
                       .arg(t.hour)
                       .arg(t.minute)
                       .arg(t.second);
    for (int c = 1; c <= kChannels; ++c)
        line += u',' + QString::number(double(kv::sim::lpValue(1, n, c)), 'f', 4);
    return line;
}

// The lines of the one CSV file in "<programDir>/LP Data", without the empty
// piece after the last line end; every line must end with CR LF.
QStringList csvLines(const QString& programDir, QString* name = nullptr) {
    const QDir folder(programDir + QStringLiteral("/LP Data"));
    const QStringList files = folder.entryList(QDir::Files);
    if (files.size() != 1) return {QStringLiteral("files: ") + files.join(u' ')};
    if (name) *name = files.front();
    QFile file(folder.filePath(files.front()));
    if (!file.open(QIODevice::ReadOnly)) return {QStringLiteral("unreadable")};
    const QByteArray bytes = file.readAll();
    if (!bytes.isEmpty() && !bytes.endsWith("\r\n")) return {QStringLiteral("no CR LF at the end")};
    QStringList lines = QString::fromLocal8Bit(bytes).split(QStringLiteral("\r\n"));
    lines.removeLast();
    return lines;
}

// Header pair, then the records of intervals 1 .. last in order.
QString checkFile(const QStringList& lines, int last) {
    if (lines.size() != 2 + last)
        return QStringLiteral("%1 lines, expected %2").arg(lines.size()).arg(2 + last);
    if (!lines[0].startsWith(QStringLiteral("Date : "))) return QStringLiteral("0: ") + lines[0];
    if (lines[1] != kColumnLine) return QStringLiteral("1: ") + lines[1];
    for (int n = 1; n <= last; ++n)
        if (lines[1 + n] != recordLine(n))
            return QStringLiteral("interval %1: %2, expected %3")
                .arg(n)
                .arg(lines[1 + n], recordLine(n));
    return {};
}

} // namespace

class TestE2eDownload : public QObject {
    Q_OBJECT
  private slots:
    void init();
    void wholeGroup_data();
    void wholeGroup();
};

void TestE2eDownload::init() {
    if (!SimRig::simAvailable()) QSKIP("the simulated meter has not been built");
}

void TestE2eDownload::wholeGroup_data() {
    QTest::addColumn<bool>("vanish");
    QTest::newRow("undisturbed") << false;
    QTest::newRow("device vanishes at a batch, resumed") << true;
}

void TestE2eDownload::wholeGroup() {
    QFETCH(bool, vanish);
    SimRig rig;
    // After the group's new data counter clears it, the meter records its 240
    // intervals again within about a second.
    QVERIFY(rig.start({"--lp-record-ms", "4"}));
    kv::MainForm& f = *rig.form;
    QVERIFY(rig.goOnLine());
    QTRY_COMPARE_WITH_TIMEOUT(control<QLineEdit>(f, "Text_LP_Data_Counter", 0)->text(),
                              QStringLiteral("8"), kvtest::kPatienceMs);

    // Group 1 to 12 channels through the tool's own group setting.
    rig.messages.answer = true;
    control<QComboBox>(f, "Combo_G1_Setting", 0)->setCurrentIndex(11);
    QCOMPARE(control<QComboBox>(f, "Combo_G1_Setting", 0)->currentText(), QStringLiteral("12"));
    control<QPushButton>(f, "Comm_LP_G1_Set")->click();
    QCOMPARE(rig.messages.texts(),
             QStringList{QStringLiteral("Warning : You will delete Load Profile Data ")});
    QTRY_VERIFY_WITH_TIMEOUT(
        control<QLineEdit>(f, "Text_LP_Data_Counter", 0)->text() == QStringLiteral("12") &&
            control<QLineEdit>(f, "Text_Valid_int_num", 0)->text() == QString::number(kIntervals) &&
            kv::MainFormInternals::listedCount(f) == kIntervals,
        kvtest::kPatienceMs);
    QCOMPARE(control<QLineEdit>(f, "Text_LP_interval", 0)->text(),
             QString::number(kIntervalMinutes));

    control<QComboBox>(f, "Combo_LP_Start_No")->setEditText(QStringLiteral("1"));
    control<QComboBox>(f, "Combo_LP_Stop_No")->setEditText(QString::number(kIntervals));
    control<QPushButton>(f, "Command8")->click();
    QCOMPARE(control<QPushButton>(f, "Command8")->text(), QStringLiteral("Reading"));
    QVERIFY(f.download().state().LP_Download_Armed);
    QVERIFY(!control<QTimer>(f, "Timer1Sec")->isActive());

    if (vanish) {
        QTRY_VERIFY_WITH_TIMEOUT(f.download().state().LP_Next_Interval >= 100, kvtest::kPatienceMs);
        QVERIFY(rig.control("once\nfault vanish 3000\n"));
        // Five attempts into the void, or at once if the port reports the loss.
        QTRY_VERIFY_WITH_TIMEOUT(!f.isOnLine(), kvtest::kPatienceMs);
        const kv::LpDownloadState& s = f.download().state();
        QVERIFY(s.LP_Download_Armed);
        QVERIFY(s.hasIntervalsLeft());
        QCOMPARE(kv::MainForm::backColor(control<QPushButton>(f, "Command8")),
                 QColor(255, 128, 128));
        QCOMPARE(control<QPushButton>(f, "Command8")->text(), QStringLiteral("Reading"));
        QVERIFY(!control<QTimer>(f, "Timer_RS_Lpf")->isActive());
        // Whole batches only so far.
        QCOMPARE(s.LP_Next_Interval % 4, 0);
        const QString partial = checkFile(csvLines(rig.programDir.path()), s.LP_Next_Interval);
        QVERIFY2(partial.isEmpty(), qPrintable(partial));

        // The device is back on the same path: On Line, Read and Save, Yes.
        QTRY_VERIFY_WITH_TIMEOUT(QFileInfo::exists(rig.sim.linkPath()), kvtest::kPatienceMs);
        QVERIFY2(rig.goOnLine(), qPrintable(rig.messages.texts().join(' ')));
        QVERIFY(rig.waitPasses(2));
        rig.messages.shown.clear();
        control<QPushButton>(f, "Command8")->click();
        QCOMPARE(rig.messages.shown.size(), std::size_t(1));
        QCOMPARE(rig.messages.shown[0].title, QStringLiteral("Hint！"));
        QCOMPARE(rig.messages.shown[0].text,
                 QStringLiteral("Continue Data saving before communication failure ? Yes : "
                                "Continue；No : from begining！"));
        QCOMPARE(kv::MainForm::backColor(control<QPushButton>(f, "Command8")),
                 QColor(128, 255, 128));
    }

    QTRY_VERIFY_WITH_TIMEOUT(!f.download().state().LP_Download_Armed, kvtest::kPatienceMs);
    QVERIFY(f.isOnLine());
    QCOMPARE(control<QLineEdit>(f, "Text6")->text(),
             QStringLiteral("Last number of download interval : 240，and finish download！"));
    QCOMPARE(control<QPushButton>(f, "Command8")->text(), QStringLiteral("Read And Save"));
    QVERIFY(control<QTimer>(f, "Timer1Sec")->isActive());
    QVERIFY(!control<QTimer>(f, "Timer_RS_Lpf")->isActive());

    QString name;
    const QStringList lines = csvLines(rig.programDir.path(), &name);
    QCOMPARE(name, QStringLiteral("00012345_%1_Group1.csv")
                       .arg(QDate::currentDate().toString(QStringLiteral("yyyyMMdd"))));
    const QString problem = checkFile(lines, kIntervals);
    QVERIFY2(problem.isEmpty(), qPrintable(problem));
}

QTEST_MAIN(TestE2eDownload)
#include "tst_e2e_download.moc"
