/*
 * Opens the load-profile chart from a View menu entry and from a status bar button that appears
 * after a download. Both run the same lambda, which gets the window shown and then picks the file:
 * the last download of this run, else the newest CSV in the folder.
 */
#include "ui/charts/lp_chart_install.h"

#include "loadprofile/lp_csv.h"
#include "ui/charts/lp_chart_window.h"
#include "ui/main_window.h"

#include <QAction>
#include <QDir>
#include <QFileInfo>
#include <QToolButton>

namespace kv {

namespace {

// The newest load-profile file in the folder, for a chart opened before any
// download of this run.
QString newestFile(const QString& folder) {
    // QDir::Time puts the latest changed first. A missing or empty folder gives an empty list and
    // so an empty path.
    const QFileInfoList files =
        QDir(folder).entryInfoList({QStringLiteral("*.csv")}, QDir::Files, QDir::Time);
    return files.isEmpty() ? QString() : files.first().absoluteFilePath();
}

// What the chart opens by default: the last download of this run.
struct LastDownload {
    // Empty until a download finishes, which is how the chart knows to fall back on the folder.
    QString path;
    int first = 0, last = 0;
};

} // namespace

void installLpChart(MainWindow& window) {
    // Shared, because the connected lambdas outlive this function and must see the same record.
    auto last = std::make_shared<LastDownload>();
    const auto show = [&window, last](bool reload) {
        const QString folder = lpFolderPath(window.form().download().programDir());
        // Turns true only if the factory below runs, which tells a new window from one already
        // there.
        bool made = false;
        window.showToolWindow(QStringLiteral("LpChartWindow"), [&] {
            made = true;
            return new LpChartWindow(folder);
        });
        auto* chart = window.findChild<LpChartWindow*>(QStringLiteral("LpChartWindow"),
                                                       Qt::FindDirectChildrenOnly);
        // From the menu (reload false) a window already there keeps its file; the button passes
        // true and loads the last download into it.
        if (!chart || !(made || reload)) return;
        if (!last->path.isEmpty())
            chart->openFile(last->path, last->first, last->last);
        else if (const QString f = newestFile(folder); !f.isEmpty())
            chart->openFile(f);
    };
    QAction* action = window.addMenuAction(
        MainWindow::Menu::View, QObject::tr("&Load profile chart…"),
        QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_L), QStringLiteral("actionLoadProfileChart"));
    QObject::connect(action, &QAction::triggered, &window, [show] { show(false); });

    auto* button = new QToolButton(&window);
    button->setObjectName(QStringLiteral("showChartButton"));
    button->setText(QObject::tr("Show chart"));
    button->setAccessibleName(QObject::tr("Show the chart of the last download"));
    button->setAutoRaise(true);
    button->setVisible(false);
    window.addStatusWidget(button);
    QObject::connect(button, &QToolButton::clicked, &window, [show] { show(true); });
    QObject::connect(&window.form(), &MainForm::lpDownloadFinished, button,
                     [last, button](const QString& path, int first, int lastInterval) {
                         *last = {path, first, lastInterval};
                         button->setToolTip(QDir::toNativeSeparators(path));
                         button->setVisible(true);
                     });
}

} // namespace kv
