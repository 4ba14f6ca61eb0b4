/*
 * Adds the About entry to the Help menu and, when the load-profile folder is in the user's data, a
 * status bar label naming it. The label's text is set once, at installation; the box asks the form
 * for the folder and place each time it opens.
 */
#include "ui/about_box.h"

#include "loadprofile/lp_csv.h"
#include "ui/elided_label.h"
#include "ui/main_window.h"

#include <QAction>
#include <QCoreApplication>
#include <QDir>
#include <QMessageBox>

namespace kv {

namespace {

QString aboutText(const QString& lpFolder, LpHomePlace place) {
    // One arg() call fills the places in a single pass, so a %1 inside the folder's name stays as
    // it is. The paths are HTML-escaped because the box shows rich text, where & or < in a folder
    // name would be read as markup.
    QString text = QObject::tr("<p><b>Tarvix KV-4870 setting</b> version %1</p>"
                               "<p>Build: %2, %3, Qt %4 (running on Qt %5)</p>"
                               "<p>Load-profile files are saved in:<br>%6</p>")
                       .arg(QStringLiteral(KV_VERSION), QStringLiteral(KV_BUILD_TYPE),
                            QStringLiteral(__DATE__), QStringLiteral(QT_VERSION_STR),
                            QString::fromLatin1(qVersion()),
                            QDir::toNativeSeparators(lpFolder).toHtmlEscaped());
    if (place == LpHomePlace::UserData)
        text += QObject::tr("<p>Not beside the program: an installed program's folder (%1) "
                            "takes no files, so they go to your data folder.</p>")
                    .arg(QDir::toNativeSeparators(QCoreApplication::applicationDirPath())
                             .toHtmlEscaped());
    return text;
}

// The status bar names the folder while it is not the one beside the program.
void installLpFolderNotice(MainWindow& window, const QString& lpFolder) {
    auto* label = new ElidedLabel(Qt::ElideMiddle, &window);
    label->setObjectName(QStringLiteral("lpFolderNotice"));
    label->setFullText(QObject::tr("LP Data: %1").arg(QDir::toNativeSeparators(lpFolder)));
    window.addStatusWidget(label, 1);
}

} // namespace

void installAboutBox(MainWindow& window) {
    if (window.form().lpHomePlace() == LpHomePlace::UserData)
        installLpFolderNotice(window, lpFolderPath(window.form().download().programDir()));
    QAction* about = window.addMenuAction(MainWindow::Menu::Help, QObject::tr("&About"),
                                          QKeySequence(Qt::Key_F1), QStringLiteral("actionAbout"));
    // With the window as context, the connection ends with it, and so does the use of the captured
    // reference.
    QObject::connect(about, &QAction::triggered, &window, [&window] {
        auto* box = new QMessageBox(QMessageBox::Information, QObject::tr("About"),
                                    aboutText(lpFolderPath(window.form().download().programDir()),
                                              window.form().lpHomePlace()),
                                    QMessageBox::Ok, &window);
        box->setObjectName(QStringLiteral("AboutBox"));
        box->setTextFormat(Qt::RichText);
        // open() returns at once, so the box has to live on the heap; this attribute deletes it
        // when it is closed.
        box->setAttribute(Qt::WA_DeleteOnClose);
        box->open();
    });
}

} // namespace kv
