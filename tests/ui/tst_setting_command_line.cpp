// The window program's command line where no display is: help and version
// print their text and end, as a console program's would.
#include "patience.h"

#include <QProcess>
#include <QTest>

// Runs the built program as a child process once per row, with the variables that point to a
// display taken out of its environment, and checks how it ended and what it printed.
class TestSettingCommandLine : public QObject {
    Q_OBJECT
  private slots:
    void answersWithoutADisplay_data() {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<QString>("out");
        QTest::addColumn<QString>("err");
        QTest::newRow("--help") << QStringList{"--help"} << 0 << "Usage: "
                                << "";
        QTest::newRow("-h") << QStringList{"-h"} << 0 << "--port <n=DEVICE>"
                            << "";
        QTest::newRow("--version") << QStringList{"--version"} << 0 << "kv4870-setting "
                                   << "";
        // The port option comes first here, yet help must still be printed with exit code 0.
        QTest::newRow("help after a port")
            << QStringList{"--port", "3=/dev/null", "--help"} << 0 << "Usage: "
            << "";
    }
    void answersWithoutADisplay() {
        QFETCH(QStringList, args);
        QFETCH(int, exitCode);
        QFETCH(QString, out);
        QFETCH(QString, err);
        QProcess p;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // QT_QPA_PLATFORM goes too, since an inherited value such as offscreen would let a GUI
        // start without a display. Only the child's copy changes.
        for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"})
            env.remove(QLatin1String(name));
        p.setProcessEnvironment(env);
        p.start(QStringLiteral(KV_SETTING_PATH), args);
        // False if the program fails to start or outlasts the wait.
        QVERIFY(p.waitForFinished(kvtest::kPatienceMs));
        const QString stdOut = QString::fromLocal8Bit(p.readAllStandardOutput());
        const QString stdErr = QString::fromLocal8Bit(p.readAllStandardError());
        // Comes before the exit code, which means something only after a normal exit.
        QCOMPARE(p.exitStatus(), QProcess::NormalExit); // no abort
        QVERIFY2(p.exitCode() == exitCode, qPrintable(stdErr));
        // A part of the text is enough, so the rest of the wording may change.
        QVERIFY2(stdOut.contains(out), qPrintable(stdOut));
        QVERIFY2(stdErr.contains(err), qPrintable(stdErr));
    }
};

// The test itself also runs without a display, as this main creates no GUI application.
QTEST_GUILESS_MAIN(TestSettingCommandLine)
#include "tst_setting_command_line.moc"
