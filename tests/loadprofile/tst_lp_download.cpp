/*
 * Runs the load profile download against a simulated meter, window and file store, and checks the
 * frames sent, the bytes saved and what the window is told. A press of Command8 checks the input
 * and writes the file header; each timer tick then sets the meter's interval pointer, reads a
 * batch of up to four records and appends them. Replies come from FakeMeter through the fake port,
 * and a callback of the link takes the rig off line when it gives up. Tests break this path by
 * silence, file errors or a second press, then check where the download goes on.
 */
#include "fake_serial_port.h"
#include "loadprofile/lp_download.h"
#include "loadprofile/lp_records.h"
#include "lp_meter_bytes.h"
#include "modbus/modbus_link.h"

#include <QDir>
#include <QMap>
#include <QSet>
#include <QTemporaryDir>
#include <QTest>
#include <deque>

using namespace kv;
using kvtest::hex;
using kvtest::withCrc;

namespace {

// Each constant is built from those above it, so the order matters. Serial, date and group of
// FakeHost give the name in kFile1, and its codes 1 and 6 give the two columns in kHeader.
const QString kProgramDir = QStringLiteral("/opt/kv");
const QString kFolder = kProgramDir + "/LP Data";
const QString kFile1 = kFolder + "/12345678_20110127_Group1.csv";
const QByteArray kHeader = "Date : 1/27/11  8:30:00 AM\r\nDate,Time,Vln_avg(point),PF_avg\r\n";

// The window as the download sees it.
struct FakeHost final : LpDownloadHost {
    // The defaults describe a press that succeeds. Tests change these inputs before a press and
    // afterwards compare what the download set or reported: status, caption, background, timer
    // flags and message lists.
    QString start = "1", stop = "1", serial = "SERIALNO12345678";
    int groupIndex = 0;
    QString dc[2] = {"2", "0"};
    QStringList codes[2] = {{"1", "6"}, {}};
    // Points at the rig's own flag, so host and link agree at every moment. The rig's constructor
    // sets it before the download exists; isOnLine() would otherwise follow a null pointer.
    bool* onLine = nullptr;
    QStringList status;
    // Differs from the "Read And Save" set when a download ends, so a test can tell an untouched
    // caption from one that was put back.
    QString caption = "Read and Save";
    Command8Background background = Command8Background::ButtonFace;
    bool pollOn = true, downloadOn = false;
    QStringList errors;    // title + "|" + text
    QStringList questions; // title + "|" + text
    // Each question takes one entry from the front. A test has to queue an answer before a press
    // that asks, because front() on an empty deque is undefined.
    std::deque<bool> answers;
    std::function<void()> onQuestion;
    QStringList finished; // path + " " + first + ".." + last

    QString startNoText() override { return start; }
    QString stopNoText() override { return stop; }
    int readGroupIndex() override { return groupIndex; }
    QString serialText() override { return serial; }
    QString dataCounterText(int g) override { return dc[g]; }
    // value() gives an empty text past the end of the list, so a group may report more channels
    // than it has codes.
    QString channelCodeText(int g, int i) override { return codes[g].value(i); }
    bool isOnLine() const override { return *onLine; }
    void setStatusText(const QString& t) override { status << t; }
    void setCommand8Caption(const QString& c) override { caption = c; }
    void setCommand8Background(Command8Background b) override { background = b; }
    void setPollTimerEnabled(bool on) override { pollOn = on; }
    void setDownloadTimerEnabled(bool on) override { downloadOn = on; }
    void showError(const QString& title, const QString& text) override {
        errors << title + "|" + text;
    }
    void askYesNo(const QString& title, const QString& text,
                  std::function<void(bool)> answered) override {
        questions << title + "|" + text;
        // Runs while the question is still open, so a test can look at the port, the file and the
        // timer before the answer takes effect.
        if (onQuestion) onQuestion();
        const bool a = answers.front();
        answers.pop_front();
        // The answer arrives before askYesNo returns, so whatever the download does with it
        // happens inside this call.
        answered(a);
    }
    void downloadFinished(const QString& path, int first, int last) override {
        finished << QStringLiteral("%1 %2..%3").arg(path).arg(first).arg(last);
    }
    QDateTime now() override { return QDateTime(QDate(2011, 1, 27), QTime(8, 30, 0)); }
    QLocale locale() override { return QLocale(QLocale::English, QLocale::UnitedStates); }
};

// Files in memory; an operation fails when its number comes up.
struct FakeFiles final : LpFiles {
    QMap<QString, QByteArray> files;
    QSet<QString> folders;
    // Failed attempts count too, so failAppendNo strikes once and the next append works again. In
    // a download the header is append 1, the first batch 2 and the second batch 3. A failAppendNo
    // of 0 matches none, as the count is at least 1 when compared.
    int appends = 0;
    int failAppendNo = 0; // 1-based number of the append that fails
    bool failCreateFolder = false;
    QString reason = "No space left on device";

    bool folderExists(const QString& p) override { return folders.contains(p); }
    bool fileExists(const QString& p) override { return files.contains(p); }
    bool createFolder(const QString& p, QString& error) override {
        if (failCreateFolder) {
            error = "Permission denied";
            return false;
        }
        folders.insert(p);
        return true;
    }
    bool append(const QString& p, const QByteArray& bytes, QString& error) override {
        if (++appends == failAppendNo) {
            error = reason;
            return false;
        }
        // section() drops the last path part, leaving the folder. As on a disk, the append fails
        // unless the folder was created first.
        if (!folders.contains(p.section('/', 0, -2))) {
            error = "No such file or directory";
            return false;
        }
        files[p] += bytes;
        return true;
    }
};

// Interval k of the meter: 2011/1/27 8:(k mod 60):0 with channel values k + 0.25 and
// -(k + 0.5), then k + 10, k + 20 ... for further channels.
double meterValue(int k, int c) {
    // Quarters and halves of this size are exact in a 32-bit float, so the four decimals in the
    // file match without rounding. The negative second channel shows that the sign survives. For k
    // = 3 the first four channels give 3.25, -3.5, 23 and 33.
    return c == 0 ? k + 0.25 : c == 1 ? -(k + 0.5) : k + 10.0 * c;
}
// With dc 0 the list is empty and the line ends right after the comma that follows the time.
QString expectedLine(int k, int dc = 2) {
    QString line = QStringLiteral("2011/1/27,8:%1:0,").arg(k % 60);
    QStringList values;
    for (int c = 0; c < dc; ++c)
        values << QString::number(meterValue(k, c), 'f', 4);
    return line + values.join(',') + "\r\n";
}
QByteArray expectedLines(int from, int to, int dc = 2) {
    QByteArray b;
    for (int k = from; k <= to; ++k)
        b += expectedLine(k, dc).toLatin1();
    return b;
}

// Modbus sends the high byte of a register first. In a request, offset 2 is the register address,
// 4 the quantity and, in a write, 7 the first value after the byte count.
int reg(const QByteArray& f, int at) {
    return (quint8(f[at]) << 8) | quint8(f[at + 1]);
}

// A meter that answers pointer writes and record-window reads.
struct FakeMeter {
    // Has to equal the channel count the host reports, because it sets the record size used to
    // turn a register quantity into records.
    int dc = 2;
    int pointer = 0;
    // The default 0 leaves downloads undisturbed, since their pointer is 1 or more.
    int silentAtPointer = 0; // reads at this pointer get no reply
    int shortRecords = 0;    // reads reply with this many records fewer

    std::vector<kvtest::FakeSerialPort::Chunk> answer(const QByteArray& req) {
        // The pointer is kept for the reads that follow, because a read request carries no
        // interval number of its own.
        if (req[1] == 0x10 && reg(req, 2) == kv::reg::kLpIntervalPointer.start) {
            pointer = reg(req, 7);
            return {{3, kvtest::writeReply(req)}};
        }
        if (req[1] == 0x04 && pointer != silentAtPointer) {
            // The request counts registers, not records: 28 registers at 7 a record for two
            // channels make 4 records, or 3 when shortRecords is 1.
            const int n = reg(req, 4) / lpRecordRegisters(dc) - shortRecords;
            QByteArray data;
            for (int k = pointer; k < pointer + n; ++k) {
                std::vector<double> values;
                for (int c = 0; c < dc; ++c)
                    values.push_back(meterValue(k, c));
                // The minute wraps as in expectedLine(): interval 299 carries minute 59 and
                // interval 300 minute 0.
                data += kvtest::recordBytes(11, 1, 27, 8, k % 60, 0, values);
            }
            return {{5, kvtest::readReply(req, data)}};
        }
        // Writes to other registers are acknowledged without moving the pointer. A silenced read
        // passes this line too and ends with no reply at all.
        if (req[1] == 0x10) return {{3, kvtest::writeReply(req)}};
        return {};
    }
};

// The link, a meter behind it and the download, wired as the window wires them.
struct Rig : kvtest::LineRig {
    FakeMeter meter;
    FakeHost host;
    FakeFiles files;
    // The first callback puts the link's messages into the same list as the download's own, so a
    // test can check their order. The second takes the rig off line, which also stops the download
    // timer.
    ModbusLink link{port,
                    clock,
                    pump,
                    isOnLine,
                    {[this](const QString& t) { host.status << t; }, [this] { goOffLine(); }}};
    LpFiles* fileLayer = &files;
    // Built in the constructor body, once the file layer is chosen. Being declared last, it is
    // destroyed before the link, host and files it was given.
    std::unique_ptr<LpDownload> dl;

    explicit Rig(LpFiles* otherFiles = nullptr, const QString& programDir = kProgramDir) {
        if (otherFiles) fileLayer = otherFiles;
        host.onLine = &isOnLine;
        port.responder = [this](const QByteArray& r) { return meter.answer(r); };
        dl = std::make_unique<LpDownload>(link, address, host, *fileLayer, programDir);
    }
    // The On Line click taking the tool off line, as the window does it.
    void goOffLine() {
        isOnLine = false;
        port.setPortOpen(false);
        host.pollOn = false;
        // Only a running download is marked. Salmon shows that intervals are left which a later
        // press can resume; the order matters, as downloadOn tells whether a download was running
        // and is cleared here.
        if (host.downloadOn) {
            host.downloadOn = false;
            if (dl->state().stoppedWithIntervalsLeft())
                host.background = Command8Background::Salmon;
        }
    }
    void goOnLine() {
        isOnLine = true;
        port.setPortOpen(true);
        host.pollOn = true;
    }
    // Ticks of Timer_RS_Lpf while it is enabled.
    void runTimer() {
        // The limit lets a download that does not end fail the test's comparisons instead of
        // hanging the run. A tick handles at most four intervals in these tests, so 100 ticks are
        // plenty.
        for (int i = 0; i < 100 && host.downloadOn; ++i)
            dl->Timer_RS_Lpf_Timer();
    }
    void press(const QString& start, const QString& stop) {
        host.start = start;
        host.stop = stop;
        dl->Command8_Click();
    }
    QByteArray file() const { return files.files.value(kFile1); }
    // Pointer numbers and read quantities on the wire, in order.
    QStringList wire() const {
        // P5 is a pointer write of 5, and R28@8192 a read of 28 registers from register 8192. Any
        // frame with function 0x10 is shown as P, whatever its register, and the rest as R.
        QStringList w;
        for (const auto& s : port.sent) {
            if (s.frame[1] == 0x10)
                w << QStringLiteral("P%1").arg(reg(s.frame, 7));
            else
                w << QStringLiteral("R%1@%2").arg(reg(s.frame, 4)).arg(reg(s.frame, 2));
        }
        return w;
    }
};

// Title and text joined by a bar, as askYesNo records them. The full-width punctuation is part of
// the comparison.
const QString kResumeBox = QStringLiteral(
    "Hint！|Continue Data saving before communication failure ? Yes : Continue；No : from "
    "begining！");

} // namespace

class TestLpDownload : public QObject {
    Q_OBJECT
  private slots:
    // The press writes the header but sends nothing; each of the two ticks sends a pointer write
    // and a read. Five intervals split into 4 and 1, so the reads ask for 0x1C = 28 registers and
    // then 7. A record takes three registers for date and time and two for each of its two
    // channels.
    void smallDownloadByteForByte() {
        Rig rig;
        rig.press("1", "5");
        QCOMPARE(rig.host.caption, QStringLiteral("Reading"));
        QCOMPARE(rig.host.background, Command8Background::LightGreen);
        QVERIFY(!rig.host.pollOn);
        QVERIFY(rig.host.downloadOn);
        QCOMPARE(rig.file(), kHeader);
        rig.runTimer();

        QCOMPARE(rig.file(), kHeader + QByteArray("2011/1/27,8:1:0,1.2500,-1.5000\r\n"
                                                  "2011/1/27,8:2:0,2.2500,-2.5000\r\n"
                                                  "2011/1/27,8:3:0,3.2500,-3.5000\r\n"
                                                  "2011/1/27,8:4:0,4.2500,-4.5000\r\n"
                                                  "2011/1/27,8:5:0,5.2500,-5.5000\r\n"));
        QCOMPARE(rig.port.sent.size(), size_t(4));
        QCOMPARE(rig.port.sent[0].frame, withCrc(hex("0F 10 10 4D 00 01 02 00 01")));
        QCOMPARE(rig.port.sent[1].frame, withCrc(hex("0F 04 20 00 00 1C")));
        QCOMPARE(rig.port.sent[2].frame, withCrc(hex("0F 10 10 4D 00 01 02 00 05")));
        QCOMPARE(rig.port.sent[3].frame, withCrc(hex("0F 04 20 00 00 07")));
        QCOMPARE(rig.host.status.last(),
                 QStringLiteral("Last number of download interval : 5，and finish download！"));
        QCOMPARE(rig.host.caption, QStringLiteral("Read And Save"));
        QCOMPARE(rig.host.background, Command8Background::ButtonFace);
        QVERIFY(rig.host.pollOn);
        QVERIFY(!rig.host.downloadOn);
        QVERIFY(!rig.dl->state().LP_Download_Armed);
        QVERIFY(rig.host.errors.isEmpty());
        QCOMPARE(rig.host.finished, QStringList{kFile1 + " 1..5"});
    }

    void batches_data() {
        QTest::addColumn<int>("group");
        QTest::addColumn<int>("dc");
        QTest::addColumn<QString>("start");
        QTest::addColumn<QString>("stop");
        QTest::addColumn<QStringList>("wire");
        QTest::addColumn<QStringList>("status");
        const QString s = QStringLiteral("LoadProfile Data start download");
        const auto current = [](int n) {
            return QStringLiteral("Current number of download interval : %1").arg(n);
        };
        const auto last = [](int n) {
            return QStringLiteral("Last number of download interval : %1，and finish download！")
                .arg(n);
        };
        // A batch that leaves more to do reports the last interval saved, here 4 and 8; the final
        // batch gives the finish message instead.
        QTest::newRow("1..9: 4, 4, 1")
            << 0 << 2 << "1"
            << "9" << QStringList{"P1", "R28@8192", "P5", "R28@8192", "P9", "R7@8192"}
            << QStringList{s, current(4), current(8), last(9)};
        QTest::newRow("3..3") << 0 << 2 << "3"
                              << "3" << QStringList{"P3", "R7@8192"} << QStringList{s, last(3)};
        // 297 is 0x0129, so both bytes of the pointer count. Eight channels take 3 + 8 x 2 = 19
        // registers a record, 76 for four. The minutes run 57, 58, 59, 0, 1.
        QTest::newRow("group 2, DC 8, 297..301 crosses 256s")
            << 1 << 8 << "297"
            << "301" << QStringList{"P297", "R76@8448", "P301", "R19@8448"}
            << QStringList{s, current(300), last(301)};
        // Without channels a record is just its date and time, 3 registers, so two records take 6.
        QTest::newRow("group 2, DC 0")
            << 1 << 0 << "1"
            << "2" << QStringList{"P1", "R6@8448"} << QStringList{s, last(2)};
    }
    void batches() {
        QFETCH(int, group);
        QFETCH(int, dc);
        QFETCH(QString, start);
        QFETCH(QString, stop);
        QFETCH(QStringList, wire);
        QFETCH(QStringList, status);
        Rig rig;
        rig.meter.dc = dc;
        rig.host.groupIndex = group;
        rig.host.dc[group] = QString::number(dc);
        rig.host.codes[1] = QStringList{"1", "6", "2", "3", "4", "5", "7", "8"};
        rig.press(start, stop);
        rig.runTimer();
        QCOMPARE(rig.wire(), wire);
        QCOMPARE(rig.host.status, status);
        const QString name =
            group == 0 ? "12345678_20110127_Group1.csv" : "12345678_20110127_Group2.csv";
        const QByteArray body = rig.files.files.value(kFolder + "/" + name);
        // Only the tail is compared, because the column line differs between rows. The count of
        // line ends then leaves room for exactly two header lines: 2 + 9 = 11 for 1..9.
        QVERIFY(body.endsWith(expectedLines(start.toInt(), stop.toInt(), dc)));
        QCOMPARE(body.count("\r\n"), 2 + stop.toInt() - start.toInt() + 1);
    }

    void refusedPress_data() {
        QTest::addColumn<QString>("start");
        QTest::addColumn<QString>("stop");
        QTest::addColumn<QString>("dc");
        QTest::addColumn<QString>("message");
        const QString order =
            QStringLiteral("Interval starting number must less than final number！");
        const QString startError =
            QStringLiteral("Interval starting number must be a whole number from 1 to 65535");
        const QString stopError =
            QStringLiteral("Interval final number must be a whole number from 1 to 65535");
        const QString dcError =
            QStringLiteral("Data counter of Group1 must be a whole number from 0 to 12");
        // Only a start above the stop is refused; equal numbers pass, as the 3..3 row of batches()
        // shows.
        QTest::newRow("6 over 2") << "6"
                                  << "2"
                                  << "2" << order;
        QTest::newRow("start 0") << "0"
                                 << "5"
                                 << "2" << startError;
        QTest::newRow("start -3") << "-3"
                                  << "5"
                                  << "2" << startError;
        QTest::newRow("start letters") << "a"
                                       << "5"
                                       << "2" << startError;
        QTest::newRow("start empty") << ""
                                     << "5"
                                     << "2" << startError;
        QTest::newRow("start fraction") << "1.5"
                                        << "5"
                                        << "2" << startError;
        QTest::newRow("stop letters") << "1"
                                      << "x"
                                      << "2" << stopError;
        // The pointer travels in one 16-bit register, so 65535 is the highest interval that can be
        // asked for.
        QTest::newRow("stop beyond the pointer") << "1"
                                                 << "65536"
                                                 << "2" << stopError;
        QTest::newRow("data counter letters") << "1"
                                              << "5"
                                              << "n/a" << dcError;
        QTest::newRow("data counter empty") << "1"
                                            << "5"
                                            << "" << dcError;
        QTest::newRow("data counter over 12") << "1"
                                              << "5"
                                              << "13" << dcError;
    }
    void refusedPress() {
        QFETCH(QString, start);
        QFETCH(QString, stop);
        QFETCH(QString, dc);
        QFETCH(QString, message);
        Rig rig;
        rig.host.dc[0] = dc;
        rig.press(start, stop);
        QCOMPARE(rig.host.errors, QStringList{"Error|" + message});
        // A refusal has to come before any effect: no frame, no folder, no header and nothing
        // armed. Polling goes on, and the caption still has its starting spelling.
        QVERIFY(rig.port.sent.empty());
        QCOMPARE(rig.files.appends, 0);
        QVERIFY(rig.files.folders.isEmpty());
        QVERIFY(!rig.dl->state().LP_Download_Armed);
        QVERIFY(rig.host.pollOn);
        QVERIFY(!rig.host.downloadOn);
        QCOMPARE(rig.host.caption, QStringLiteral("Read and Save"));
    }

    void offLinePress() {
        Rig rig;
        rig.goOffLine();
        rig.press("1", "5");
        // The press ends here before the header is written, so no file without records is left
        // behind.
        QCOMPARE(rig.host.status, QStringList{"Communication Failure"});
        QVERIFY(rig.files.files.isEmpty());
        QVERIFY(!rig.dl->state().LP_Download_Armed);
    }

    void resumeAfterLinkFailure_data() {
        QTest::addColumn<bool>("yes");
        QTest::addColumn<QByteArray>("file");
        // Yes adds intervals 5..12 below the four already saved, without a second header.
        QTest::newRow("Yes continues at 5") << true << kHeader + expectedLines(1, 12);
        // No goes back to interval 1 in the same file: the old header and four records stay, and a
        // new header pair separates them from the fresh run.
        QTest::newRow("No starts again")
            << false << kHeader + expectedLines(1, 4) + kHeader + expectedLines(1, 12);
    }
    void resumeAfterLinkFailure() {
        QFETCH(bool, yes);
        QFETCH(QByteArray, file);
        Rig rig;
        // The first batch, 1..4, is answered and saved. Reads after the pointer moves to 5 get no
        // reply until the link gives up and calls goOffLine().
        rig.meter.silentAtPointer = 5;
        rig.press("1", "12");
        rig.runTimer();
        // Five silent attempts of the second read, then the give-up.
        QCOMPARE(rig.wire(), (QStringList{"P1", "R28@8192", "P5", "R28@8192", "R28@8192",
                                          "R28@8192", "R28@8192", "R28@8192"}));
        QVERIFY(!rig.isOnLine);
        QVERIFY(rig.host.status.contains("Communication Error! Retry 5 times!"));
        QCOMPARE(rig.host.status.last(), QStringLiteral("Current number of download interval : 4"));
        QCOMPARE(rig.host.background, Command8Background::Salmon);
        QCOMPARE(rig.file(), kHeader + expectedLines(1, 4));
        QVERIFY(rig.dl->state().LP_Download_Armed);
        // Holds the last interval saved, not the one to fetch: after 1..4 it is 4 and the next
        // batch begins at 5.
        QCOMPARE(rig.dl->state().LP_Next_Interval, 4);
        QVERIFY(rig.host.finished.isEmpty());

        // All three steps come before the press: a silent meter would fail the read at 5 again, an
        // off-line press ends at once, and the question needs its queued answer.
        rig.meter.silentAtPointer = 0;
        rig.goOnLine();
        rig.host.answers = {yes};
        rig.press("1", "12");
        QCOMPARE(rig.host.questions, QStringList{kResumeBox});
        QCOMPARE(rig.host.background, Command8Background::LightGreen);
        QVERIFY(!rig.host.pollOn);
        rig.runTimer();
        QCOMPARE(rig.file(), file);
        QCOMPARE(rig.host.caption, QStringLiteral("Read And Save"));
        QVERIFY(rig.host.pollOn);
        QVERIFY(!rig.dl->state().LP_Download_Armed);
        // A resumed download still counts from where it began.
        QCOMPARE(rig.host.finished, QStringList{kFile1 + " 1..12"});
    }

    // The file is moved away after the first batch, while the download runs
    // or while it waits to be resumed: the file made again opens with the
    // download's header pair, the column line as it was at the press.
    void fileGoneMidDownload_data() {
        QTest::addColumn<bool>("linkFailure");
        QTest::newRow("between two steps") << false;
        QTest::newRow("while interrupted, then resumed") << true;
    }
    void fileGoneMidDownload() {
        QFETCH(bool, linkFailure);
        Rig rig;
        if (linkFailure) rig.meter.silentAtPointer = 5;
        rig.press("1", "12");
        // A single tick instead of runTimer(), so that the file can be removed between the first
        // batch and the second.
        rig.dl->Timer_RS_Lpf_Timer(); // intervals 1..4
        QCOMPARE(rig.file(), kHeader + expectedLines(1, 4));
        rig.files.files.remove(kFile1);
        rig.host.codes[0] = {"7", "8"}; // reconfigured meanwhile; the download keeps its columns
        if (linkFailure) {
            rig.runTimer();
            QVERIFY(!rig.isOnLine);
            rig.meter.silentAtPointer = 0;
            rig.goOnLine();
            rig.host.answers = {true};
            rig.press("1", "12");
        }
        rig.runTimer();
        // Intervals 1..4 went with the removed file and are not fetched again; the new file goes
        // on at 5.
        QCOMPARE(rig.file(), kHeader + expectedLines(5, 12));
        QVERIFY(!rig.dl->state().LP_Download_Armed);
        QVERIFY(rig.host.errors.isEmpty());
    }

    void pressWhileRunning_data() {
        QTest::addColumn<bool>("duringStep");
        QTest::addColumn<bool>("yes");
        QTest::addColumn<QByteArray>("file");
        const QByteArray all = kHeader + expectedLines(1, 9);
        // After No the four records saved before the question stay in the file, and the whole
        // range follows under a new header.
        const QByteArray again = kHeader + expectedLines(1, 4) + kHeader + expectedLines(1, 9);
        QTest::newRow("during a step, Yes") << true << true << all;
        QTest::newRow("during a step, No") << true << false << again;
        QTest::newRow("between steps, Yes") << false << true << all;
        QTest::newRow("between steps, No") << false << false << again;
    }
    void pressWhileRunning() {
        QFETCH(bool, duringStep);
        QFETCH(bool, yes);
        QFETCH(QByteArray, file);
        Rig rig;
        rig.press("1", "9");
        bool pressed = false;
        // The operator presses while the first batch's read waits for its reply.
        rig.pump.onPump = [&] {
            // Two frames sent means that the pointer write and the read are out and the reply is
            // awaited. The flag, set before the click, keeps it to one press although the pump may
            // run many times during a wait.
            if (duringStep && !pressed && rig.port.sent.size() == 2) {
                pressed = true;
                rig.dl->Command8_Click();
                // Inside a step the press only leaves this request; the question waits until the
                // step has saved its batch.
                QVERIFY(rig.dl->state().LP_Restart_Request);
            }
        };
        // These starting values are ones the checks below reject, so the test cannot pass if the
        // question was not asked.
        size_t sentAtQuestion = 0;
        QByteArray fileAtQuestion;
        bool timerAtQuestion = true;
        rig.host.onQuestion = [&] {
            sentAtQuestion = rig.port.sent.size();
            fileAtQuestion = rig.file();
            timerAtQuestion = rig.host.downloadOn;
        };
        rig.host.answers = {yes};
        rig.dl->Timer_RS_Lpf_Timer();
        // Confirms that the press fell inside the step in the first two rows and that none did in
        // the others.
        QCOMPARE(pressed, duringStep);
        if (!duringStep) rig.dl->Command8_Click();
        // The press is answered after the step, with its batch saved, and no
        // step runs while the question is open.
        QCOMPARE(rig.host.questions, QStringList{kResumeBox});
        QCOMPARE(sentAtQuestion, size_t(2));
        QCOMPARE(fileAtQuestion, kHeader + expectedLines(1, 4));
        QVERIFY(!timerAtQuestion);
        QVERIFY(rig.host.downloadOn);
        rig.runTimer();
        QCOMPARE(rig.file(), file);
        QVERIFY(!rig.dl->state().LP_Restart_Request);
        QVERIFY(rig.host.pollOn);
    }

    void fileFailureResumes_data() {
        QTest::addColumn<int>("failAppendNo");
        QTest::addColumn<bool>("folderGone");
        QTest::addColumn<QString>("reason");
        // Append 3 is the batch 5..8, after the header and 1..4.
        QTest::newRow("disk full at the second batch") << 3 << false << "No space left on device";
        // No append is set to fail here; the error comes from creating the folder, so its reason
        // must be the one shown.
        QTest::newRow("folder removed, cannot be made again") << 0 << true << "Permission denied";
    }
    void fileFailureResumes() {
        QFETCH(int, failAppendNo);
        QFETCH(bool, folderGone);
        QFETCH(QString, reason);
        Rig rig;
        rig.files.failAppendNo = failAppendNo;
        rig.press("1", "12");
        rig.dl->Timer_RS_Lpf_Timer(); // intervals 1..4
        if (folderGone) {
            // Clearing the folders leaves the bytes in the fake's file map, so the records saved
            // earlier can still be compared.
            rig.files.folders.clear();
            rig.files.failCreateFolder = true;
        }
        rig.runTimer();
        QCOMPARE(rig.host.errors, QStringList{"Error|Cannot save load profile data to " +
                                              QDir::toNativeSeparators(kFile1) + ": " + reason});
        QVERIFY(!rig.host.downloadOn);
        QVERIFY(rig.host.pollOn);
        // A file error stops the download but not the link: the tool stays on line and polling
        // starts again, unlike after a silent meter.
        QVERIFY(rig.isOnLine);
        QCOMPARE(rig.host.background, Command8Background::Salmon);
        QVERIFY(rig.dl->state().LP_Download_Armed);
        QCOMPARE(rig.dl->state().LP_Next_Interval, 4);
        QCOMPARE(rig.file(), kHeader + expectedLines(1, 4));

        rig.files.failCreateFolder = false;
        rig.host.answers = {true};
        rig.press("1", "12");
        rig.runTimer();
        QCOMPARE(rig.host.questions, QStringList{kResumeBox});
        // The failed append added nothing and the resume begins after interval 4, so 5..8 appear
        // once and there is no second header.
        QCOMPARE(rig.file(), kHeader + expectedLines(1, 12));
        QCOMPARE(rig.host.errors.size(), 1);
    }

    // The header is written at the press, so a folder error shows before any frame is sent. With
    // no record saved there is nothing to resume, hence nothing stays armed.
    void headerFailureLeavesNothingArmed() {
        Rig rig;
        rig.files.failCreateFolder = true;
        rig.press("1", "5");
        QCOMPARE(rig.host.errors,
                 QStringList{"Error|Cannot save load profile data to " +
                             QDir::toNativeSeparators(kFile1) + ": Permission denied"});
        QVERIFY(rig.port.sent.empty());
        QVERIFY(!rig.dl->state().LP_Download_Armed);
        QVERIFY(rig.host.pollOn);
        QVERIFY(!rig.host.downloadOn);
    }

    void incompleteBatchWritesNothing_data() {
        QTest::addColumn<bool>("shortReply");
        QTest::newRow("meter replies one record short") << true;
        QTest::newRow("read abandoned by a transaction inside its wait") << false;
    }
    void incompleteBatchWritesNothing() {
        QFETCH(bool, shortReply);
        Rig rig;
        rig.press("1", "6");
        bool intruded = false;
        if (shortReply) {
            // The tick asks for four records, 56 bytes of data, and the reply brings three, 42
            // bytes.
            rig.meter.shortRecords = 1;
        } else {
            rig.pump.onPump = [&] {
                // At two frames the read is waiting for its reply. The flag is set before the
                // write, so the write goes out once even if the pump runs again inside it.
                if (!intruded && rig.port.sent.size() == 2) {
                    intruded = true;
                    const std::uint16_t one = 1;
                    // 4098 is not the pointer register, so the meter acknowledges this write and
                    // still points at interval 1.
                    rig.link.Modbus_Write(rig.address, 4098, 1, std::span(&one, 1));
                }
            };
        }
        rig.dl->Timer_RS_Lpf_Timer();
        QCOMPARE(rig.file(), kHeader);
        // Still 0, as no interval was saved; the batch counts as done only when all of it is in
        // the file.
        QCOMPARE(rig.dl->state().LP_Next_Interval, 0);
        if (shortReply) {
            QVERIFY(!rig.isOnLine); // the link never got the whole reply
            return;
        }
        QVERIFY(intruded);
        QVERIFY(rig.isOnLine);
        QVERIFY(rig.host.downloadOn);
        // The timer was left on, so the next tick reads the first batch again and each record is
        // saved once.
        rig.runTimer();
        QCOMPARE(rig.file(), kHeader + expectedLines(1, 6));
    }

    void sanitizedNameStaysInFolder() {
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        // The rig keeps a pointer to this object, so it is declared first and outlives the rig.
        // Real files take the place of FakeFiles here.
        QtLpFiles disk;
        Rig rig(&disk, dir.path());
        // The eight characters after SERIALNO are slash, dot, dot, NUL, slash, a, dot and b. The
        // first five and the last dot become underscores, which gives _____a_b.
        rig.host.serial = QStringLiteral("SERIALNO/..") + QChar(0) + QStringLiteral("/a.b");
        rig.press("1", "2");
        rig.runTimer();
        QVERIFY(rig.host.errors.isEmpty());
        // Another entry beside LP Data would mean that part of the serial had been taken as a
        // path.
        QCOMPARE(QDir(dir.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot),
                 QStringList{"LP Data"});
        const QString name = "_____a_b_20110127_Group1.csv";
        QCOMPARE(QDir(dir.path() + "/LP Data").entryList(QDir::AllEntries | QDir::NoDotAndDotDot),
                 QStringList{name});
        QFile f(dir.path() + "/LP Data/" + name);
        // Opened without text mode, so the CR LF line ends are compared as they lie on the disk.
        QVERIFY(f.open(QIODevice::ReadOnly));
        QCOMPARE(f.readAll(), kHeader + expectedLines(1, 2));
    }
};

QTEST_GUILESS_MAIN(TestLpDownload)
#include "tst_lp_download.moc"
