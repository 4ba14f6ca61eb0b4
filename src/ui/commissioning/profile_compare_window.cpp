/*
 * Compares two sets of settings, each side being either a profile file or the meter. openFile()
 * and useMeter() fill one side, 0 for left and 1 for right, and both end in refresh(), which
 * rebuilds the table and the summary from the two sides. A side that shows the meter is filled
 * again at each meterRead of the session, while a side with a file stays as it was read. Nothing
 * is written to the meter from here.
 */
#include "ui/commissioning/profile_compare_window.h"
#include "ui/file_choice.h"

#include "commissioning/profile_file.h"
#include "ui/commissioning/profile_session.h"
#include "ui/commissioning/profile_table_model.h"
#include "ui/commissioning/profile_table_view.h"
#include "ui/main_form.h"
#include "ui/message_presenter.h"

#include <QCheckBox>
#include <QFileDialog>
#include <QFileInfo>
#include <QGridLayout>
#include <QLabel>
#include <QPushButton>
#include <QTableView>

namespace kv {

ProfileCompareWindow::ProfileCompareWindow(ProfileSession& session, QWidget* parent)
    : QWidget(parent), session_(session),
      model_(new ProfileTableModel(tr("Left"), tr("Right"), false, this)) {
    setWindowTitle(tr("Compare settings"));
    setAccessibleName(windowTitle());
    const ProfileTable table = makeProfileTable(this, model_, QStringLiteral("profileCompareTable"),
                                                tr("Settings side by side"));
    summary_ = new QLabel(this);
    summary_->setObjectName(QStringLiteral("profileCompareSummary"));
    auto* grid = new QGridLayout(this);
    // The first index is the side, the second the kind of button: 0 opens a file, 1 takes the
    // meter.
    const char* names[2][2] = {{"profileCompareOpenLeft", "profileCompareMeterLeft"},
                               {"profileCompareOpenRight", "profileCompareMeterRight"}};
    // Alt+L / Alt+R open a side's profile, Alt+M / Alt+E take the meter.
    const QString captions[2][2] = {{tr("Open profile (&left)…"), tr("&Meter (left)")},
                                    {tr("Open profile (&right)…"), tr("M&eter (right)")}};
    for (int side = 0; side < 2; ++side) {
        auto* open = new QPushButton(captions[side][0], this);
        open->setObjectName(QLatin1String(names[side][0]));
        auto* meter = new QPushButton(captions[side][1], this);
        meter->setObjectName(QLatin1String(names[side][1]));
        // Each side takes two of the four columns: the left has 0 and 1, the right 2 and 3. The
        // table below spans all four.
        grid->addWidget(open, 0, 2 * side);
        grid->addWidget(meter, 0, 2 * side + 1);
        connect(open, &QPushButton::clicked, this, [this, side] { chooseFile(side); });
        connect(meter, &QPushButton::clicked, this, [this, side] { useMeter(side); });
    }
    grid->addWidget(table.view, 1, 0, 1, 4);
    grid->addWidget(summary_, 2, 0, 1, 3);
    grid->addWidget(table.onlyDifferences, 2, 3);
    resize(720, 560);
    connect(&session_, &ProfileSession::meterRead, this, [this] {
        for (int side = 0; side < 2; ++side)
            if (followsMeter_[std::size_t(side)])
                settings_[std::size_t(side)] = session_.meterSettings();
        refresh();
    });
    // The window starts with the meter on the left and, if the file still exists, the session's
    // last profile on the right.
    useMeter(0);
    if (QFileInfo::exists(session_.lastFile())) openFile(1, session_.lastFile());
    refresh();
}

bool ProfileCompareWindow::openFile(int side, const QString& path) {
    const ProfileReadResult r = readProfileFile(path);
    // A file that cannot be read leaves the side as it was, with its settings and title.
    if (!r.profile) {
        session_.form().messages().error(this,
                                         tr("%1 is not a settings profile.\n\n%2")
                                             .arg(QFileInfo(path).fileName(), r.error.text()));
        return false;
    }
    const std::size_t s = std::size_t(side);
    settings_[s] = r.profile->settings;
    // Without this the next meterRead would replace the file's settings with the meter's under the
    // file's title.
    followsMeter_[s] = false;
    titles_[s] = QFileInfo(path).fileName();
    session_.setLastFile(path);
    refresh();
    return true;
}

void ProfileCompareWindow::useMeter(int side) {
    const std::size_t s = std::size_t(side);
    followsMeter_[s] = true;
    // May be empty when the meter has not been read yet. The side follows the meter all the same,
    // so the next meterRead fills it.
    settings_[s] = session_.meterSettings();
    titles_[s] = tr("Meter now");
    refresh();
}

void ProfileCompareWindow::chooseFile(int side) {
    askOpenFile(this, tr("Open settings profile"), QFileInfo(session_.lastFile()).path(),
                tr("Settings profiles (*.json);;All files (*)"),
                [this, side](const QString& path, const QString&) { openFile(side, path); });
}

void ProfileCompareWindow::refresh() {
    model_->setTitles(titles_[0], titles_[1]);
    // With one side missing there is nothing to compare, so the table is emptied instead of
    // showing every setting as different.
    if (!settings_[0] || !settings_[1]) {
        model_->setRows({});
        summary_->setText(tr("Choose two profiles, or a profile and the meter (on line)."));
        return;
    }
    model_->updateValues(*settings_[0], *settings_[1]);
    int differing = 0;
    // Counts over the model's rows, so it has to follow updateValues(); each differing row adds 1.
    for (const SettingDiff& d : model_->rows())
        differing += d.differs;
    summary_->setText(differing == 0 ? tr("The two sides hold the same settings.")
                                     : tr("%1 setting(s) differ.").arg(differing));
}

QString ProfileCompareWindow::summary() const {
    return summary_->text();
}

} // namespace kv
