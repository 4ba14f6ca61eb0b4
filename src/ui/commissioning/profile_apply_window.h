#pragma once

#include "commissioning/profile_diff.h"
#include "ui/commissioning/profile_applier.h"

#include <QWidget>
#include <optional>

class QLabel;
class QPushButton;
class QTableView;

namespace kv {

class ProfileSession;
class ProfileTableModel;

// "Apply settings to meter…": the meter now against a profile, a tick per
// row, and after the apply the result of each row.
class ProfileApplyWindow final : public QWidget {
    Q_OBJECT
  public:
    explicit ProfileApplyWindow(ProfileSession& session, QWidget* parent = nullptr);

    // Opens a profile; a bad one is refused with a message naming the field
    // and leaves nothing to apply.
    bool openFile(const QString& path);
    ProfileTableModel& model() { return *model_; }
    QPushButton* applyButton() { return apply_; }
    ProfileApplier* applier() { return applier_; }
    QString progressText() const;

  private:
    void chooseFile();
    // Writes the ticked settings once the operator said Yes.
    // Asks about the groups that may clear, then starts the writes.
    void applyChosen(const std::vector<SettingRef>& chosen);
    void startApplier(const std::vector<SettingRef>& chosen,
                      const ProfileApplier::GroupConsent& consent);
    void showMeter();
    void startApply();
    void showRow(const SettingRef& ref);
    void setIdle(bool idle);

    ProfileSession& session_;
    std::optional<SettingsProfile> profile_;
    ProfileTableModel* model_;
    ProfileApplier* applier_ = nullptr;
    bool meterCompared_ = false; // the rows hold the meter's values, not blanks
    QLabel *source_, *progress_;
    QTableView* view_;
    QPushButton *open_, *tickDiffering_, *untickAll_, *apply_, *stop_;
};

} // namespace kv
