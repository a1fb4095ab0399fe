#include "ui/RecentPairsMenu.h"

#include <algorithm>

#include "engine/SettingsStore.h"

namespace pairlume {

TRecentPairsMenu::TRecentPairsMenu(QMenu* MenuItem) : FMenuItem(MenuItem)
{
    if (!FMenuItem)
        return;
    for (int I = 0; I < ItemCount; ++I) {
        auto* Item = new TRecentPairsMenuItem(FMenuItem);
        FMenuItem->addAction(Item);
        connect(Item, &QAction::triggered, this, [this, Item] { MenuItemClick(Item); });
        FMenuItems.push_back(Item);
    }
    UpdateMenu();
}

TRecentPairsMenu::~TRecentPairsMenu()
{
    for (TRecentPairsMenuItem* Item : FMenuItems) {
        if (FMenuItem)
            FMenuItem->removeAction(Item);
        delete Item;
    }
}

void TRecentPairsMenu::Add(const std::string& Data, const std::string& Caption)
{
    const auto Found = std::find(FDataList.begin(), FDataList.end(), Data);
    if (Found != FDataList.end()) {
        MoveToTop(int(Found - FDataList.begin()));
        return;
    }
    FDataList.insert(FDataList.begin(), Data);
    FCaptionList.insert(FCaptionList.begin(), Caption);
    TrimToMaxCount();
    UpdateMenu();
}

void TRecentPairsMenu::MoveToTop(int Index)
{
    if (Index < 0 || Index >= Count())
        return;
    std::rotate(FDataList.begin(), FDataList.begin() + Index, FDataList.begin() + Index + 1);
    std::rotate(FCaptionList.begin(), FCaptionList.begin() + Index, FCaptionList.begin() + Index + 1);
    UpdateMenu();
}

void TRecentPairsMenu::TrimToMaxCount()
{
    const size_t Keep = size_t(std::max(FMaxCount, 0));
    if (FDataList.size() > Keep) {
        FDataList.resize(Keep);
        FCaptionList.resize(Keep);
    }
}

void TRecentPairsMenu::UpdateMenu()
{
    for (int I = 0; I < int(FMenuItems.size()); ++I) {
        const bool Visible = I < FVisibleCount && I < Count();
        FMenuItems[size_t(I)]->setVisible(Visible);
        if (Visible) {
            // Only the number is an accelerator; an "&" in a file name shows as itself.
            QString Text = QString::fromUtf8(FCaptionList[size_t(I)]);
            Text.replace(QLatin1Char('&'), QStringLiteral("&&"));
            FMenuItems[size_t(I)]->setText(QStringLiteral("&%1 ").arg(I + 1) + Text);
        }
    }
}

void TRecentPairsMenu::MenuItemClick(QAction* Sender)
{
    if (!OnClick)
        return;
    const auto Found = std::find(FMenuItems.begin(), FMenuItems.end(), Sender);
    if (Found == FMenuItems.end())
        return;
    const int Index = int(Found - FMenuItems.begin());
    if (Index < Count()) {
        // The callback may change the list, so it gets its own copy of the data.
        const std::string Data = FDataList[size_t(Index)];
        OnClick(*this, Data);
    }
}

int TRecentPairsMenu::GetVisibleItemCount() const
{
    return int(std::count_if(FMenuItems.begin(), FMenuItems.end(), [](const TRecentPairsMenuItem* Item) {
        return Item->isVisible();
    }));
}

void TRecentPairsMenu::SetVisibleCount(int Value)
{
    if (Value < 0 || Value > ItemCount)
        return;
    FVisibleCount = Value;
    UpdateMenu();
}

void TRecentPairsMenu::LoadFromIni(TSettingsStore& Ini, const std::string& Section)
{
    Ini.OpenSection(Section, false);
    FDataList.clear();
    FCaptionList.clear();
    const int Stored = Ini.ReadInteger("Count", 0);
    FMaxCount = Ini.ReadInteger("MaxCount", FMaxCount);
    // Entries beyond the limit would be trimmed at once, so they are not read;
    // nor are those beyond what any real list holds, so that a huge stored
    // count and limit cannot make loading take long or eat the memory.
    const int Wanted = std::min({Stored, std::max(FMaxCount, 0), MaxLoadedCount});
    for (int N = 0; N < Wanted; ++N) {
        FCaptionList.push_back(Ini.ReadString("Caption" + std::to_string(N), ""));
        FDataList.push_back(Ini.ReadString("Data" + std::to_string(N), ""));
    }
    TrimToMaxCount();
    SetVisibleCount(Ini.ReadInteger("VisibleCount", FVisibleCount));
    // Rebuilt in any case, also when the stored visible count was refused.
    UpdateMenu();
}

void TRecentPairsMenu::SaveToIni(TSettingsStore& Ini, const std::string& Section) const
{
    Ini.OpenSection(Section, true);
    Ini.WriteInteger("Count", Count());
    for (int N = 0; N < Count(); ++N) {
        Ini.WriteString("Caption" + std::to_string(N), FCaptionList[size_t(N)]);
        Ini.WriteString("Data" + std::to_string(N), FDataList[size_t(N)]);
    }
    Ini.WriteInteger("MaxCount", FMaxCount);
    Ini.WriteInteger("VisibleCount", FVisibleCount);
}

} // namespace pairlume
