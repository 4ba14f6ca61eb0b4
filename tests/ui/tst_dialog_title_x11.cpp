// The title bar of Dialog_Clr_kWh stays empty on X11: neither WM_NAME nor
// _NET_WM_NAME may carry a name (Qt gives a window without a title the
// program's name). Runs the dialog in a child process on a private Xvfb and
// reads the properties with xprop; skips where those are not installed.
#include "patience.h"
#include "ui/dialog_clr_kwh.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QSocketNotifier>
#include <QStandardPaths>
#include <QTest>
#include <QTextStream>
#include <unistd.h>

namespace {

constexpr char kChildFlag[] = "--show-dialog";

// The child: shows the dialog, tells its window id, runs until its input closes.
int showDialog(int argc, char** argv) {
    QApplication app(argc, argv);
    app.setApplicationName(QStringLiteral("kv4870-setting"));
    kv::Dialog_Clr_kWh dialog;
    dialog.show();
    QTextStream(stdout) << dialog.winId() << Qt::endl;
    QSocketNotifier input(0, QSocketNotifier::Read);
    QObject::connect(&input, &QSocketNotifier::activated, &app, &QApplication::quit);
    return app.exec();
}

} // namespace

class TestDialogTitleX11 : public QObject {
    Q_OBJECT
  private slots:
    void titleBarStaysEmpty();
};

void TestDialogTitleX11::titleBarStaysEmpty() {
    const QString xvfb = QStandardPaths::findExecutable("Xvfb");
    const QString xprop = QStandardPaths::findExecutable("xprop");
    if (xvfb.isEmpty() || xprop.isEmpty()) QSKIP("Xvfb and xprop are needed");
    int display = 100 + int(::getpid() % 800);
    while (QFileInfo::exists(QStringLiteral("/tmp/.X11-unix/X%1").arg(display)))
        ++display;
    const QString name = QStringLiteral(":%1").arg(display);
    QProcess server;
    server.start(xvfb, {name, "-nolisten", "tcp", "-screen", "0", "800x600x24"});
    QVERIFY(server.waitForStarted());
    QTRY_VERIFY_WITH_TIMEOUT(QFileInfo::exists(QStringLiteral("/tmp/.X11-unix/X%1").arg(display)),
                             10000);

    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("QT_QPA_PLATFORM", "xcb");
    env.insert("DISPLAY", name);
    // Under the sanitizers: libxkbcommon-x11, which the X11 plugin loads, reads
    // the keymap's names with strndup past their end, which strict string
    // checks report; that is not this program's code.
    if (env.contains("ASAN_OPTIONS"))
        env.insert(
            "ASAN_OPTIONS",
            env.value("ASAN_OPTIONS").replace("strict_string_checks=1", "strict_string_checks=0"));
    child.setProcessEnvironment(env);
    child.start(QCoreApplication::applicationFilePath(), {kChildFlag});
    QVERIFY(child.waitForStarted());
    QTRY_VERIFY_WITH_TIMEOUT(child.canReadLine() || child.state() == QProcess::NotRunning,
                             kvtest::kPatienceMs);
    const QString window = QString::fromLatin1(child.readLine()).trimmed();
    QVERIFY2(!window.isEmpty(), child.readAllStandardError().constData());

    QProcess props;
    props.start(xprop, {"-display", name, "-id", window, "WM_NAME", "_NET_WM_NAME"});
    QVERIFY(props.waitForFinished(kvtest::kPatienceMs));
    const QString got = QString::fromUtf8(props.readAllStandardOutput());
    child.closeWriteChannel();
    child.waitForFinished(kvtest::kPatienceMs);
    server.terminate();
    server.waitForFinished(kvtest::kPatienceMs);

    // Each property empty or blank: `NAME(TYPE) = ` or `NAME(TYPE) = " "`.
    const QStringList lines = got.split('\n', Qt::SkipEmptyParts);
    QCOMPARE(lines.size(), 2);
    for (const QString& line : lines) {
        const QString value = line.section(" = ", 1).remove(u'"').trimmed();
        QVERIFY2(line.contains(" = ") && value.isEmpty(), qPrintable(got));
    }
}

int main(int argc, char** argv) {
    if (argc > 1 && qstrcmp(argv[1], kChildFlag) == 0) return showDialog(argc, argv);
    QApplication app(argc, argv);
    TestDialogTitleX11 test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_dialog_title_x11.moc"
