#pragma once
// A plain drawing area: its owner paints it in the Paint handler through
// Canvas(), and a right click opens its pop-up menu.
#include <QWidget>

class QMenu;

namespace pairlume {

class TPaintBox : public QWidget {
    Q_OBJECT
public:
    explicit TPaintBox(QWidget* Parent = nullptr);

    // Valid only while the Paint signal runs.
    QPainter& Canvas();

    void SetPopupMenu(QMenu* Menu) { FPopupMenu = Menu; }

signals:
    void Paint(QObject* Sender);

protected:
    void paintEvent(QPaintEvent* Event) override;
    void contextMenuEvent(QContextMenuEvent* Event) override;

private:
    QPainter* FCanvas = nullptr;
    QMenu* FPopupMenu = nullptr;
};

} // namespace pairlume
