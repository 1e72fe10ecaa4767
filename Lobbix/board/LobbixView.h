#pragma once
// The room-status board: the main frame's central view. One tile per room
// or number of the venue kind, the type and state filters, the command
// buttons and keys, the lines of the clicked tile's bill, and the left
// panel's tabs (message panel, notes panel).

#include "BoardCommands.h"
#include "TileState.h"

#include <QImage>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <map>
#include <memory>
#include <unordered_map>

class BoardQueries;
class BoardTimer;
class CTileListCtrl;
class QComboBox;
class QFrame;
class QLabel;
class QPushButton;
class QTabWidget;
class QTimer;
class QTreeWidget;
class TileQueries;

class CLobbixView : public QWidget {
    Q_OBJECT
public:
    // Builds the controls and runs the initial update: captions and rights,
    // filters, tiles and statistics of the current application's venue kind
    // read through g_mainGlobal, and the board timer.
    explicit CLobbixView(QWidget* parent = nullptr);
    ~CLobbixView() override;

    // The registry the commands open their dialogs through; the standard one
    // unless set. Not owned. A button whose dialog the registry cannot open
    // is disabled, and so are its key and its context-menu item.
    void SetDialogs(BoardDialogs* dialogs);
    BoardDialogs& Dialogs() const { return *m_dialogs; }

    // The left panel: the message panel under tab 0 and the notes panel under
    // tab 1, taken over by the board. Until they are set, tab 0 shows the
    // statistics text as plain text and tab 1 stays empty.
    void SetMessagePanel(QWidget* panel);
    void SetNotesPanel(QWidget* panel);
    // Called with the statistics text whenever it is rebuilt (the message
    // panel's SetStatText).
    void SetStatTextSink(std::function<void(const QString&)> sink);
    // The last statistics text, followed by the pay-TV charges that could
    // not be posted, one line each, while there are any.
    QString StatText() const;

    // Controls, for the frame and for tests (ids as object names too).
    CTileListCtrl* TileList() const { return m_tileList; }
    QTreeWidget* BillList() const { return m_billList; }
    QComboBox* TypeFilter() const { return m_typeFilter; }
    QComboBox* StateFilter() const { return m_stateFilter; }
    QPushButton* Button(int id) const;
    QTabWidget* Tabs() const { return m_tabs; }
    QLabel* DueOutLabel() const { return m_dueOut; }
    QTimer* BoardTimer() const { return m_timer; }

    // The selected tile's name; empty when none is selected.
    QString SelectedName() const;
    // Selects the tile at `index` (-1: none), as a click would before
    // its notification.
    void SelectTile(int index);

    // Tile state of a number as the tile paints it.
    TileState GetTileState(int nbhIndex);
    // Reads every tile's state and texts once, then repaints the tiles from
    // what it read.
    void RepaintTiles();
    // Vacant numbers of one type of the venue kind.
    int CountVacantOfType(int nlxbh);

    // Translates a plain function key into its board command; false when
    // the key is not one of the board's.
    bool TranslateKey(int qtKey, Qt::KeyboardModifiers modifiers = Qt::NoModifier);
    // The context menu's items for the current venue kind and lock setting,
    // each enabled when its screen exists.
    std::vector<BoardMenuItem> ContextMenuItems() const;

public slots:
    void OnInitialUpdate();
    // Runs one board command (button, key or context-menu item).
    void OnCommand(int command);
    // Refresh: RefillTiles, then UpdateStatistics.
    void OnRefresh();
    void RefillTiles();
    void ArrangeTiles();
    // Fits the command buttons to their captions, keeping their row, and
    // the filter lists to their text's height.
    void FitButtonRow();
    // After a dialog: the tiles and the statistics show what it changed.
    void ShowWhatTheDialogChanged();
    void UpdateStatistics();
    // Bill lines of the selected tile (the tile list's click).
    void ShowBillLines();
    // The tile list's double-click on the selected tile.
    void OnDblclkTile();
    // The dialog openers the double-click shares with the commands; each
    // tests its command's button first.
    void OpenCheckIn(const QString& number);
    void OpenCheckout(const QString& number);
    void OpenConsumption(const QString& number);
    void OnSelchangeTab(int index);
    // Board timer 10000 (every 60 s): rooms due out and pay-TV charges.
    void OnTimer();
    // The pay-TV charges that could not be posted (the board timer's text,
    // one charge a line; empty: none), shown under the statistics.
    void SetPendingVod(const QString& text);

protected:
    void resizeEvent(QResizeEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void CreateControls();
    void DrawTile(QPainter& painter, const QRect& itemRect, const class CRoomTileItem& item, bool selected);
    bool ButtonEnabled(int command) const;
    // Whether the command's screen exists in this venue kind (the refresh
    // always does).
    bool CommandAvailable(int command) const;
    // Enables each button by the command table and its screen.
    void UpdateButtonStates();
    bool HasRight(int right) const;
    // Opens the command's dialog with the tile's name when its button is
    // enabled (the double-click's openers).
    void RunTarget(int command, const QString& name);
    void ShowStatText();
    int VenueKind() const { return m_nVenueKind; }

    int m_nVenueKind = 0;
    bool m_initialised = false;
    BoardDialogs* m_dialogs;
    std::unique_ptr<BoardQueries> m_queries;
    std::unique_ptr<TileQueries> m_tileQueries;
    // What the tiles paint, as the last refresh read it; painting reads
    // nothing.
    std::unordered_map<int, TileData> m_tileData;
    bool m_tilesRead = true;        // the last read of the tiles succeeded
    bool m_tileFailureTold = false; // a failed read was told since the last that succeeded

    QTabWidget* m_tabs = nullptr;
    QLabel* m_statPlaceholder = nullptr;
    QPointer<QWidget> m_messagePanel;
    QPointer<QWidget> m_notesPanel;
    std::map<int, QPushButton*> m_buttons;
    QComboBox* m_typeFilter = nullptr;
    QComboBox* m_stateFilter = nullptr;
    QLabel* m_typeLabel = nullptr;
    QLabel* m_stateLabel = nullptr;
    QLabel* m_dueOut = nullptr;
    QFrame* m_filterFrame = nullptr;
    CTileListCtrl* m_tileList = nullptr;
    QTreeWidget* m_billList = nullptr;
    QTimer* m_timer = nullptr;
    // Rooms due out and pay-TV charges, run on each tick of m_timer.
    ::BoardTimer* m_boardWork = nullptr;
    QString m_strStatText;
    QString m_strPendingVod;
    // The command table's verdict per button, before screen availability.
    std::map<int, bool> m_tableEnabled;
    std::map<int, QString> m_disabledReasons;
    std::function<void(const QString&)> m_statSink;
    QImage m_background;

public:
    // State of the pay-TV import of the board timer.
    bool m_bVodBusy = false;
    int m_nVodFailCount = 0;
};
