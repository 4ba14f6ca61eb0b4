#pragma once

#include "commissioning/profile_data.h"

#include <QWidget>
#include <array>
#include <optional>

class QLabel;

namespace kv {

class ProfileSession;
class ProfileTableModel;

// "Compare…": two profiles, or a profile and the meter, side by side.
class ProfileCompareWindow final : public QWidget {
    Q_OBJECT
  public:
    explicit ProfileCompareWindow(ProfileSession& session, QWidget* parent = nullptr);

    // Side 0 is the left column, 1 the right. A bad file is refused with a
    // message naming the field and leaves the side as it was.
    bool openFile(int side, const QString& path);
    void useMeter(int side);
    ProfileTableModel& model() { return *model_; }
    QString summary() const;

  private:
    void chooseFile(int side);
    void refresh();

    ProfileSession& session_;
    ProfileTableModel* model_;
    std::array<std::optional<ProfileSettings>, 2> settings_;
    std::array<QString, 2> titles_;
    std::array<bool, 2> followsMeter_{false, false};
    QLabel* summary_;
};

} // namespace kv
