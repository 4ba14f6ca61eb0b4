// The profile table: which rows differ between two profiles, their texts, and
// the passes an apply writes the chosen rows in.
#include "commissioning/profile_apply_plan.h"
#include "commissioning/profile_diff.h"
#include "modbus/float_codec.h"
#include "settings/input_checks.h"
#include "settings/setting_values.h"

#include <QTest>
#include <bit>
#include <cmath>
#include <functional>

using kv::ProfileSettings;
using kv::SettingId;
using kv::SettingRef;

// Lets an Edit be a column of a Qt Test table. It has to stand outside any namespace and before
// the first use of the type as a column.
Q_DECLARE_METATYPE(std::function<void(ProfileSettings&)>)

namespace {

// The profile every test starts from, also standing for the meter's present settings where a plan
// is made. A group reads {data counter, interval in minutes, channels}; ptRatio1Tenths of 10 is a
// ratio of 1. Display positions after the fifth hold 0.
ProfileSettings base() {
    ProfileSettings s;
    s.address = 15;
    s.baudCode = 2;
    s.stopBits = 1;
    s.wiring = 0;
    s.ctRatio = 1;
    s.ptRatio1Tenths = 10;
    s.ptRatio2 = 1.0f;
    s.scrollTime = 5;
    s.displayItems = {3, 4, 101, 102, 103};
    s.lpGroups[0] = {8, 15, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}};
    s.lpGroups[1] = {4, 60, {7, 9, 11, 12, 1, 2, 3, 4}};
    return s;
}

using Edit = std::function<void(ProfileSettings&)>;

} // namespace

// Follows a profile from comparison to writing: diffSettings() finds the rows, plannedSettings()
// merges the chosen ones into the present settings, and applySteps() puts them into passes. The PT
// Ratio 2 tests cover the way back from a stored float to text that can be typed.
class TestProfileDiff : public QObject {
    Q_OBJECT
  private slots:
    void sameProfilesDifferNowhere();
    void changedSettingIsTheOneRowMarked_data();
    void changedSettingIsTheOneRowMarked();
    void applyWritesLineSettingsLastAndOneDisplayPositionPerPass();
    void plannedBlockKeepsTheUnchosenPartsOfAGroup();
    void groupsThatMayLoseTheirIntervals_data();
    void groupsThatMayLoseTheirIntervals();
    void ptRatio2TextMakesTheWindowSendTheSameFloat_data();
    void ptRatio2TextMakesTheWindowSendTheSameFloat();
};

void TestProfileDiff::sameProfilesDifferNowhere() {
    const auto rows = kv::diffSettings(base(), base());
    // 8 single settings, 50 display positions, and counter, interval and channels for each of 2
    // groups: 64 rows.
    QCOMPARE(rows.size(), std::size_t(8 + 50 + 6));
    for (const kv::SettingDiff& r : rows) {
        QVERIFY2(!r.differs, qPrintable(r.label));
        QCOMPARE(r.left, r.right);
    }
}

void TestProfileDiff::changedSettingIsTheOneRowMarked_data() {
    QTest::addColumn<Edit>("edit");
    QTest::addColumn<QString>("label");
    QTest::addColumn<QString>("left");
    QTest::addColumn<QString>("right");
    QTest::newRow("address") << Edit([](ProfileSettings& s) { s.address = 250; })
                             << "Modbus address"
                             << "15"
                             << "250";
    QTest::newRow("baud") << Edit([](ProfileSettings& s) { s.baudCode = 1; }) << "Baud rate"
                          << "19200"
                          << "9600";
    QTest::newRow("wiring") << Edit([](ProfileSettings& s) { s.wiring = 4; }) << "Wiring"
                            << "Auto"
                            << "3P3W 3CT";
    QTest::newRow("CT") << Edit([](ProfileSettings& s) { s.ctRatio = 100; }) << "CT Ratio"
                        << "1"
                        << "100";
    QTest::newRow("PT 1 in tenths")
        << Edit([](ProfileSettings& s) { s.ptRatio1Tenths = 25; }) << "PT Ratio 1"
        << "1"
        << "2.5";
    // One step of a float apart: a real difference, and the texts show it.
    QTest::newRow("PT 2 one float step")
        << Edit([](ProfileSettings& s) { s.ptRatio2 = std::nextafter(1.0f, 2.0f); }) << "PT Ratio 2"
        << "1"
        << "1.0000001";
    // Labels count positions from 1, the array from 0, so index 49 is the last position.
    QTest::newRow("display position 50")
        << Edit([](ProfileSettings& s) { s.displayItems[49] = 139; }) << "Display item 50"
        << "0"
        << "139";
    // The channels of a group share one row, so a single changed channel shows the whole list on
    // both sides.
    QTest::newRow("group 2 last channel")
        << Edit([](ProfileSettings& s) { s.lpGroups[1].channels[7] = 14; }) << "Group2 channels"
        << "7 9 11 12 1 2 3 4"
        << "7 9 11 12 1 2 3 14";
    QTest::newRow("group 1 interval")
        << Edit([](ProfileSettings& s) { s.lpGroups[0].interval = 5; }) << "Group1 interval (min)"
        << "15"
        << "5";
}

void TestProfileDiff::changedSettingIsTheOneRowMarked() {
    QFETCH(Edit, edit);
    QFETCH(QString, label);
    QFETCH(QString, left);
    QFETCH(QString, right);
    ProfileSettings other = base();
    edit(other);
    QStringList marked;
    // Collects every marked row instead of stopping at the first, so a second row marked by
    // mistake fails the comparison of labels.
    for (const kv::SettingDiff& r : kv::diffSettings(base(), other))
        if (r.differs) {
            marked << r.label;
            QCOMPARE(r.left, left);
            QCOMPARE(r.right, right);
        }
    QCOMPARE(marked, QStringList{label});
}

void TestProfileDiff::applyWritesLineSettingsLastAndOneDisplayPositionPerPass() {
    // The second member counts from 0: d3 is display position 3 at index 2, lp2 is group 2 at
    // index 1.
    const SettingRef address{SettingId::Address, 0}, baud{SettingId::BaudRate, 0},
        stop{SettingId::StopBits, 0}, ct{SettingId::CtRatio, 0}, d3{SettingId::DisplayItem, 2},
        d7{SettingId::DisplayItem, 6}, d9{SettingId::DisplayItem, 8}, lp2{SettingId::LpChannels, 1},
        wiring{SettingId::Wiring, 0};
    // Given out of order on purpose, with line settings and display items mixed among the others.
    const auto steps = kv::applySteps({address, d3, ct, stop, d7, baud, lp2, d9, wiring});
    // The first pass takes the ordinary settings and the first display item; d7 and d9 each need a
    // pass of their own. Address, stop bits and baud rate decide how the meter is reached on the
    // line, so they go after all else. Within a pass the given order is kept.
    const std::vector<std::vector<SettingRef>> expected{
        {d3, ct, lp2, wiring}, {d7}, {d9}, {address, stop, baud}};
    QVERIFY(steps == expected);
    // No choice gives no passes, and line settings alone give one pass with no empty pass before
    // it.
    QVERIFY(kv::applySteps({}).empty());
    QVERIFY((kv::applySteps({baud}) == std::vector<std::vector<SettingRef>>{{baud}}));
    // Each row reaches the meter through its own designed command.
    QCOMPARE(kv::commandOf(lp2), kv::PendingCommand::LP_G2_Set);
    // The data counter of group 1 and the channels of group 2 both map to their group's command:
    // it is chosen by group, not by part.
    QCOMPARE(kv::commandOf({SettingId::LpDataCounter, 0}), kv::PendingCommand::LP_G1_Set);
    QCOMPARE(kv::commandOf({SettingId::PtRatio2, 0}), kv::PendingCommand::change_VT);
    QCOMPARE(kv::commandOf(d9), kv::PendingCommand::Display_Item);
}

void TestProfileDiff::plannedBlockKeepsTheUnchosenPartsOfAGroup() {
    ProfileSettings profile = base();
    // All three parts of group 1 and the CT ratio differ from base(), but only the interval is
    // chosen below.
    profile.lpGroups[0] = {6, 5, {14, 14, 14, 14, 14, 14, 14, 14, 14, 14, 14, 14}};
    profile.ctRatio = 200;
    const ProfileSettings planned =
        kv::plannedSettings(base(), profile, {{SettingId::LpInterval, 0}});
    // The interval comes from the profile, 5; the counter stays at 8 and not 6, and the CT ratio
    // at 1 and not 200.
    QCOMPARE(planned.lpGroups[0].interval, std::uint16_t(5));
    QCOMPARE(planned.lpGroups[0].dataCounter, std::uint16_t(8));
    QCOMPARE(planned.lpGroups[0].channels, base().lpGroups[0].channels);
    QCOMPARE(planned.ctRatio, std::uint16_t(1));
}

void TestProfileDiff::groupsThatMayLoseTheirIntervals_data() {
    QTest::addColumn<Edit>("edit");         // the profile against base()
    QTest::addColumn<QList<int>>("chosen"); // 0 counter, 1 interval, 2 channels of group 2
    // Group indices from 0, so 1 stands for the text "Group2".
    QTest::addColumn<QList<int>>("groups");
    QTest::addColumn<QString>("lines");
    const Edit interval2 = [](ProfileSettings& p) { p.lpGroups[1].interval = 30; };
    QTest::newRow("group 2 interval")
        << interval2 << QList<int>{1} << QList<int>{1} << "Group2: interval 60 -> 30 min";
    // A difference that isn't chosen is never written, so it can't clear anything.
    QTest::newRow("group 2 interval, not ticked")
        << interval2 << QList<int>{} << QList<int>{} << "";
    QTest::newRow("group 2 counter")
        << Edit([](ProfileSettings& p) { p.lpGroups[1].dataCounter = 6; }) << QList<int>{0}
        << QList<int>{1} << "Group2: data counter 4 -> 6";
    // New channels alone don't put a group on the list; a changed counter or interval does.
    QTest::newRow("group 2 channels only")
        << Edit([](ProfileSettings& p) { p.lpGroups[1].channels[0] = 14; }) << QList<int>{2}
        << QList<int>{} << "";
    // Group 2's counter is ticked too but equals the meter's, so its line names the interval only.
    QTest::newRow("both groups, both parts")
        << Edit([](ProfileSettings& p) {
               p.lpGroups[0] = {6, 5, p.lpGroups[0].channels};
               p.lpGroups[1].interval = 30;
           })
        << QList<int>{0, 1, 3, 4} << QList<int>{0, 1}
        << "Group1: data counter 8 -> 6, interval 15 -> 5 min\nGroup2: interval 60 -> 30 min";
    // Ticked without a difference in group 1, different without a tick in group 2: neither counts.
    QTest::newRow("group 1 ticked, its values the meter's")
        << Edit([](ProfileSettings& p) { p.lpGroups[1].interval = 30; }) << QList<int>{3, 4}
        << QList<int>{} << "";
}

// Rows 0..2 tick group 2's counter, interval, channels; 3..5 group 1's.
void TestProfileDiff::groupsThatMayLoseTheirIntervals() {
    QFETCH(Edit, edit);
    QFETCH(QList<int>, chosen);
    QFETCH(QList<int>, groups);
    QFETCH(QString, lines);
    ProfileSettings profile = base();
    edit(profile);
    // The order must match the numbering of `chosen`.
    const SettingId ids[] = {SettingId::LpDataCounter, SettingId::LpInterval,
                             SettingId::LpChannels};
    std::vector<SettingRef> refs;
    // The remainder picks the part, the range picks the group: 4 gives 4 % 3 = 1, the interval,
    // and as it isn't below 3, index 0, group 1.
    for (int c : chosen)
        refs.push_back({ids[c % 3], c < 3 ? 1 : 0});
    const ProfileSettings planned = kv::plannedSettings(base(), profile, refs);
    // Takes the planned settings, not the profile, so parts left out already equal the meter's.
    const std::vector<int> got = kv::groupsThatMayClear(base(), planned, refs);
    QCOMPARE(QList<int>(got.begin(), got.end()), groups);
    if (groups.isEmpty()) return;
    const QString question = kv::clearingQuestion(base(), planned, got);
    QVERIFY2(question.startsWith(QStringLiteral("Warning : You will delete Load Profile Data")),
             qPrintable(question));
    // The heading before and the blank line after enclose the lines, so an extra or missing group
    // fails.
    QVERIFY2(question.contains(QStringLiteral("intervals of:\n") + lines + QStringLiteral("\n\n")),
             qPrintable(question));
}

namespace {
// What the window sends for a typed ratio: the quotient truncated to single precision.
float sentFor(double ratio) {
    // Encodes and decodes again, giving the float the meter would hold.
    return float(kv::Regs_to_Float(kv::ptRatio2Bytes(ratio)));
}
} // namespace

void TestProfileDiff::ptRatio2TextMakesTheWindowSendTheSameFloat_data() {
    QTest::addColumn<float>("ratio");
    QTest::newRow("one") << 1.0f;
    // 0.1f is about 0.1000000015, above 0.1, so a plain "0.1" cut to single precision would give
    // the float beneath it.
    QTest::newRow("a tenth") << 0.1f;
    QTest::newRow("38 / 11 as sent") << sentFor(38.0 / 11);
    // Its shortest text lies below the float: sent as typed it gives the float under it.
    QTest::newRow("400 / 110 as sent") << sentFor(400.0 / 110);
    // A value this small is commonly printed with an exponent, which the entry text mustn't have.
    QTest::newRow("tiny: no exponent") << 1.5e-7f;
    // The nearest float is 123456.7890625.
    QTest::newRow("large") << 123456.79f;
}

void TestProfileDiff::ptRatio2TextMakesTheWindowSendTheSameFloat() {
    QFETCH(float, ratio);
    const QString text = kv::ptRatio2EntryText(ratio);
    QVERIFY2(!text.contains(u'e') && !text.contains(u'E'), qPrintable(text));
    // The text passes through the same check as a typed entry; with "1" as the second entry the
    // ratio is the typed number itself.
    const auto checked = kv::checkPtRatio2(text, QStringLiteral("1"));
    QVERIFY2(checked.accepted, qPrintable(text));
    // Bit for bit: QCOMPARE on floats would let the float next to it pass.
    QCOMPARE(std::bit_cast<quint32>(sentFor(checked.value)), std::bit_cast<quint32>(ratio));
}

// Needs no window, so it runs with a core application and without a display.
QTEST_GUILESS_MAIN(TestProfileDiff)
#include "tst_profile_diff.moc"
