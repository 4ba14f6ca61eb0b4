#pragma once

// The fault matrix: the tool's own code on line to the simulated meter while
// the meter's line goes wrong in one way per row. Shared by the two test
// executables that each run one half of the table (rows that recover, rows
// that end off line), so that ctest runs the halves side by side.

#include "form_controls.h"
#include "live_form_rig.h"
#include "patience.h"
#include "ui/lockable_combo_box.h"

#include <QComboBox>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <sys/resource.h>

namespace kvtest::faults {

enum class Ending { Recovers, OffLine };

inline const QString kCrcError = QStringLiteral("CRC Error");
inline const QString kAddressError = QStringLiteral("Address Error");
inline const QString kGiveUp = QStringLiteral("Communication Error! Retry 5 times!");

inline double cpuSeconds() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return double(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
           double(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

// The link's own messages among the status texts, in order, repeats folded.
inline QStringList linkTexts(const QStringList& text6) {
    QStringList out;
    for (const QString& t : text6)
        if ((t == kCrcError || t == kAddressError || t == kGiveUp) && !out.contains(t)) out << t;
    return out;
}

inline bool isRead7(const QByteArray& request) {
    return request.size() == 8 && quint8(request[1]) == 4 && quint8(request[2]) == 0x10 &&
           quint8(request[3]) == 0xD4;
}

// The requests to the meter, oldest first.
inline QList<QByteArray> requests(const WireLog& log, qsizetype from = 0) {
    QList<QByteArray> out;
    for (qsizetype i = std::max<qsizetype>(from, 0); i < qsizetype(log.frames.size()); ++i)
        if (log.frames[std::size_t(i)].toMeter) out << log.frames[std::size_t(i)].bytes;
    return out;
}

// Good read-4 replies (fresh measurements) served from frame `from` on.
inline int freshReplies(const WireLog& log, quint8 address, qsizetype from) {
    return int(servedMeasurements(log, address, u'.', from).size());
}

inline void addColumns() {
    QTest::addColumn<QStringList>("simArgs");
    QTest::addColumn<QString>("control");  // after the first values are shown; empty: none
    QTest::addColumn<QString>("toolBaud"); // empty: the default 19200
    QTest::addColumn<int>("ending");
    QTest::addColumn<QStringList>("texts"); // the link's messages the status line shows
    QTest::addColumn<bool>("retried");      // the struck request is sent again
}

// One table; each executable takes the rows of one ending.
inline void addRows(Ending wanted) {
    struct Row {
        const char* name;
        QStringList simArgs;
        QString control;
        QString toolBaud;
        Ending ending;
        QStringList texts;
        bool retried;
    };
    const Ending R = Ending::Recovers, O = Ending::OffLine;
    const QStringList none;
    // The reply time-out is 200 waits of more than 10 ms: about 2.0 s after
    // the request, and only longer on a loaded machine. "late 1700" ends
    // inside it; "late 3000" leaves room for waits of up to 15 ms.
    const Row rows[] = {
        {"silence once", none, "once\nfault silence", "", R, none, true},
        {"corrupted byte once", none, "once\nfault corrupt", "", R, {kCrcError}, true},
        {"foreign address once", none, "once\nfault foreign", "", R, {kAddressError}, true},
        {"truncated once", none, "once\nfault truncate", "", R, none, true},
        {"exception once", none, "once\nfault exception", "", R, none, true},
        {"late 1700 ms once", none, "once\nfault late 1700", "", R, none, false},
        {"late 3000 ms once", none, "once\nfault late 3000", "", R, none, true},
        {"noise between frames", none, "always\nfault noise", "", R, none, false},
        {"extra bytes after replies", {"--no-pacing"}, "always\nfault noise", "", R, none, false},
        {"silence", none, "always\nfault silence", "", O, none, true},
        {"corrupted byte", none, "always\nfault corrupt", "", O, {kCrcError}, true},
        {"foreign address", none, "always\nfault foreign", "", O, {kAddressError}, true},
        {"truncated", none, "always\nfault truncate", "", O, none, true},
        {"exception", none, "always\nfault exception", "", O, none, true},
        {"device vanishes 3 s", none, "once\nfault vanish 3000", "", O, none, false},
        {"tool 9600 meter 19200", none, "", "9600", O, none, true},
    };
    for (const Row& r : rows)
        if (r.ending == wanted)
            QTest::newRow(r.name) << r.simArgs << r.control << r.toolBaud << int(r.ending)
                                  << r.texts << r.retried;
}

inline void runRow() {
    QFETCH(QStringList, simArgs);
    QFETCH(QString, control);
    QFETCH(QString, toolBaud);
    QFETCH(int, ending);
    QFETCH(QStringList, texts);
    QFETCH(bool, retried);
    const bool endsOffLine = Ending(ending) == Ending::OffLine;
    constexpr int kLong = kvtest::kPatienceMs; // a persistent fault takes about 11 s

    LiveFormRig rig;
    QVERIFY2(rig.start(simArgs), qPrintable(rig.sim.output()));
    kv::MainForm& form = *rig.form;
    const auto address = quint8(form.meterAddress());
    if (!toolBaud.isEmpty())
        kvtest::control<kv::LockableComboBox>(form, "Combo_BaudRate_Sel")->setCurrentText(toolBaud);
    kvtest::control<QPushButton>(form, "On_Line")->click();
    QVERIFY(form.isOnLine());
    if (!control.isEmpty()) {
        // A whole pass first, so values are shown before the line goes wrong.
        QTRY_VERIFY_WITH_TIMEOUT(!kvtest::control<QLineEdit>(form, "txtPTRatio2")->text().isEmpty(),
                                 kLong);
    }

    // A command pending while the fault strikes, and a timer that must fire
    // inside the fault's waits.
    kvtest::control<QComboBox>(form, "Combo_CT_Ratio")->setCurrentText(QStringLiteral("100"));
    kvtest::control<QPushButton>(form, "Cmd_CT_Ratio")->click();
    QVERIFY(form.pendingFlags().Flag_CT_Ratio);
    bool timerFired = false, firedOnLine = false;
    QTimer::singleShot(300, &form, [&] {
        timerFired = true;
        firedOnLine = form.isOnLine();
    });
    QElapsedTimer wall;
    wall.start();
    const double cpu0 = cpuSeconds();
    if (!control.isEmpty()) QVERIFY(rig.control(control));

    WireLog log;
    if (endsOffLine) {
        QTRY_VERIFY_WITH_TIMEOUT(!form.isOnLine(), kLong);
        const double cpuShare = (cpuSeconds() - cpu0) / (double(wall.elapsed()) / 1000.0);
        QVERIFY2(cpuShare < 0.5, qPrintable(QString("CPU share %1 while failing").arg(cpuShare)));
        QVERIFY(!rig.port.portOpen());
        QCOMPARE(kvtest::control<QPushButton>(form, "On_Line")->text(), QStringLiteral("On Line"));
        QVERIFY(!kvtest::control<QTimer>(form, "Timer1Sec")->isActive());
        QVERIFY(rig.messages.shown.empty());
        log = rig.wireLog();
        const QList<QByteArray> sent = requests(log);
        QVERIFY(!sent.isEmpty());
        if (!control.contains("vanish")) {
            // Five attempts of the failing transaction, then nothing.
            int run = 1;
            while (run < sent.size() && sent[sent.size() - 1 - run] == sent.last())
                ++run;
            QCOMPARE(run, 5);
        }
        // The status line keeps the failure, except after read 7, whose pass
        // clears it in its step 8.
        QCOMPARE(kvtest::control<QLineEdit>(form, "Text6")->text(),
                 isRead7(sent.last()) ? QString() : kGiveUp);
        QCOMPARE(linkTexts(rig.text6), texts + QStringList{kGiveUp});
        // The pending command is where the poll cycle leaves it: still raised when
        // the pass stopped before its dispatch, lost when its write failed.
        const bool written = writesTo(log, 0x1022) > 0;
        QCOMPARE(form.pendingFlags().Flag_CT_Ratio, !written);

        // Back on line once the fault is gone: values and the command come.
        if (control.startsWith("always")) QVERIFY(rig.control("fault none"));
        if (!toolBaud.isEmpty())
            kvtest::control<kv::LockableComboBox>(form, "Combo_BaudRate_Sel")
                ->setCurrentText("19200");
        if (control.contains("vanish"))
            QTRY_VERIFY_WITH_TIMEOUT(QFileInfo::exists(rig.sim.linkPath()), kLong);
        const auto resumeFrom = qsizetype(rig.wireLog().frames.size());
        kvtest::control<QPushButton>(form, "On_Line")->click();
        QVERIFY2(form.isOnLine(), qPrintable(rig.messages.texts().join(' ')));
        QTRY_VERIFY_WITH_TIMEOUT(freshReplies(rig.wireLog(), address, resumeFrom) >= 2, kLong);
        if (!written) {
            QTRY_COMPARE_WITH_TIMEOUT(kvtest::control<QLineEdit>(form, "txt_CTRatio")->text(),
                                      QStringLiteral("100.0"), kLong);
            QVERIFY(!form.pendingFlags().Flag_CT_Ratio);
            QCOMPARE(writesTo(rig.wireLog(), 0x1022, resumeFrom), 1);
        }
    } else {
        // Retried where it failed, and the values keep coming.
        QTRY_VERIFY_WITH_TIMEOUT(rig.wireLog().faultNotes > 0, kLong);
        QTRY_VERIFY_WITH_TIMEOUT(
            freshReplies(rig.wireLog(), address, rig.wireLog().firstFault) >= 3, kLong);
        QTRY_COMPARE_WITH_TIMEOUT(kvtest::control<QLineEdit>(form, "txt_CTRatio")->text(),
                                  QStringLiteral("100.0"), kLong);
        // A whole pass after the fault ends with the status line cleared.
        QTRY_VERIFY_WITH_TIMEOUT(kvtest::control<QLineEdit>(form, "Text6")->text().isEmpty(),
                                 kLong);
        QVERIFY(form.isOnLine());
        QVERIFY(!form.pendingFlags().Flag_CT_Ratio);
        log = rig.wireLog();
        QCOMPARE(writesTo(log, 0x1022), 1);
        QCOMPARE(linkTexts(rig.text6), texts);
        const QList<QByteArray> after = requests(log, log.firstFault - 1);
        QVERIFY(after.size() >= 2);
        QCOMPARE(after[1] == after[0], retried);
        // The window shows values served after the fault.
        const QSet<QString> fresh = servedMeasurements(
            log, address, QLocale::system().decimalPoint().at(0), log.firstFault);
        QTRY_VERIFY_WITH_TIMEOUT(fresh.contains(shownMeasurements(form)) ||
                                     servedMeasurements(rig.wireLog(), address,
                                                        QLocale::system().decimalPoint().at(0),
                                                        log.firstFault)
                                         .contains(shownMeasurements(form)),
                                 kLong);
        QVERIFY(rig.messages.shown.empty());
    }
    QVERIFY(timerFired);
    if (!control.isEmpty()) QVERIFY(firedOnLine);
    // Nothing shown that the meter did not serve whole and well.
    QString stranger;
    QVERIFY2(rig.shownWereServed(stranger), qPrintable(stranger));
    if (!control.isEmpty()) QVERIFY(!rig.shown.isEmpty());
}

} // namespace kvtest::faults
