/*
 * Shows a profile beside the meter's settings, lets the operator tick rows, and hands the ticked
 * ones to a ProfileApplier. Data comes in two ways: openFile() brings the profile, and the
 * session's meterRead signal brings the meter's values through showMeter(). A press of Apply runs
 * startApply(), applyChosen() and startApplier() in turn, with a question between them where one
 * is needed, and each checks the profile, the meter's settings and the line again. While an
 * applier runs, the table is not refreshed from the meter and setIdle(false) keeps the ticks and
 * the file fixed.
 */
#include "ui/commissioning/profile_apply_window.h"
#include "ui/file_choice.h"

#include "commissioning/profile_file.h"
#include "ui/commissioning/profile_applier.h"
#include "ui/commissioning/profile_session.h"
#include "ui/commissioning/profile_table_model.h"
#include "ui/commissioning/profile_table_view.h"
#include "ui/main_form.h"
#include "ui/message_presenter.h"

#include <QCheckBox>
#include <QFileDialog>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QTableView>
#include <QVBoxLayout>

namespace kv {

namespace {

// The parent owns the button; the object name gives it a fixed handle that does not depend on the
// translated caption.
QPushButton* button(QWidget* parent, const QString& text, const char* name) {
    auto* b = new QPushButton(text, parent);
    b->setObjectName(QLatin1String(name));
    return b;
}

// Waiting, Raised and Sent all count as Pending; resultText() is what tells them apart for the
// operator.
ProfileTableModel::Outcome outcomeOf(ProfileApplier::State s) {
    switch (s) {
    case ProfileApplier::State::Applied:
        return ProfileTableModel::Outcome::Applied;
    case ProfileApplier::State::Refused:
        return ProfileTableModel::Outcome::Refused;
    case ProfileApplier::State::NotConfirmed:
        return ProfileTableModel::Outcome::NotConfirmed;
    default:
        return ProfileTableModel::Outcome::Pending;
    }
}

QString resultText(const ProfileApplier::Row& r) {
    switch (r.state) {
    case ProfileApplier::State::Waiting:
        return QObject::tr("waiting for the writes before it");
    case ProfileApplier::State::Raised:
        return QObject::tr("waiting for the poll pass to send it");
    case ProfileApplier::State::Sent:
        return QObject::tr("sent; waiting for the meter's read-back");
    case ProfileApplier::State::Applied:
        return QObject::tr("applied");
    case ProfileApplier::State::Refused:
        return QObject::tr("refused: %1").arg(r.why);
    case ProfileApplier::State::NotConfirmed:
        return QObject::tr("not confirmed: %1").arg(r.why);
    }
    // Reached only by a value outside the enumerators. The switch has no default, so a compiler
    // that checks enum switches can point out a new state left without a text.
    return {};
}

} // namespace

ProfileApplyWindow::ProfileApplyWindow(ProfileSession& session, QWidget* parent)
    : QWidget(parent), session_(session),
      model_(new ProfileTableModel(tr("Meter now"), tr("Profile"), true, this)) {
    setWindowTitle(tr("Apply settings to meter"));
    setAccessibleName(windowTitle());
    source_ = new QLabel(tr("No profile opened."), this);
    source_->setObjectName(QStringLiteral("profileSource"));
    source_->setWordWrap(true);
    open_ = button(this, tr("&Open profile…"), "profileOpen");
    tickDiffering_ = button(this, tr("Tick &differences"), "profileTickDiffering");
    untickAll_ = button(this, tr("&Untick all"), "profileUntickAll");
    apply_ = button(this, tr("&Apply to meter"), "profileApply");
    stop_ = button(this, tr("&Stop"), "profileStop");
    progress_ = new QLabel(this);
    progress_->setObjectName(QStringLiteral("profileProgress"));
    progress_->setWordWrap(true);
    const ProfileTable table = makeProfileTable(this, model_, QStringLiteral("profileApplyTable"),
                                                tr("Settings: meter now and profile"));
    view_ = table.view;

    auto* top = new QHBoxLayout;
    top->addWidget(source_, 1);
    top->addWidget(open_);
    auto* bottom = new QHBoxLayout;
    bottom->addWidget(tickDiffering_);
    bottom->addWidget(untickAll_);
    bottom->addWidget(table.onlyDifferences);
    bottom->addStretch(1);
    bottom->addWidget(stop_);
    bottom->addWidget(apply_);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addWidget(view_, 1);
    layout->addWidget(progress_);
    layout->addLayout(bottom);
    resize(720, 560);

    connect(open_, &QPushButton::clicked, this, &ProfileApplyWindow::chooseFile);
    connect(tickDiffering_, &QPushButton::clicked, this,
            [this] { model_->setAllChecked(true, true); });
    connect(untickAll_, &QPushButton::clicked, this,
            [this] { model_->setAllChecked(false, false); });
    connect(apply_, &QPushButton::clicked, this, &ProfileApplyWindow::startApply);
    // There is no applier before the first apply, and cancel() does nothing on one that has
    // finished.
    connect(stop_, &QPushButton::clicked, this, [this] {
        if (applier_) applier_->cancel();
    });
    connect(&session_, &ProfileSession::meterRead, this, &ProfileApplyWindow::showMeter);
    // Needs the buttons, the progress label and the model, so it comes after all of them are made.
    // Opening the last file follows, and sets the state again for the profile it finds.
    setIdle(true);
    if (!session_.lastFile().isEmpty() && QFileInfo::exists(session_.lastFile()))
        openFile(session_.lastFile());
}

bool ProfileApplyWindow::openFile(const QString& path) {
    const ProfileReadResult r = readProfileFile(path);
    // A file that cannot be read also drops the profile opened before it, so that Apply cannot
    // write settings other than those of the file just chosen. The session's last file stays as it
    // was.
    if (!r.profile) {
        profile_.reset();
        model_->setRows({});
        source_->setText(tr("No profile opened."));
        setIdle(true);
        session_.form().messages().error(
            this, tr("%1 is not a settings profile this tool can apply. Nothing is written to the "
                     "meter.\n\n%2")
                      .arg(QFileInfo(path).fileName(), r.error.text()));
        return false;
    }
    profile_ = r.profile;
    // Kept in the session, so the compare window and the next file dialog start from the same
    // file.
    session_.setLastFile(path);
    source_->setText(tr("Profile %1: meter %2, saved %3 by version %4.")
                         .arg(QFileInfo(path).fileName(), profile_->meterSerial,
                              profile_->savedAt.toString(Qt::ISODate), profile_->toolVersion));
    // The last apply's results belong to the old rows. With the pointer null, setIdle() shows its
    // hints again in place of the old applier's counts.
    delete applier_;
    applier_ = nullptr;
    const std::optional<ProfileSettings> meter = session_.meterSettings();
    // Before the meter has been read the profile is compared with default settings, so the
    // differences found say nothing about the meter. That is why meterCompared_ stays false and
    // the ticks are cleared until showMeter() has real values.
    model_->setRows(diffSettings(meter.value_or(ProfileSettings{}), profile_->settings));
    meterCompared_ = meter.has_value();
    if (!meter) model_->setAllChecked(false, false);
    showMeter();
    return true;
}

void ProfileApplyWindow::chooseFile() {
    askOpenFile(this, tr("Open settings profile"), QFileInfo(session_.lastFile()).path(),
                tr("Settings profiles (*.json);;All files (*)"),
                [this](const QString& path, const QString&) { openFile(path); });
}

void ProfileApplyWindow::showMeter() {
    // During an apply the rows keep the meter's values from before the writes, beside the result
    // of each row. The first meterRead after the applier has finished brings them up to date.
    if (!profile_ || (applier_ && !applier_->finished())) return;
    const std::optional<ProfileSettings> meter = session_.meterSettings();
    if (!meter) {
        setIdle(true);
        return;
    }
    model_->updateValues(*meter, profile_->settings);
    // Opened before the meter was read: tick what differs once it is.
    if (!meterCompared_) model_->setAllChecked(true, true);
    // Set after the test above, so the automatic ticking happens once per opened profile and later
    // reads do not tick rows the operator has unticked.
    meterCompared_ = true;
    setIdle(true);
}

// Apply needs both a profile and the meter's settings, while ticking needs only a profile. With a
// profile open and no meter read yet, the rows can be ticked but Apply stays disabled. Stop is
// enabled exactly when the rest is not.
void ProfileApplyWindow::setIdle(bool idle) {
    const bool ready = profile_.has_value() && session_.meterSettings().has_value();
    apply_->setEnabled(idle && ready);
    tickDiffering_->setEnabled(idle && profile_.has_value());
    untickAll_->setEnabled(idle && profile_.has_value());
    open_->setEnabled(idle);
    stop_->setEnabled(!idle);
    model_->setCheckable(idle);
    // The hints are for the time before an apply. Once an applier exists its own text is shown,
    // even when it has finished, so the final counts stay readable.
    if (idle && !applier_)
        progress_->setText(!profile_ ? tr("Open a profile to compare it with the meter.")
                           : ready   ? tr("Tick the settings to write and press Apply to meter.")
                                     : tr("Go on line: the meter's settings come with the first "
                                            "complete poll pass."));
    else if (applier_)
        progress_->setText(applier_->progressText());
}

QString ProfileApplyWindow::progressText() const {
    return progress_->text();
}

void ProfileApplyWindow::startApply() {
    const std::optional<ProfileSettings> meter = session_.meterSettings();
    if (!profile_ || !meter) return;
    MessagePresenter& messages = session_.form().messages();
    // Taken at the press and copied into the callback below, so the answer applies to the rows
    // that were ticked when the question was put.
    const std::vector<SettingRef> chosen = model_->checkedRefs();
    if (chosen.empty()) {
        messages.error(this, tr("No setting is ticked: nothing to write."));
        return;
    }
    if (!session_.form().isOnLine()) {
        messages.error(this, tr("The tool is off line: go on line first."));
        return;
    }
    messages.question(this, tr("Apply settings to meter"),
                      tr("Write %1 setting(s) of the profile to the meter? The Modbus "
                         "address, baud rate and stop bits go last.")
                          .arg(chosen.size()),
                      [this, chosen](bool yes) {
                          if (yes) applyChosen(chosen);
                      });
}

void ProfileApplyWindow::applyChosen(const std::vector<SettingRef>& chosen) {
    // The answer may come after the tool went off line or the meter's
    // settings were lost: the same conditions as at the press.
    const std::optional<ProfileSettings> meter = session_.meterSettings();
    if (!profile_ || !meter) return;
    if (!session_.form().isOnLine()) {
        session_.form().messages().error(this, tr("The tool is off line: go on line first."));
        return;
    }
    // A new data counter or interval may make the meter delete a group's
    // stored intervals: one question for all such groups before any write.
    ProfileApplier::GroupConsent consent;
    // Worked out from the meter's settings as they are now, not as they were at the press, since a
    // pass may have changed them while the question was open.
    const ProfileSettings planned = plannedSettings(*meter, profile_->settings, chosen);
    consent.groups = groupsThatMayClear(*meter, planned, chosen);
    if (consent.groups.empty()) {
        startApplier(chosen, consent);
        return;
    }
    // A NO here does not call the apply off. The applier still starts, refuses the commands of the
    // groups asked about and writes the other chosen settings. The lambda is mutable because it
    // fills in its own copy of the consent.
    session_.form().messages().question(this, tr("Apply settings to meter"),
                                        clearingQuestion(*meter, planned, consent.groups),
                                        [this, chosen, consent](bool yes) mutable {
                                            consent.yes = yes;
                                            startApplier(chosen, consent);
                                        });
}

void ProfileApplyWindow::startApplier(const std::vector<SettingRef>& chosen,
                                      const ProfileApplier::GroupConsent& consent) {
    // Checked once more, because the question about the groups may have stayed open for some time.
    const std::optional<ProfileSettings> meter = session_.meterSettings();
    if (!profile_ || !meter) return;
    if (!session_.form().isOnLine()) {
        session_.form().messages().error(this, tr("The tool is off line: go on line first."));
        return;
    }
    delete applier_;
    applier_ =
        new ProfileApplier(session_.form(), *meter, profile_->settings, chosen, consent, this);
    // Clears the results of every row, including those not chosen this time, which would otherwise
    // still show the outcome of an earlier apply.
    for (std::size_t i = 0; i < model_->rows().size(); ++i)
        model_->setResult(model_->rows()[i].ref, ProfileTableModel::Outcome::None, QString());
    // Both connections have to be in place before start(), which may refuse rows or even finish
    // before it returns.
    connect(applier_, &ProfileApplier::rowChanged, this, &ProfileApplyWindow::showRow);
    connect(applier_, &ProfileApplier::progressed, this, [this] {
        progress_->setText(applier_->progressText());
        if (applier_->finished()) setIdle(true);
    });
    // Comes after applier_ is set, because the progress text is then taken from the applier. The
    // loop below shows the chosen rows as waiting before the first of them is raised.
    setIdle(false);
    for (const ProfileApplier::Row& r : applier_->rows())
        showRow(r.ref);
    applier_->start();
}

void ProfileApplyWindow::showRow(const SettingRef& ref) {
    // Looks the row up by its setting; one that is not part of this apply is left untouched.
    for (const ProfileApplier::Row& r : applier_->rows())
        if (r.ref == ref) model_->setResult(ref, outcomeOf(r.state), resultText(r));
}

} // namespace kv
