#pragma once

#include <QString>
#include <QStringList>
#include <optional>

namespace kv {

inline constexpr char kLpListWaitText[] = "Wait!! Setting 'Start no' & 'Stop no'";
inline constexpr char kLpOverValidLimitText[] = "Over Interval Valid limit";

// The group of `Combo_LP_Read_Group_Sel` as the poll pass reads it: the text's
// number 1 is group index 0, anything else group index 1.
int lpGroupFromSelectorText(const QString& text);
// The group as the event handlers read it: list index 0 is group index 0.
inline int lpGroupFromListIndex(int index) {
    return index == 0 ? 0 : 1;
}

// What `Refresh_LP_Interval_Lists` does to the start and stop lists.
struct LpListRefresh {
    bool disableWhile = false; // disable both boxes during the change, enable after
    bool rebuild = false;      // remove every item of both lists first
    QStringList items;         // then append these to each list (one batch)
    bool textsToOne = false;   // then set the text of each box to "1"
    int listedCount = 0;       // the new LP_Listed_Count
};
// Plan for the valid-interval text of the selected group; nothing to do when
// that text holds no number (or a negative one).
std::optional<LpListRefresh> planIntervalListRefresh(const QString& validText, int listedCount);

// The parameter-block list check: the status text when the lists are not in
// step with the group's valid intervals.
std::optional<QString> lpListCheckText(const QString& validText, int listedCount);

// `Combo_LP_Start_No_Click` / `Combo_LP_Stop_No_Click`: the new stop text when
// the start number is above the stop number.
std::optional<QString> lpStopTextAfterPick(const QString& startText, const QString& stopText);

// `Combo_LP_Start_No_Validate` / `Combo_LP_Stop_No_Validate`.
struct LpIntervalRefusal {
    QString message; // "Over Interval Valid limit", title "Error", critical icon
    QString newText; // "1"
};
std::optional<LpIntervalRefusal> lpValidateIntervalText(const QString& text,
                                                        const QString& validText);

// `Combo_LP_Read_Group_Sel_Click`: a group whose valid box was never filled
// shows "1" and the lists count as holding one interval.
struct LpGroupDefault {
    QString validText = QStringLiteral("1");
    int listedCount = 1;
};
std::optional<LpGroupDefault> lpGroupSelectDefault(const QString& validText);

// `Combo_LP_Read_Group_Sel1_Click`: a begin count of 0 becomes 1 (and is
// stored); both begin-interval lists become "1".."N" with the first selected.
struct LpBeginLists {
    double beginCount = 0; // the value to store back
    QStringList items;
    int selectIndex = -1; // 0 when the lists are not empty
};
LpBeginLists lpBeginLists(double beginCount);

} // namespace kv
