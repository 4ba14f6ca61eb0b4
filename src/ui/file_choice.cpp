/*
 * Asks for a file with dialogs that are opened and left to the running event loop, so each call
 * returns at once and the answer comes later through the callback. Both public functions share one
 * helper that differs by accept mode. An accepted choice goes straight to the callback, or first
 * through the replace question when a save would hit an existing file.
 */
#include "ui/file_choice.h"

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QMessageBox>

namespace kv {

namespace {

void confirmReplace(QWidget* parent, const QString& title, const QString& path,
                    const QString& filter, const FileChosen& chosen) {
    auto* box = new QMessageBox(QMessageBox::Warning, title,
                                QObject::tr("%1 already exists.\nDo you want to replace it?")
                                    .arg(QDir::toNativeSeparators(path)),
                                QMessageBox::Yes | QMessageBox::No, parent);
    box->setObjectName(QStringLiteral("fileChoiceReplace"));
    box->setAttribute(Qt::WA_DeleteOnClose);
    // The captures are copies, since the references passed in are gone by the time the box is
    // answered. Any answer but Yes ends the whole choice: the file dialog has closed already and
    // is not shown again.
    QObject::connect(box, &QDialog::finished, box, [box, path, filter, chosen] {
        if (box->standardButton(box->clickedButton()) == QMessageBox::Yes) chosen(path, filter);
    });
    box->open();
}

QFileDialog* showFileDialog(QWidget* parent, const QString& title, const QString& start,
                            const QString& filters, QFileDialog::AcceptMode mode,
                            FileChosen chosen) {
    auto* dialog = new QFileDialog(parent, title, start, filters);
    dialog->setObjectName(QStringLiteral("fileChoice"));
    dialog->setAcceptMode(mode);
    // Opening accepts only a file that exists; saving must also allow a name that is not there
    // yet.
    dialog->setFileMode(mode == QFileDialog::AcceptOpen ? QFileDialog::ExistingFile
                                                        : QFileDialog::AnyFile);
    // The dialog's own replace question would run an event loop of its own.
    dialog->setOption(QFileDialog::DontConfirmOverwrite);
    // Deletion waits for the event loop, so the accepted handler can still read the selection. The
    // returned pointer must not be used once the dialog has closed.
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    // With the dialog as context the connection ends with it; a parent that is destroyed takes its
    // child dialog along, so the captured parent is not used afterwards.
    QObject::connect(dialog, &QDialog::accepted, dialog,
                     [dialog, parent, title, mode, chosen = std::move(chosen)] {
                         const QStringList files = dialog->selectedFiles();
                         // Calling an empty std::function would throw, so a missing callback stops
                         // here, before any replace question.
                         if (files.isEmpty() || !chosen) return;
                         const QString filter = dialog->selectedNameFilter();
                         if (mode == QFileDialog::AcceptSave && QFileInfo::exists(files.first()))
                             confirmReplace(parent, title, files.first(), filter, chosen);
                         else
                             chosen(files.first(), filter);
                     });
    dialog->open();
    return dialog;
}

} // namespace

QFileDialog* askSaveFile(QWidget* parent, const QString& title, const QString& start,
                         const QString& filters, FileChosen chosen) {
    return showFileDialog(parent, title, start, filters, QFileDialog::AcceptSave,
                          std::move(chosen));
}

// Never leads to the replace question, which depends on the save mode.
QFileDialog* askOpenFile(QWidget* parent, const QString& title, const QString& start,
                         const QString& filters, FileChosen chosen) {
    return showFileDialog(parent, title, start, filters, QFileDialog::AcceptOpen,
                          std::move(chosen));
}

} // namespace kv
