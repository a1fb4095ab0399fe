/*
 * Checks a list of recent file pairs through three views of it: its own accessors, the captions of
 * the visible menu actions, and the keys it leaves in a settings store. Entries are added with a
 * data string and a caption, newest at index 0, and the menu shows the first of them with a number
 * in front. The storage tests save through one TSettingsStore, call UpdateFile, then read through
 * a new one, so what they compare has been through the store. The fixture's sandbox holds those
 * settings, and a test that writes several times builds on what it stored before.
 */
#include "ui/RecentPairsMenu.h"

#include <gtest/gtest.h>

#include <QApplication>

#include "SettingsSandbox.h"
#include "engine/SettingsStore.h"

using namespace pairlume;

namespace {

class RecentPairsMenuTest : public ::testing::Test {
protected:
    // Skips hidden actions, because the menu holds 16 actions from the start however many entries
    // there are.
    std::vector<QString> VisibleCaptions() const
    {
        std::vector<QString> Result;
        for (QAction* A : Menu.actions())
            if (A->isVisible())
                Result.push_back(A->text());
        return Result;
    }
    // Adds in ascending order, so To ends up newest: after AddPairs(H, 1, 33), index i holds pair
    // 33 - i.
    void AddPairs(TRecentPairsMenu& H, int From, int To)
    {
        for (int N = From; N <= To; ++N)
            H.Add("/p/" + std::to_string(N) + ".jpg|/p/r.jpg", "左:" + std::to_string(N) + ".jpg 右:r.jpg");
    }

    // Declared before Menu, so the sandbox is set up first and outlives it.
    tests::TSettingsSandbox Sandbox;
    QMenu Menu;
};

} // namespace

TEST_F(RecentPairsMenuTest, NewestFirstWithNumberedItemsAndLimits)
{
    TRecentPairsMenu H(&Menu);
    EXPECT_EQ(Menu.actions().size(), 16);
    EXPECT_EQ(H.GetVisibleItemCount(), 0);
    AddPairs(H, 1, 33);
    EXPECT_EQ(H.Count(), 32); // the 33rd pushed out the oldest
    // 33 - 31 = 2: pair 1 is the one that was dropped.
    EXPECT_EQ(H.Data(31), "/p/2.jpg|/p/r.jpg");
    EXPECT_EQ(H.GetVisibleItemCount(), 8);
    EXPECT_EQ(VisibleCaptions().front(), "&1 左:33.jpg 右:r.jpg");
    EXPECT_EQ(VisibleCaptions().back(), "&8 左:26.jpg 右:r.jpg");
    H.SetVisibleCount(12);
    // Index 9 is the tenth item, 33 - 9 = 24.
    EXPECT_EQ(VisibleCaptions()[9], "&10 左:24.jpg 右:r.jpg");
    H.SetVisibleCount(17); // refused
    EXPECT_EQ(H.VisibleCount(), 12);
    // Zero is accepted, unlike 17, which exceeds the 16 menu items; it hides every entry.
    H.SetVisibleCount(0);
    EXPECT_EQ(H.GetVisibleItemCount(), 0);
}

TEST_F(RecentPairsMenuTest, SameDataMovesToTopAndKeepsItsCaptionButCaseCounts)
{
    TRecentPairsMenu H(&Menu);
    H.Add("/p/A.jpg|/p/B.jpg", "first");
    H.Add("/p/C.jpg", "右:C.jpg");
    H.Add("/p/A.jpg|/p/B.jpg", "second");
    ASSERT_EQ(H.Count(), 2);
    EXPECT_EQ(H.Data(0), "/p/A.jpg|/p/B.jpg");
    // Adding known data again moves the entry but ignores the new caption.
    EXPECT_EQ(H.Caption(0), "first");
    // File names are case-sensitive here: another spelling is another pair.
    H.Add("/p/a.jpg|/p/b.jpg", "lower");
    EXPECT_EQ(H.Count(), 3);
}

TEST_F(RecentPairsMenuTest, ClickReportsTheEntrysDataAndAmpersandsShowAsThemselves)
{
    TRecentPairsMenu H(&Menu);
    H.Add("/p/R&D.jpg", "右:R&D.jpg");
    // In a Qt menu text a single & marks the shortcut key, so the one in the file name must be
    // doubled to be displayed.
    EXPECT_EQ(VisibleCaptions().front(), "&1 右:R&&D.jpg");
    std::vector<std::string> Clicked;
    H.OnClick = [&](TRecentPairsMenu& Sender, const std::string& Data) {
        EXPECT_EQ(&Sender, &H);
        Clicked.push_back(Data);
    };
    Menu.actions()[0]->trigger();
    Menu.actions()[5]->trigger(); // a hidden item past the entries
    EXPECT_EQ(Clicked, (std::vector<std::string>{"/p/R&D.jpg"}));
}

TEST_F(RecentPairsMenuTest, StoredListRoundTripsAndShorterListsLeaveOldKeys)
{
    {
        TRecentPairsMenu H(&Menu);
        AddPairs(H, 1, 3);
        TSettingsStore Ini;
        H.SaveToIni(Ini, "RecentFiles");
        Ini.UpdateFile();
    }
    {
        TSettingsStore Ini;
        Ini.OpenSection("RecentFiles", false);
        EXPECT_EQ(Ini.ReadInteger("Count", -1), 3);
        EXPECT_EQ(Ini.ReadString("Caption0", ""), "左:3.jpg 右:r.jpg");
        EXPECT_EQ(Ini.ReadString("Data2", ""), "/p/1.jpg|/p/r.jpg");
        EXPECT_EQ(Ini.ReadInteger("MaxCount", -1), 32);
        EXPECT_EQ(Ini.ReadInteger("VisibleCount", -1), 8);
    }
    QMenu Other;
    TRecentPairsMenu Loaded(&Other);
    {
        TSettingsStore Ini;
        Loaded.LoadFromIni(Ini, "RecentFiles");
    }
    ASSERT_EQ(Loaded.Count(), 3);
    EXPECT_EQ(Loaded.Data(0), "/p/3.jpg|/p/r.jpg");
    EXPECT_EQ(Loaded.GetVisibleItemCount(), 3);
    // A shorter list written later leaves the third entry's keys, unread.
    Loaded.MoveToTop(2);
    {
        // Without a menu the list still adds, saves and loads.
        TRecentPairsMenu Short(nullptr);
        Short.Add("/x.jpg", "右:x.jpg");
        TSettingsStore Ini;
        Short.SaveToIni(Ini, "RecentFiles");
        Ini.UpdateFile();
        Ini.OpenSection("RecentFiles", false);
        EXPECT_EQ(Ini.ReadString("Data2", ""), "/p/1.jpg|/p/r.jpg");
    }
    TRecentPairsMenu Reloaded(nullptr);
    TSettingsStore Ini;
    Reloaded.LoadFromIni(Ini, "RecentFiles");
    // The stored Count of 1 ends the loading, so the leftover Data2 does not come back as an
    // entry.
    EXPECT_EQ(Reloaded.Count(), 1);
}

TEST_F(RecentPairsMenuTest, StoredLimitsTrimAndBadVisibleCountsAreIgnored)
{
    {
        TRecentPairsMenu H(nullptr);
        AddPairs(H, 1, 10);
        H.SetMaxCount(32);
        TSettingsStore Ini;
        H.SaveToIni(Ini, "RecentFiles");
        // Written after SaveToIni, into the section it left open; written earlier, both values
        // would be replaced by the list's own 32 and 8.
        Ini.WriteInteger("MaxCount", 5);
        Ini.WriteInteger("VisibleCount", 99);
        Ini.UpdateFile();
    }
    TRecentPairsMenu H(&Menu);
    TSettingsStore Ini;
    H.LoadFromIni(Ini, "RecentFiles");
    // Ten entries were stored and the limit of 5 keeps the newest, pairs 10 to 6.
    EXPECT_EQ(H.Count(), 5);
    EXPECT_EQ(H.Data(0), "/p/10.jpg|/p/r.jpg");
    EXPECT_EQ(H.VisibleCount(), 8);
    EXPECT_EQ(H.GetVisibleItemCount(), 5); // rebuilt although the stored count was refused
    AddPairs(H, 11, 11);
    EXPECT_EQ(H.Count(), 5);
}

TEST_F(RecentPairsMenuTest, LyingCountDoesNotMakeLoadingSlow)
{
    struct Case {
        int Count;
        int MaxCount; // 0: not stored
        int Loaded;
    };
    // In turn: no stored limit, so the default 32 applies; two limits above the loading cap, so
    // the cap applies; and 40, which fits under it and loads in full.
    for (const Case& C : {Case{2000000000, 0, 32}, Case{2000000000, 2000000000, TRecentPairsMenu::MaxLoadedCount},
                          Case{5000, 5000, TRecentPairsMenu::MaxLoadedCount}, Case{40, 40, 40}}) {
        SCOPED_TRACE(std::to_string(C.Count) + "/" + std::to_string(C.MaxCount));
        {
            TSettingsStore Ini;
            Ini.OpenSection("RecentFiles", true);
            Ini.WriteInteger("Count", C.Count);
            Ini.WriteString("Data0", "/only.jpg");
            // The store persists between cases, so the case without a limit must run first, before
            // another has written MaxCount.
            if (C.MaxCount)
                Ini.WriteInteger("MaxCount", C.MaxCount);
            Ini.UpdateFile();
        }
        TRecentPairsMenu H(&Menu);
        TSettingsStore Ini;
        H.LoadFromIni(Ini, "RecentFiles");
        EXPECT_EQ(H.Count(), C.Loaded); // missing keys give empty entries, up to the limits
        EXPECT_EQ(H.Data(0), "/only.jpg");
        // The stored limit still means what it says for the list from now on.
        EXPECT_EQ(H.MaxCount(), C.MaxCount ? C.MaxCount : 32);
    }
}
