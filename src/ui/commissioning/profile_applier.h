#pragma once

#include "commissioning/profile_apply_plan.h"
#include "meter/meter_values.h"

#include <QObject>
#include <QString>
#include <vector>

namespace kv {

class MainForm;

// Writes the chosen rows of a profile through the window's own commands: for
// each step it sets the controls and presses the buttons (their checks and
// questions run, the poll pass sends the writes in its order), then waits for
// a complete pass after the writes and compares what the meter reads back.
class ProfileApplier final : public QObject {
    Q_OBJECT
  public:
    enum class State { Waiting, Raised, Sent, Applied, Refused, NotConfirmed };
    struct Row {
        SettingRef ref;
        State state = State::Waiting;
        QString why; // refused or not confirmed: the reason; applied: empty
        int sentInPass = -1;
    };

    // What the operator answered to the one question about the groups that
    // may lose their stored intervals (groupsThatMayClear()).
    struct GroupConsent {
        std::vector<int> groups; // asked about
        bool yes = false;
    };

    ProfileApplier(MainForm& form, const ProfileSettings& meterNow, const ProfileSettings& profile,
                   const std::vector<SettingRef>& chosen, GroupConsent consent,
                   QObject* parent = nullptr);

    void start();
    // Stops: rows not yet sent are refused; their raised flags are lowered.
    void cancel();
    bool finished() const { return finished_; }
    const std::vector<Row>& rows() const { return rows_; }
    // Where the apply stands, for the window's progress line.
    QString progressText() const;

  signals:
    void rowChanged(kv::SettingRef ref);
    void progressed();

  private:
    void onPassEnded(const MeterValues& pass);
    void raiseStep();
    void advance();
    void markSent();
    void settle(Row& row, State state, const QString& why = {});

    MainForm& form_;
    ProfileSettings planned_;
    std::vector<std::vector<SettingRef>> steps_;
    std::vector<Row> rows_;
    GroupConsent consent_;
    std::size_t step_ = 0;
    int passes_ = 0;
    bool raising_ = false;
    bool finished_ = false;
};

} // namespace kv
