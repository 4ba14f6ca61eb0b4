#include "loadprofile/lp_interval_lists.h"

#include <QTest>

using namespace kv;

namespace {
// Both ends are included, and from above to gives an empty list: numbers(1, 0) is what the rows
// with no intervals expect.
QStringList numbers(int from, int to) {
    QStringList l;
    for (int i = from; i <= to; ++i)
        l << QString::number(i);
    return l;
}

// The two lists of the window as Refresh_LP_Interval_Lists leaves them.
struct Lists {
    QStringList start, stop;
    // Held apart from the items, so clearing the lists does not touch the shown texts; only
    // textsToOne changes them.
    QString startText, stopText;
    int listed = 0;
    // Remembers what the last plan asked for, since there are no controls here to disable.
    bool disabledDuring = false;

    // The clearing must come before the appending. Without a rebuild the items are only the
    // missing tail, 26 to 40 when 25 are listed and 40 are valid; with one they are the whole new
    // list, such as 1 to 3.
    void apply(const LpListRefresh& plan) {
        disabledDuring = plan.disableWhile;
        if (plan.rebuild) {
            start.clear();
            stop.clear();
        }
        start += plan.items;
        stop += plan.items;
        if (plan.textsToOne) startText = stopText = "1";
        listed = plan.listedCount;
    }
};
} // namespace

class TestLpIntervalLists : public QObject {
    Q_OBJECT
  private slots:
    void refresh_data() {
        QTest::addColumn<QString>("groupText"); // Combo_LP_Read_Group_Sel
        QTest::addColumn<QString>("valid1");
        QTest::addColumn<QString>("valid2");
        QTest::addColumn<int>("listedBefore"); // lists hold 1..listedBefore
        QTest::addColumn<int>("listedAfter");  // lists must hold 1..listedAfter
        QTest::addColumn<QString>("texts");    // start and stop text afterwards
        QTest::addColumn<bool>("disabled");
        QTest::addColumn<bool>("rebuilt");
        // Before every row the texts are "7" and "9".
        QTest::newRow("first pass with 25") << "1"
                                            << "25"
                                            << "" << 1 << 25 << "7,9" << true << false;
        // A smaller count cannot be reached by appending, so the lists are rebuilt and both texts
        // go to "1". The "40" belongs to group 2 and must be ignored.
        QTest::newRow("25 drops to 3") << "1"
                                       << "3"
                                       << "40" << 25 << 3 << "1,1" << true << true;
        // Nothing marks a change of group as such: only the counts matter, so 15 items are added
        // to the 25 already there.
        QTest::newRow("switch group 1 (25) to 2 (40)")
            << "2"
            << "25"
            << "40" << 25 << 40 << "7,9" << true << false;
        QTest::newRow("switch group 2 (40) to 1 (25)") << "1"
                                                       << "25"
                                                       << "40" << 40 << 25 << "1,1" << true << true;
        // This row and the next pin the boundary for growing lists: 35 - 25 = 10 new items leave
        // them enabled, 36 - 25 = 11 disable them.
        QTest::newRow("grows by 10, lists stay enabled")
            << "1"
            << "35"
            << "" << 25 << 35 << "7,9" << false << false;
        QTest::newRow("grows by 11") << "1"
                                     << "36"
                                     << "" << 25 << 36 << "7,9" << true << false;
        QTest::newRow("unchanged") << "1"
                                   << "25"
                                   << "" << 25 << 25 << "7,9" << false << false;
        // The count falls here too, yet the texts stay "7" and "9", unlike in the drop from 25 to
        // 3.
        QTest::newRow("0 empties, texts untouched") << "1"
                                                    << "0"
                                                    << "" << 3 << 0 << "7,9" << true << true;
        QTest::newRow("largest count in one batch") << "1"
                                                    << "65535"
                                                    << "" << 1 << 65535 << "7,9" << true << false;
        QTest::newRow("selector text other than 1 is group 2")
            << "x"
            << "25"
            << "40" << 25 << 40 << "7,9" << true << false;
    }
    void refresh() {
        QFETCH(QString, groupText);
        QFETCH(QString, valid1);
        QFETCH(QString, valid2);
        QFETCH(int, listedBefore);
        QFETCH(int, listedAfter);
        QFETCH(QString, texts);
        QFETCH(bool, disabled);
        QFETCH(bool, rebuilt);
        Lists lists{numbers(1, listedBefore), numbers(1, listedBefore), "7", "9", listedBefore};
        // The group comes back counted from 0, so selector "1" gives 0 and takes valid1.
        const QString valid = lpGroupFromSelectorText(groupText) == 0 ? valid1 : valid2;
        const auto plan = planIntervalListRefresh(valid, lists.listed);
        // An empty plan ends the test here, before it is dereferenced below.
        QVERIFY(plan);
        QCOMPARE(plan->rebuild, rebuilt);
        lists.apply(*plan);
        QCOMPARE(lists.start, numbers(1, listedAfter));
        QCOMPARE(lists.stop, numbers(1, listedAfter));
        QCOMPARE(lists.listed, listedAfter);
        QCOMPARE(lists.startText + "," + lists.stopText, texts);
        QCOMPARE(lists.disabledDuring, disabled);
    }

    void refreshWithoutNumber_data() {
        QTest::addColumn<QString>("valid");
        QTest::newRow("empty") << "";
        QTest::newRow("letters") << "abc";
        QTest::newRow("fraction") << "2.5";
        QTest::newRow("negative") << "-3";
        // The explicit length keeps all five characters. Without it the text would end at the NUL
        // and be a plain "7", which is a valid number.
        QTest::newRow("digits before a NUL") << QString::fromLatin1("7\0abc", 5);
    }
    void refreshWithoutNumber() {
        QFETCH(QString, valid);
        QVERIFY(!planIntervalListRefresh(valid, 25));
        // Text that is no number brings no wait message either, although it cannot match the 25
        // listed.
        QVERIFY(!lpListCheckText(valid, 25));
    }

    void listCheck() {
        QCOMPARE(lpListCheckText("25", 1), QStringLiteral("Wait!! Setting 'Start no' & 'Stop no'"));
        QVERIFY(lpListCheckText("3", 25)); // fewer valid than listed waits too
        QVERIFY(!lpListCheckText("25", 25));
        // Spaces around the number do not count as a difference.
        QVERIFY(!lpListCheckText(" 25 ", 25));
    }

    void groupFromSelectorText() {
        QCOMPARE(lpGroupFromSelectorText("1"), 0);
        QCOMPARE(lpGroupFromSelectorText("2"), 1);
        QCOMPARE(lpGroupFromSelectorText(""), 1);
        QCOMPARE(lpGroupFromSelectorText("x"), 1);
    }

    void groupBeforeAnyDecode() {
        const auto d = lpGroupSelectDefault("");
        QVERIFY(d);
        QCOMPARE(d->validText, QStringLiteral("1"));
        QCOMPARE(d->listedCount, 1);
        // The default applies only while the valid text is empty; a count already there is kept.
        QVERIFY(!lpGroupSelectDefault("40"));
        // The next refresh then leaves the lists holding "1".
        Lists lists{{"1"}, {"1"}, "1", "1", 1};
        // One valid and one listed are equal, so the plan has nothing to add or clear.
        lists.apply(*planIntervalListRefresh(d->validText, d->listedCount));
        QCOMPARE(lists.start, QStringList{"1"});
        QCOMPARE(lists.stop, QStringList{"1"});
    }

    // Whichever box was picked, a start above the stop pulls the stop up to the start; the start
    // itself is not changed.
    void pick_data() {
        QTest::addColumn<QString>("start");
        QTest::addColumn<QString>("stop");
        QTest::addColumn<QString>("newStop"); // empty: stop unchanged
        QTest::newRow("start 7 picked over stop 5") << "7"
                                                    << "5"
                                                    << "7";
        QTest::newRow("stop 3 picked under start 7") << "7"
                                                     << "3"
                                                     << "7";
        // Compared as text, "10" would sort before "9" and the stop would wrongly stay.
        QTest::newRow("numeric, not text, order") << "10"
                                                  << "9"
                                                  << "10";
        QTest::newRow("start below stop") << "3"
                                          << "7"
                                          << "";
        QTest::newRow("equal") << "7"
                               << "7"
                               << "";
        // With no number in one of the boxes there is no order to restore, so the stop stays as it
        // is.
        QTest::newRow("typed letter") << "x"
                                      << "5"
                                      << "";
        QTest::newRow("empty stop") << "7"
                                    << ""
                                    << "";
    }
    void pick() {
        QFETCH(QString, start);
        QFETCH(QString, stop);
        QFETCH(QString, newStop);
        // No value means the stop is unchanged; value_or turns that into the empty text the rows
        // use for it.
        QCOMPARE(lpStopTextAfterPick(start, stop).value_or(QString()), newStop);
    }

    void validate_data() {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("valid");
        QTest::addColumn<bool>("refused");
        QTest::newRow("13 over 12") << "13"
                                    << "12" << true;
        QTest::newRow("12 of 12") << "12"
                                  << "12" << false;
        QTest::newRow("0, no lower bound") << "0"
                                           << "12" << false;
        QTest::newRow("letters") << "ab"
                                 << "12" << false;
        // Without a valid count there is no limit to exceed, so 13 passes.
        QTest::newRow("valid box empty") << "13"
                                         << "" << false;
        // Twenty nines do not fit a 64-bit integer, yet the text must count as above 12 and not as
        // unreadable.
        QTest::newRow("too large for a whole number") << "99999999999999999999"
                                                      << "12" << true;
        // The fraction takes part in the comparison: cut to a whole number, 12.5 would become 12
        // and pass.
        QTest::newRow("fraction above") << "12.5"
                                        << "12" << true;
        QTest::newRow("fraction below") << "11.5"
                                        << "12" << false;
    }
    void validate() {
        QFETCH(QString, typed);
        QFETCH(QString, valid);
        QFETCH(bool, refused);
        const auto r = lpValidateIntervalText(typed, valid);
        QCOMPARE(r.has_value(), refused);
        // A refusal carries both the message and the replacement text "1"; accepted text gives no
        // result at all.
        if (r) {
            QCOMPARE(r->message, QStringLiteral("Over Interval Valid limit"));
            QCOMPARE(r->newText, QStringLiteral("1"));
        }
    }

    void beginLists_data() {
        QTest::addColumn<double>("count");
        QTest::addColumn<double>("stored");
        QTest::addColumn<int>("n");
        QTest::newRow("5") << 5.0 << 5.0 << 5;
        QTest::newRow("0 becomes 1 and is stored") << 0.0 << 1.0 << 1;
        // Rounding affects only the number of items: 2.6 lists 1 to 3 but is stored as 2.6,
        // whereas 0 is itself replaced by 1.
        QTest::newRow("rounded") << 2.6 << 2.6 << 3;
        QTest::newRow("negative gives empty lists") << -4.0 << -4.0 << 0;
    }
    void beginLists() {
        QFETCH(double, count);
        QFETCH(double, stored);
        QFETCH(int, n);
        const LpBeginLists b = lpBeginLists(count);
        QCOMPARE(b.beginCount, stored);
        QCOMPARE(b.items, numbers(1, n));
        // The first item is selected, or -1 for no selection when the lists are empty.
        QCOMPARE(b.selectIndex, n > 0 ? 0 : -1);
    }
};

QTEST_GUILESS_MAIN(TestLpIntervalLists)
#include "tst_lp_interval_lists.moc"
