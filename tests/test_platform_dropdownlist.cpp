/*
 * Checks when a DropDownList raises Click and what it refuses. The tables hold small functions
 * that act on a list, and the test functions build the list, run the function and compare the
 * number of clicks and the selection afterwards. Choosing an entry raises Click even if it was
 * already selected, while filling, clearing and deselecting do not. Refused calls throw
 * CallRefused and leave entries and selection as they were.
 */
#include <functional>

#include <QAbstractItemView>
#include <QSignalSpy>
#include <QTest>

#include "platform/CallRefused.h"
#include "platform/DropDownList.h"

using ListStep = std::function<void(DropDownList&)>;
// Lets a std::function be stored in a QVariant, which the test table needs to hold a step in a
// column.
Q_DECLARE_METATYPE(ListStep)

namespace {

// Inserting at ListCount() appends, so the entries keep the order of the texts.
void fill(DropDownList& list, const QStringList& texts)
{
    for (const QString& text : texts)
        list.AddItem(text, list.ListCount());
}

} // namespace

class TestDropDownList : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void clickRunsOnSelectionOnly_data();
    void clickRunsOnSelectionOnly();
    void refusedCallsChangeNothing_data();
    void refusedCallsChangeNothing();
    void insertingBeforeSelectionKeepsTheSelectedEntry();
    void offersItsEntriesOnly();
};

void TestDropDownList::clickRunsOnSelectionOnly_data()
{
    QTest::addColumn<ListStep>("step");
    QTest::addColumn<int>("clicks");
    QTest::addColumn<int>("index");

    QTest::newRow("filling selects nothing") << ListStep([](DropDownList&) {}) << 0 << -1;
    // The one click comes from selecting entry 1. Clear() removes the selection without a second
    // one.
    QTest::newRow("clearing raises nothing") << ListStep([](DropDownList& l) {
        l.setListIndex(1);
        l.Clear();
    }) << 1 << -1;
    QTest::newRow("refilling after clear selects nothing") << ListStep([](DropDownList& l) {
        l.Clear();
        fill(l, {"x", "y"});
    }) << 0 << -1;
    QTest::newRow("code selects first entry")
        << ListStep([](DropDownList& l) { l.setListIndex(0); }) << 1 << 0;
    QTest::newRow("code selects last entry")
        << ListStep([](DropDownList& l) { l.setListIndex(2); }) << 1 << 2;
    // Selecting the same entry twice counts twice, unlike QComboBox's own currentIndexChanged,
    // which stays silent when the index does not change.
    QTest::newRow("code reselects the selected entry") << ListStep([](DropDownList& l) {
        l.setListIndex(1);
        l.setListIndex(1);
    }) << 2 << 1;
    QTest::newRow("code clears the selection") << ListStep([](DropDownList& l) {
        l.setListIndex(1);
        l.setListIndex(-1);
    }) << 1 << -1;
    // One click comes from the code that selects entry 0 and one from the Down key that moves on
    // to entry 1.
    QTest::newRow("user steps down with the keyboard") << ListStep([](DropDownList& l) {
        l.setListIndex(0);
        QTest::keyClick(&l, Qt::Key_Down);
    }) << 2 << 1;
    QTest::newRow("user picks an entry in the popup") << ListStep([](DropDownList& l) {
        l.showPopup();
        QAbstractItemView* view = l.view();
        // This only moves the highlight in the popup. The choice is made by Return, so the row
        // expects a single click.
        view->setCurrentIndex(view->model()->index(2, 0));
        QTest::keyClick(view, Qt::Key_Return);
    }) << 1 << 2;
    QTest::newRow("user picks the selected entry again") << ListStep([](DropDownList& l) {
        l.setListIndex(2);
        l.showPopup();
        QAbstractItemView* view = l.view();
        view->setCurrentIndex(view->model()->index(2, 0));
        QTest::keyClick(view, Qt::Key_Return);
    }) << 2 << 2;
}

void TestDropDownList::clickRunsOnSelectionOnly()
{
    QFETCH(ListStep, step);
    QFETCH(int, clicks);
    QFETCH(int, index);

    DropDownList list;
    list.show();
    QVERIFY(QTest::qWaitForWindowExposed(&list));
    // The spy is in place before the list is filled, so a click raised by filling would be counted
    // too.
    QSignalSpy spy(&list, &DropDownList::Click);
    // -2 is no possible ListIndex, as -1 already means no selection, so it marks that no click has
    // been seen.
    int indexSeenInClick = -2;
    connect(&list, &DropDownList::Click, &list, [&] { indexSeenInClick = list.ListIndex(); });
    fill(list, {"a", "b", "c"});

    step(list);

    QCOMPARE(spy.count(), clicks);
    QCOMPARE(list.ListIndex(), index);
    // Skipped where the list ends without a selection: the last click then saw an earlier entry,
    // such as 1 in the row that clears afterwards.
    if (clicks > 0 && index >= 0)
        QCOMPARE(indexSeenInClick, index);
}

void TestDropDownList::refusedCallsChangeNothing_data()
{
    QTest::addColumn<int>("entries");
    QTest::addColumn<ListStep>("step");

    QTest::newRow("entry 0 of an empty list")
        << 0 << ListStep([](DropDownList& l) { l.setListIndex(0); });
    QTest::newRow("entry past the end")
        << 3 << ListStep([](DropDownList& l) { l.setListIndex(3); });
    QTest::newRow("negative entry other than -1")
        << 3 << ListStep([](DropDownList& l) { l.setListIndex(-2); });
    // With three entries, position 3 would still be a valid append, so 4 is the first position
    // refused.
    QTest::newRow("adding past the end")
        << 3 << ListStep([](DropDownList& l) { l.AddItem("z", 4); });
    QTest::newRow("adding at a negative position")
        << 3 << ListStep([](DropDownList& l) { l.AddItem("z", -1); });
    QTest::newRow("reading a missing entry")
        << 3 << ListStep([](DropDownList& l) { (void)l.List(3); });
}

void TestDropDownList::refusedCallsChangeNothing()
{
    QFETCH(int, entries);
    QFETCH(ListStep, step);

    DropDownList list;
    for (int i = 0; i < entries; ++i)
        list.AddItem(QString::number(i), i);
    // Entry 1 is selected so that a selection lost or moved by the refused call would show. An
    // empty list has nothing to select and stays at -1.
    if (entries > 0)
        list.setListIndex(1);
    const int indexBefore = list.ListIndex();
    QSignalSpy spy(&list, &DropDownList::Click);

    QVERIFY_THROWS_EXCEPTION(CallRefused, step(list));

    QCOMPARE(spy.count(), 0);
    QCOMPARE(list.ListCount(), entries);
    QCOMPARE(list.ListIndex(), indexBefore);
}

// The selection follows the entry, not the position: "b" moves from index 1 to 2 when a text goes
// in before it. No Click is raised, since the user's choice is still the same.
void TestDropDownList::insertingBeforeSelectionKeepsTheSelectedEntry()
{
    DropDownList list;
    fill(list, {"a", "b", "c"});
    list.setListIndex(1);
    QSignalSpy spy(&list, &DropDownList::Click);

    list.AddItem("first", 0);

    QCOMPARE(spy.count(), 0);
    QCOMPARE(list.ListIndex(), 2);
    QCOMPARE(list.List(list.ListIndex()), QString("b"));
    QCOMPARE(list.List(0), QString("first"));
}

void TestDropDownList::offersItsEntriesOnly()
{
    DropDownList list;
    // An editable box would let the user type a text that is not among the entries.
    QVERIFY(!list.isEditable());
}

QTEST_MAIN(TestDropDownList)
#include "test_platform_dropdownlist.moc"
