#pragma once

#include "commissioning/profile_diff.h"

#include <QAbstractTableModel>
#include <vector>

namespace kv {

// Setting / left / right rows of two profiles (or the meter and a profile),
// differences marked in a column of their own (readable without colour) and
// shaded. With `checkable`, each row has a check box and a result column.
class ProfileTableModel final : public QAbstractTableModel {
    Q_OBJECT
  public:
    enum Column { Setting, Left, Right, Differs, Result };

    ProfileTableModel(QString leftTitle, QString rightTitle, bool checkable,
                      QObject* parent = nullptr);

    // New rows; check boxes start ticked on the rows that differ.
    void setRows(std::vector<SettingDiff> rows);
    // The texts anew (the meter moved on), keeping the rows, their ticks and
    // the view's place; new rows when there were none.
    void updateValues(const ProfileSettings& left, const ProfileSettings& right);
    void setTitles(const QString& left, const QString& right);
    const std::vector<SettingDiff>& rows() const { return rows_; }

    std::vector<SettingRef> checkedRefs() const;
    void setAllChecked(bool differingOnly, bool on);
    void setCheckable(bool on); // off while an apply runs
    enum class Outcome { None, Pending, Applied, Refused, NotConfirmed };
    void setResult(SettingRef ref, Outcome outcome, const QString& text);
    QString resultText(SettingRef ref) const;
    Outcome outcome(SettingRef ref) const;

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role) override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

  private:
    int rowOf(SettingRef ref) const;

    QString leftTitle_, rightTitle_;
    bool checkable_;
    bool editable_ = true;
    std::vector<SettingDiff> rows_;
    std::vector<bool> checked_;
    std::vector<Outcome> outcomes_;
    std::vector<QString> results_;
};

} // namespace kv
