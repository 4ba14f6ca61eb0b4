/*
 * Carries a profile apply through step by step. The constructor works out the planned settings and
 * one row per setting, start() raises the first step, and from then on MainForm::pollPassEnded
 * moves the rows along. A row becomes Raised once its command's pending flag is up, Sent once that
 * flag has gone down, and Applied or NotConfirmed when a later pass is compared. The next step is
 * raised when no row is Raised or Sent, so a refusal does not stop the rest. Listeners connect
 * before start(), which can already emit results.
 */
#include "ui/commissioning/profile_applier.h"

#include "commissioning/profile_from_meter.h"
#include "settings/setting_values.h"
#include "ui/commissioning/profile_form_controls.h"
#include "ui/design_control.h"
#include "ui/main_form.h"

#include <QComboBox>
#include <QLineEdit>

namespace kv {

ProfileApplier::ProfileApplier(MainForm& form, const ProfileSettings& meterNow,
                               const ProfileSettings& profile,
                               const std::vector<SettingRef>& chosen, GroupConsent consent,
                               QObject* parent)
    : QObject(parent), form_(form), planned_(plannedSettings(meterNow, profile, chosen)),
      steps_(applySteps(chosen)), consent_(std::move(consent)) {
    // Flattens the steps in the order they are raised; -1 marks a row that no pass has sent yet.
    for (const auto& step : steps_)
        for (SettingRef ref : step)
            rows_.push_back(Row{ref, State::Waiting, {}, -1});
    connect(&form, &MainForm::pollPassEnded, this, &ProfileApplier::onPassEnded);
}

void ProfileApplier::settle(Row& row, State state, const QString& why) {
    row.state = state;
    row.why = why;
    emit rowChanged(row.ref);
}

void ProfileApplier::start() {
    // Without a step, steps_[0] in raiseStep() would be out of range, so an empty apply finishes
    // at once.
    if (steps_.empty()) {
        finished_ = true;
        emit progressed();
        return;
    }
    raiseStep();
}

void ProfileApplier::raiseStep() {
    // A press may open a question, and poll passes can end while it is open. With this flag up
    // onPassEnded() only counts them, so no row is judged and no further step is raised from
    // inside the loop below.
    raising_ = true;
    const std::vector<SettingRef>& step = steps_[step_];
    // One press per command: a group's rows share one block write.
    std::vector<PendingCommand> commands;
    for (SettingRef ref : step)
        if (std::find(commands.begin(), commands.end(), commandOf(ref)) == commands.end())
            commands.push_back(commandOf(ref));
    for (PendingCommand command : commands) {
        // Touches only rows of this step that are still Waiting: rows of another step stay as they
        // are, and a row already settled keeps its result.
        const auto settleAll = [&](State state, const QString& why) {
            for (Row& r : rows_)
                if (commandOf(r.ref) == command && r.state == State::Waiting &&
                    std::find(step.begin(), step.end(), r.ref) != step.end())
                    settle(r, state, why);
        };
        if (!form_.isOnLine()) {
            settleAll(State::Refused, tr("the tool is off line"));
            continue;
        }
        const bool isGroupCommand =
            command == PendingCommand::LP_G1_Set || command == PendingCommand::LP_G2_Set;
        // Means something only together with isGroupCommand, since every command other than
        // LP_G1_Set gives 1 here.
        const int group = command == PendingCommand::LP_G1_Set ? 0 : 1;
        const bool asked =
            isGroupCommand && std::find(consent_.groups.begin(), consent_.groups.end(), group) !=
                                  consent_.groups.end();
        // A NO refuses this group's command alone. With consent for groups {1} answered NO,
        // LP_G2_Set is refused here, while LP_G1_Set, about which nothing was asked, is pressed as
        // usual.
        if (asked && !consent_.yes) {
            settleAll(State::Refused,
                      tr("answered NO to \"%1\"").arg(kDeleteLoadProfileQuestion.trimmed()));
            continue;
        }
        int displayPosition = 0; // a step holds at most one display position
        for (SettingRef ref : step)
            if (ref.id == SettingId::DisplayItem) displayPosition = ref.index;
        if (const auto why = setControlsFor(form_, command, planned_, displayPosition)) {
            settleAll(State::Refused, *why);
            continue;
        }
        if (asked) {
            // Confirmed before the apply began: the press's own question
            // would ask the same again.
            form_.raiseConfirmed(command);
            settleAll(State::Raised, {});
            continue;
        }
        const QComboBox* counter = designControl<QComboBox>(
            form_, group == 0 ? "Combo_G1_Setting" : "Combo_G2_Setting", 0);
        // Read before the press; it only chooses the wording if the press is refused.
        const bool asks =
            isGroupCommand &&
            groupSettingNeedsConfirmation(
                counter->currentText(),
                designControl<QLineEdit>(form_, "Text_LP_Data_Counter", group)->text());
        pressButtonFor(form_, command);
        // The pending flag, not the press itself, tells whether the window accepted the command.
        if (form_.pendingFlags().*pendingFlag(command))
            settleAll(State::Raised, {});
        else
            settleAll(State::Refused,
                      asks ? tr("answered NO to \"%1\"").arg(kDeleteLoadProfileQuestion.trimmed())
                           : tr("the window's own check did not accept it"));
    }
    raising_ = false;
    // A pass may have run while a question was open and sent some already.
    markSent();
    emit progressed();
    advance();
}

// A lowered flag means the command has left the queue. The pass number is kept because that pass
// may have read the meter before the write: a row sent in pass 5 is compared from pass 6 on, when
// 5 < 6 holds.
void ProfileApplier::markSent() {
    for (Row& r : rows_)
        if (r.state == State::Raised && !(form_.pendingFlags().*pendingFlag(commandOf(r.ref)))) {
            r.state = State::Sent;
            r.sentInPass = passes_;
            emit rowChanged(r.ref);
        }
}

void ProfileApplier::onPassEnded(const MeterValues& pass) {
    if (finished_) return;
    // Counted even while a step is being raised, so that markSent() at the end of raiseStep()
    // stamps its rows with the latest pass.
    ++passes_;
    if (raising_) return; // the rows are looked at once the step is raised
    // A pass that yields no settings leaves the rows Sent, to be compared with a later one.
    if (const std::optional<ProfileSettings> back = settingsFromPass(pass))
        for (Row& r : rows_)
            if (r.state == State::Sent && r.sentInPass < passes_) {
                if (sameSetting(*back, planned_, r.ref))
                    settle(r, State::Applied);
                else
                    settle(r, State::NotConfirmed,
                           tr("the meter reads back %1").arg(settingText(*back, r.ref)));
            }
    // A line change the meter did not follow leaves it silent: no pass will
    // read these back until the operator finds the meter again.
    if (!form_.isOnLine())
        for (Row& r : rows_)
            if (r.state == State::Sent && isLineSetting(r.ref) && r.sentInPass < passes_)
                settle(r, State::NotConfirmed,
                       tr("the meter did not answer at the new line settings; the tool went off "
                          "line"));
    markSent();
    emit progressed();
    advance();
}

// Waiting rows do not hold the apply back, as they belong to steps not raised yet. When every
// command of the next step is refused at once, raiseStep() comes back here and the apply moves on
// without waiting for a pass.
void ProfileApplier::advance() {
    for (const Row& r : rows_)
        if (r.state == State::Raised || r.state == State::Sent) return;
    if (step_ + 1 < steps_.size()) {
        ++step_;
        raiseStep();
        return;
    }
    finished_ = true;
    emit progressed();
}

void ProfileApplier::cancel() {
    if (finished_) return;
    for (Row& r : rows_) {
        // Has to come before settle(), which overwrites the state tested here. A Sent row can no
        // longer be withdrawn, so it ends as NotConfirmed instead of Refused.
        if (r.state == State::Raised) form_.withdraw(commandOf(r.ref));
        if (r.state == State::Waiting || r.state == State::Raised)
            settle(r, State::Refused, tr("cancelled before it was sent"));
        else if (r.state == State::Sent)
            settle(r, State::NotConfirmed, tr("cancelled before a pass read it back"));
    }
    finished_ = true;
    emit progressed();
}

QString ProfileApplier::progressText() const {
    int applied = 0, refused = 0, unconfirmed = 0, open = 0;
    // Each comparison adds 0 or 1. The open count takes in the Waiting rows of later steps too,
    // not just those of the current one.
    for (const Row& r : rows_) {
        applied += r.state == State::Applied;
        refused += r.state == State::Refused;
        unconfirmed += r.state == State::NotConfirmed;
        open += r.state == State::Waiting || r.state == State::Raised || r.state == State::Sent;
    }
    const QString counts =
        tr("%1 applied, %2 refused, %3 not confirmed").arg(applied).arg(refused).arg(unconfirmed);
    if (finished_) return tr("Done: %1.").arg(counts);
    const QString line =
        form_.isOnLine() ? QString() : tr(" The tool is off line: the writes wait for it.");
    return tr("Step %1 of %2: %3 setting(s) waiting for the poll pass (%4).%5")
        .arg(step_ + 1)
        .arg(steps_.size())
        .arg(open)
        .arg(counts, line);
}

} // namespace kv
