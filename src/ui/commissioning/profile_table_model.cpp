/*
 * Presents a list of setting differences as a table, with optional check boxes and a result
 * column. rows_, checked_, outcomes_ and results_ run in parallel, one entry per row: setRows
 * sizes all four together, and the other methods change entries but not their number. Callers name
 * a row by its SettingRef, which rowOf turns into an index.
 */
#include "ui/commissioning/profile_table_model.h"

#include <QBrush>
#include <QColor>

namespace kv {

ProfileTableModel::ProfileTableModel(QString leftTitle, QString rightTitle, bool checkable,
                                     QObject* parent)
    : QAbstractTableModel(parent), leftTitle_(std::move(leftTitle)),
      rightTitle_(std::move(rightTitle)), checkable_(checkable) {}

// Ticks and results belong to the old rows and go with them. The reset also makes views drop their
// selection, which is why updateValues avoids it.
void ProfileTableModel::setRows(std::vector<SettingDiff> rows) {
    beginResetModel();
    rows_ = std::move(rows);
    checked_.assign(rows_.size(), false);
    for (std::size_t i = 0; i < rows_.size(); ++i)
        checked_[i] = rows_[i].differs;
    outcomes_.assign(rows_.size(), Outcome::None);
    results_.assign(rows_.size(), QString());
    endResetModel();
}

// checked_ is left alone, so a row that no longer differs stays ticked, and one that starts to
// differ is not ticked by itself.
void ProfileTableModel::updateValues(const ProfileSettings& left, const ProfileSettings& right) {
    // An empty table has no refs to look up and no last row for dataChanged to name.
    if (rows_.empty()) {
        setRows(diffSettings(left, right));
        return;
    }
    for (SettingDiff& r : rows_) {
        r.left = settingText(left, r.ref);
        r.right = settingText(right, r.ref);
        // Compares the settings themselves, not the two texts made above.
        r.differs = !sameSetting(left, right, r.ref);
    }
    emit dataChanged(index(0, Left), index(rowCount() - 1, Differs));
}

void ProfileTableModel::setTitles(const QString& left, const QString& right) {
    leftTitle_ = left;
    rightTitle_ = right;
    emit headerDataChanged(Qt::Horizontal, Left, Right);
}

std::vector<SettingRef> ProfileTableModel::checkedRefs() const {
    std::vector<SettingRef> out;
    for (std::size_t i = 0; i < rows_.size(); ++i)
        if (checked_[i]) out.push_back(rows_[i].ref);
    return out;
}

// With `on` false every tick is cleared, whatever `differingOnly` says. With both true, rows that
// agree lose their tick as well.
void ProfileTableModel::setAllChecked(bool differingOnly, bool on) {
    for (std::size_t i = 0; i < rows_.size(); ++i)
        checked_[i] = on && (!differingOnly || rows_[i].differs);
    if (!rows_.empty()) emit dataChanged(index(0, Setting), index(rowCount() - 1, Setting));
}

void ProfileTableModel::setCheckable(bool on) {
    // Only editable_ changes, so the boxes stay in view with their ticks; checkable_ decides
    // whether they exist and is fixed at construction.
    editable_ = on;
    if (!rows_.empty()) emit dataChanged(index(0, Setting), index(rowCount() - 1, Setting));
}

int ProfileTableModel::rowOf(SettingRef ref) const {
    for (std::size_t i = 0; i < rows_.size(); ++i)
        if (rows_[i].ref == ref) return int(i);
    // For a ref that is not in the table setResult does nothing, and resultText and outcome answer
    // with an empty text and None.
    return -1;
}

void ProfileTableModel::setResult(SettingRef ref, Outcome outcome, const QString& text) {
    const int row = rowOf(ref);
    if (row < 0) return;
    outcomes_[std::size_t(row)] = outcome;
    results_[std::size_t(row)] = text;
    emit dataChanged(index(row, Setting), index(row, Result));
}

QString ProfileTableModel::resultText(SettingRef ref) const {
    const int row = rowOf(ref);
    return row < 0 ? QString() : results_[std::size_t(row)];
}

ProfileTableModel::Outcome ProfileTableModel::outcome(SettingRef ref) const {
    const int row = rowOf(ref);
    return row < 0 ? Outcome::None : outcomes_[std::size_t(row)];
}

int ProfileTableModel::rowCount(const QModelIndex& parent) const {
    // A valid parent is a cell, and cells of a flat table have no children.
    return parent.isValid() ? 0 : int(rows_.size());
}

int ProfileTableModel::columnCount(const QModelIndex& parent) const {
    // The enum values are the column numbers, so the count is the last one shown plus one: 5 with
    // check boxes, 4 without.
    return parent.isValid() ? 0 : (checkable_ ? Result + 1 : Differs + 1);
}

QVariant ProfileTableModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= rowCount()) return {};
    const std::size_t row = std::size_t(index.row());
    const SettingDiff& r = rows_[row];
    if (role == Qt::CheckStateRole && checkable_ && index.column() == Setting)
        return checked_[row] ? Qt::Checked : Qt::Unchecked;
    if (role == Qt::BackgroundRole) {
        // The result cell is shaded by outcome alone: a differing row that was applied is green
        // here and yellow in its other columns. None and Pending get no shade.
        if (index.column() == Result) {
            switch (outcomes_[row]) {
            case Outcome::Applied:
                return QBrush(QColor(200, 240, 200));
            case Outcome::Refused:
            case Outcome::NotConfirmed:
                return QBrush(QColor(255, 200, 200));
            default:
                return {};
            }
        }
        return r.differs ? QVariant(QBrush(QColor(255, 240, 190))) : QVariant();
    }
    // Screen readers get the same text as the cell shows.
    if (role != Qt::DisplayRole && role != Qt::AccessibleTextRole) return {};
    switch (index.column()) {
    case Setting:
        return r.label;
    case Left:
        return r.left;
    case Right:
        return r.right;
    case Differs:
        return r.differs ? tr("differs") : QString();
    case Result:
        return results_[row];
    }
    return {};
}

bool ProfileTableModel::setData(const QModelIndex& index, const QVariant& value, int role) {
    // Refuses the tick while editable_ is off even if a caller bypasses the view, which goes by
    // flags().
    if (!checkable_ || !editable_ || role != Qt::CheckStateRole || index.column() != Setting)
        return false;
    checked_[std::size_t(index.row())] = value.toInt() == Qt::Checked;
    emit dataChanged(index, index, {Qt::CheckStateRole});
    return true;
}

QVariant ProfileTableModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole) return {};
    switch (section) {
    case Setting:
        return tr("Setting");
    case Left:
        return leftTitle_;
    case Right:
        return rightTitle_;
    case Differs:
        return tr("Difference");
    case Result:
        return tr("Result");
    }
    return {};
}

Qt::ItemFlags ProfileTableModel::flags(const QModelIndex& index) const {
    Qt::ItemFlags f = QAbstractTableModel::flags(index);
    if (checkable_ && index.column() == Setting && editable_) f |= Qt::ItemIsUserCheckable;
    return f;
}

} // namespace kv
