#pragma once

#include <QString>

class QCheckBox;
class QTableView;
class QWidget;

namespace kv {

class ProfileTableModel;

// The table of a profile window over `model`, with an "Only differences"
// check box that hides the rows both sides agree on.
struct ProfileTable {
    QTableView* view;
    QCheckBox* onlyDifferences;
};
ProfileTable makeProfileTable(QWidget* parent, ProfileTableModel* model, const QString& name,
                              const QString& accessibleName);

} // namespace kv
