/*
 * Checks when the track bar emits Change, which differs by who moves it. A position set by code
 * reports only if the value really changes, while a key press, a click or the end of a drag
 * reports even when the value stays. The fixture shows a bar with known range and steps, and each
 * test passes an action to Reports and compares the positions collected.
 */
#include "ui/TrackBar.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QSignalSpy>
#include <QStyle>
#include <QStyleOptionSlider>
#include <QTest>

using namespace pairlume;

namespace {

// The bar under test, able to tell where its groove lies.
class TProbeBar : public TTrackBar {
public:
    // Asks the current style for the groove rectangle, so a click lands on it vertically whatever
    // the style's metrics. It sits in a subclass because initStyleOption is protected.
    QPoint GroovePoint(int X)
    {
        QStyleOptionSlider Option;
        initStyleOption(&Option);
        return {X, style()->subControlRect(QStyle::CC_Slider, &Option, QStyle::SC_SliderGroove, this).center().y()};
    }
};

class TrackBarTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        Bar.setRange(10, 200);
        Bar.setSingleStep(5);
        Bar.setPageStep(10);
        Bar.setValue(100);
        Bar.resize(200, 30);
        Bar.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&Bar));
    }
    // How often the bar reported, and the position each report saw.
    std::vector<int> Reports(const std::function<void()>& Act)
    {
        // The connection lasts only for Act, since the lambda holds a reference to the local Seen
        // and must not outlive it.
        std::vector<int> Seen;
        auto C = QObject::connect(&Bar, &TTrackBar::Change, [&] { Seen.push_back(Bar.value()); });
        Act();
        QObject::disconnect(C);
        return Seen;
    }
    TProbeBar Bar;
};

} // namespace

TEST_F(TrackBarTest, CodeReportsOnlyRealChanges)
{
    EXPECT_EQ(Reports([&] { Bar.setValue(150); }), std::vector<int>{150});
    EXPECT_EQ(Reports([&] { Bar.setValue(150); }), std::vector<int>{});
    EXPECT_EQ(Reports([&] { Bar.setValue(500); }), std::vector<int>{200});
    EXPECT_EQ(Reports([&] { Bar.setValue(999); }), std::vector<int>{}); // clamps to the position it has
}

TEST_F(TrackBarTest, EveryUserMoveReportsOnceAlsoWithoutAChange)
{
    // Starting at 100, a single step gives 105 and a page step 115; at either end the key changes
    // nothing but still reports.
    EXPECT_EQ(Reports([&] { QTest::keyClick(&Bar, Qt::Key_Right); }), std::vector<int>{105});
    EXPECT_EQ(Reports([&] { QTest::keyClick(&Bar, Qt::Key_PageUp); }), std::vector<int>{115});
    EXPECT_EQ(Reports([&] { QTest::keyClick(&Bar, Qt::Key_End); }), std::vector<int>{200});
    EXPECT_EQ(Reports([&] { QTest::keyClick(&Bar, Qt::Key_Right); }), std::vector<int>{200});
    EXPECT_EQ(Reports([&] { QTest::keyClick(&Bar, Qt::Key_Home); }), std::vector<int>{10});
    EXPECT_EQ(Reports([&] { QTest::keyClick(&Bar, Qt::Key_Left); }), std::vector<int>{10});
}

TEST_F(TrackBarTest, TheEndOfADragReportsOnce)
{
    const std::vector<int> Seen = Reports([&] {
        Bar.setSliderDown(true);
        Bar.setSliderPosition(120);
        Bar.setSliderPosition(130);
        Bar.setSliderDown(false);
    });
    // Two moves and then the release, which repeats 130.
    EXPECT_EQ(Seen, (std::vector<int>{120, 130, 130}));
}

TEST_F(TrackBarTest, AClickOnTheGrooveReportsOnce)
{
    // Set outside Reports, so this change is not counted. With the handle at the far left, x = 180
    // lies beyond it and the click moves one page: 10 + 10 = 20.
    Bar.setValue(10);
    const QPoint Point = Bar.GroovePoint(180);
    EXPECT_EQ(Reports([&] { QTest::mouseClick(&Bar, Qt::LeftButton, {}, Point); }), std::vector<int>{20});
}
