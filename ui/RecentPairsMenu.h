#pragma once
// A most-recent-first list of entries shown in a fixed set of 16 menu items
// under an anchor menu. Each entry has its data, which the owner acts on, and
// its caption, which the menu shows.
#include <QAction>
#include <QMenu>
#include <QObject>

#include <functional>
#include <string>
#include <vector>

namespace pairlume {

class TSettingsStore;
class TRecentPairsMenu;

// The callback that receives the data of a clicked entry.
using TRecentPairClickEvent = std::function<void(TRecentPairsMenu& Sender, const std::string& Data)>;

// The menu items the list makes for itself.
class TRecentPairsMenuItem : public QAction {
    Q_OBJECT
public:
    using QAction::QAction;
};

class TRecentPairsMenu : public QObject {
    Q_OBJECT
public:
    static constexpr int ItemCount = 16;
    // Most entries read from a store: far more than the menu shows, and few
    // enough that a store whose count lies loads at once. A stored limit above
    // it still holds for the list as it grows in the running program.
    static constexpr int MaxLoadedCount = 100;

    explicit TRecentPairsMenu(QMenu* MenuItem);
    ~TRecentPairsMenu() override;

    // Puts the entry at the top; an entry with the same data (compared
    // exactly: file names are case-sensitive) moves there and keeps its caption.
    void Add(const std::string& Data, const std::string& Caption);
    void MoveToTop(int Index);
    void TrimToMaxCount();
    void UpdateMenu();
    virtual void MenuItemClick(QAction* Sender);

    int GetVisibleItemCount() const;
    void SetVisibleCount(int Value);

    void LoadFromIni(TSettingsStore& Ini, const std::string& Section);
    void SaveToIni(TSettingsStore& Ini, const std::string& Section) const;

    int Count() const { return int(FDataList.size()); }
    const std::string& Data(int Index) const { return FDataList.at(size_t(Index)); }
    const std::string& Caption(int Index) const { return FCaptionList.at(size_t(Index)); }
    int MaxCount() const { return FMaxCount; }
    void SetMaxCount(int Value) { FMaxCount = Value; }
    int VisibleCount() const { return FVisibleCount; }

    TRecentPairClickEvent OnClick;

private:
    QMenu* FMenuItem;
    std::vector<std::string> FDataList;
    std::vector<std::string> FCaptionList;
    int FMaxCount = 32;
    int FVisibleCount = 8;
    std::vector<TRecentPairsMenuItem*> FMenuItems;
};

} // namespace pairlume
