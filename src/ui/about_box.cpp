#include "ui/about_box.h"

#include "loadprofile/lp_csv.h"
#include "ui/main_window.h"

#include <QAction>
#include <QDir>
#include <QMessageBox>

namespace kv {

namespace {

QString aboutText(const QString& lpFolder) {
    return QObject::tr("<p><b>Tarvix KV-4870 setting</b> version %1</p>"
                       "<p>Build: %2, %3, Qt %4 (running on Qt %5)</p>"
                       "<p>Load-profile files are saved in:<br>%6</p>")
        .arg(QStringLiteral(KV_VERSION), QStringLiteral(KV_BUILD_TYPE), QStringLiteral(__DATE__),
             QStringLiteral(QT_VERSION_STR), QString::fromLatin1(qVersion()),
             QDir::toNativeSeparators(lpFolder).toHtmlEscaped());
}

} // namespace

void installAboutBox(MainWindow& window) {
    QAction* about = window.addMenuAction(MainWindow::Menu::Help, QObject::tr("&About"),
                                          QKeySequence(Qt::Key_F1), QStringLiteral("actionAbout"));
    QObject::connect(about, &QAction::triggered, &window, [&window] {
        auto* box = new QMessageBox(QMessageBox::Information, QObject::tr("About"),
                                    aboutText(lpFolderPath(window.form().download().programDir())),
                                    QMessageBox::Ok, &window);
        box->setObjectName(QStringLiteral("AboutBox"));
        box->setTextFormat(Qt::RichText);
        box->setAttribute(Qt::WA_DeleteOnClose);
        box->open();
    });
}

} // namespace kv
