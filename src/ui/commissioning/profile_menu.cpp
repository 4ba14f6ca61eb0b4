/*
 * Adds three profile entries to the Tools menu and writes the meter's settings to a file. One
 * ProfileSession is shared by the three actions, so saving, applying and comparing work from the
 * same poll pass and the same remembered file. Saving asks for a file name first, then hands the
 * chosen path to saveMeterProfile, which does the checks and the writing.
 */
#include "ui/commissioning/profile_menu.h"
#include "ui/file_choice.h"

#include "commissioning/profile_file.h"
#include "ui/commissioning/profile_apply_window.h"
#include "ui/commissioning/profile_compare_window.h"
#include "ui/commissioning/profile_session.h"
#include "ui/main_window.h"
#include "ui/message_presenter.h"

#include <QAction>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QStatusBar>

namespace kv {

bool saveMeterProfile(ProfileSession& session, QWidget* parent, const QString& path) {
    MessagePresenter& messages = session.form().messages();
    // Taken from the session at the moment of the call, so the file holds the newest pass that
    // could be read.
    const std::optional<SettingsProfile> profile =
        session.meterProfile(QDateTime::currentDateTimeUtc());
    if (!profile) {
        messages.error(parent, QObject::tr("No complete poll pass has read the meter's settings "
                                           "yet: go on line first."));
        return false;
    }
    // Checked before the file is touched: a refusal here leaves whatever stood at `path` as it
    // was.
    if (const auto bad = checkProfileSettings(profile->settings)) {
        messages.error(parent, QObject::tr("The meter holds a setting this tool cannot set, so "
                                           "the profile would not open again:\n\n%1")
                                   .arg(bad->text()));
        return false;
    }
    if (const auto failed = writeProfileFile(path, *profile)) {
        messages.error(parent, QObject::tr("The profile was not saved: %1").arg(*failed));
        return false;
    }
    // Reached only after a successful write, so a failed save does not change the folder the next
    // dialog starts in.
    session.setLastFile(path);
    return true;
}

void installSettingsProfiles(MainWindow& window) {
    // The window owns the session. The lambdas below hold it as a plain pointer and have the
    // window as their context, so they are disconnected when it goes.
    auto* session = new ProfileSession(window.form(), &window);
    QAction* save = window.addMenuAction(
        MainWindow::Menu::Tools, QObject::tr("&Save settings from meter…"),
        QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_S), QStringLiteral("actionSaveProfile"));
    QAction* apply = window.addMenuAction(
        MainWindow::Menu::Tools, QObject::tr("&Apply settings to meter…"),
        QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_A), QStringLiteral("actionApplyProfile"));
    QAction* compare = window.addMenuAction(MainWindow::Menu::Tools, QObject::tr("&Compare…"),
                                            QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_C),
                                            QStringLiteral("actionCompareProfiles"));
    QObject::connect(save, &QAction::triggered, &window, [&window, session] {
        // This profile only supplies the serial and the suggested file name. saveMeterProfile
        // takes a new one after the dialog, so a pass that ends while the dialog is open is the
        // one saved.
        const std::optional<SettingsProfile> p =
            session->meterProfile(QDateTime::currentDateTimeUtc());
        if (!p) {
            // Nothing is written to the empty path: the same lookup fails again in there, and it
            // returns after its message.
            saveMeterProfile(*session, &window, QString()); // says why
            return;
        }
        // A last file of `/data/site/a.json` starts the dialog in `/data/site`; with none
        // remembered it starts in the home folder.
        const QString folder = session->lastFile().isEmpty()
                                   ? QDir::homePath()
                                   : QFileInfo(session->lastFile()).path();
        const QString serial = p->meterSerial;
        askSaveFile(&window, QObject::tr("Save settings from meter"),
                    QDir(folder).filePath(profileFileName(serial, p->savedAt.toLocalTime())),
                    QObject::tr("Settings profiles (*.json)"),
                    [&window, session, serial](const QString& path, const QString&) {
                        if (saveMeterProfile(*session, &window, path))
                            window.statusBar()->showMessage(
                                QObject::tr("Settings of meter %1 saved to %2")
                                    .arg(serial, QDir::toNativeSeparators(path)),
                                10000);
                    });
    });
    QObject::connect(apply, &QAction::triggered, &window, [&window, session] {
        window.showToolWindow(QStringLiteral("ProfileApplyWindow"),
                              [session] { return new ProfileApplyWindow(*session); });
    });
    QObject::connect(compare, &QAction::triggered, &window, [&window, session] {
        window.showToolWindow(QStringLiteral("ProfileCompareWindow"),
                              [session] { return new ProfileCompareWindow(*session); });
    });
}

} // namespace kv
