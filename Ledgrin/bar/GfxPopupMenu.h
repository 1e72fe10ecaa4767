#pragma once
// A popup menu that draws its own entries: each command shows the toolbar
// image of the same command id in a square at its left (or a check mark),
// its text, and its shortcut right-aligned after a tab; separators are
// etched lines and the submenu captions of the first level are centred
// titles. A caller loads toolbar images, converts a menu's entries with
// RemapMenu, runs the update handlers with EnableMenuItems and shows the
// menu. An action's command id is its data, as in the programs' menus.

#include "ImageList.h"

#include <QColor>
#include <QFont>
#include <QMenu>
#include <QPixmap>
#include <QPointer>

#include <functional>
#include <memory>
#include <vector>

class QProxyStyle;

// The kinds a record carries instead of a command id.
enum PopupItemKind {
    POPUP_SUBMENU = -2,   // a submenu caption below the first level
    POPUP_SEPARATOR = -3, // a separator
    POPUP_TITLE = -4,     // a submenu caption of the first level
};

// What a converted entry draws.
struct PopupItemRecord {
    // Commands: the image found for the command, or -1; other kinds: the kind.
    int nImage = -1;
    // A command id, or a PopupItemKind.
    int nCmd = 0;
    // At most 127 characters; longer texts are cut.
    QString strText;
};

// A toolbar: its image size, its buttons' command ids in order (0 for a
// separator, which has no image) and the strip of button images.
struct ToolBarResource {
    int nVersion = 1;
    int nWidth = 16;
    int nHeight = 15;
    std::vector<int> arrCommands;
    QPixmap bitmap;
};

class CGfxPopupMenu : public QMenu {
    Q_OBJECT
public:
    // The longest text a record keeps.
    static constexpr int kMaxText = 127;
    // Toolbar pixels of this colour are transparent.
    static const QColor kMaskColour;

    explicit CGfxPopupMenu(QWidget* pParent = nullptr);
    ~CGfxPopupMenu() override;

    // Takes a toolbar's images as the command images: the image size becomes
    // the toolbar's, the list is made afresh and one image-table entry is
    // appended per button. False for a toolbar of another version.
    bool LoadToolBarImages(const ToolBarResource& toolbar);
    // Appends a further toolbar's images to the list (same size kept).
    bool AddToolBarImages(const ToolBarResource& toolbar);
    // Names image nImage as the picture of command nCmd.
    void AddImageCommand(int nImage, int nCmd);
    // The image of the first table entry for the command; -1 when none.
    int FindCommandImage(int nCmd) const;
    // Makes and keeps a record: a command gets its image, a kind itself.
    PopupItemRecord* AddMenuItemRecord(const QString& text, int nCmdOrKind);

    // Converts every entry of pMenu and of its submenus that is not yet
    // converted, last to first; the menus then draw through this object,
    // which must outlive them or be destroyed first.
    void RemapMenu(QMenu* pMenu);
    // For every command entry of pMenu and its submenus, last to first:
    // enabled exactly when isEnabled(command id) answers true.
    void EnableMenuItems(QMenu* pMenu, const std::function<bool(int nCmd)>& isEnabled);
    // The bold font of default entries: the custom font (or the menu font)
    // with weight 700.
    void CreateBoldFont();

    // The record of a converted entry; null for any other action.
    PopupItemRecord* GetItemRecord(const QAction* pAction) const;
    int GetRecordCount() const { return int(m_records.size()); }
    QSize GetImageSize() const { return m_szImage; }
    const CImageList& GetImageList() const { return m_imageList; }

    // The state an entry is drawn in.
    struct ItemState {
        bool bSelected = false;
        bool bEnabled = true;
        bool bChecked = false;
        bool bDefault = false;
    };
    // The size of an entry with this record.
    QSize MeasureItem(const PopupItemRecord& record) const;
    // Draws an entry with this record into r.
    void DrawItem(QPainter& painter, const QRect& r, const PopupItemRecord& record, const ItemState& state) const;

    QFont GetMenuFont() const { return m_fontMenu; }
    QFont GetBoldFont() const { return m_fontBold; }

private:
    void RemapMenu(QMenu* pMenu, int nDepth);
    void SetRecord(QAction* pAction, PopupItemRecord* pRecord);
    void AppendToolBarImages(const ToolBarResource& toolbar, int nFirstImage);
    const QFont& EntryFont() const;

    QFont m_fontBold;
    std::unique_ptr<QFont> m_pFontCustom; // nothing sets it
    QFont m_fontMenu;
    QSize m_szImage{20, 20};
    CImageList m_imageList;
    CImageList m_checkList;

    QColor m_clrText;
    QColor m_clrSelectedText;
    QColor m_clrButtonFace;
    QColor m_clrBackground;
    QColor m_clrSelection;
    QColor m_clrLightEdge;
    QColor m_clrDarkEdge;
    QColor m_clrDisabledText;

    struct ImageCommand {
        int nImage;
        int nCmd;
    };
    std::vector<std::unique_ptr<PopupItemRecord>> m_records;
    std::vector<ImageCommand> m_imageTable;

    // The menus converted, and those whose submenu captions are titles.
    std::vector<QPointer<QMenu>> m_remapped;
    std::vector<QPointer<QMenu>> m_titleMenus;
    friend class GfxPopupMenuStyle;
    QProxyStyle* m_pStyle = nullptr;
};
