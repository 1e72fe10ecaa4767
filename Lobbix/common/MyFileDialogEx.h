#pragma once
// An open or save file dialog with a picture preview below the file list:
// whenever the selected file, the folder or the file type changes, the
// preview shows the current path's picture and two labels give its size.

#include <QDialog>
#include <QFileDialog>
#include <QSize>
#include <QString>

class QLabel;

class CMyFileDialogEx : public QFileDialog {
    Q_OBJECT
public:
    // The flags of the framework's file dialog that this one honours.
    enum : unsigned {
        OFN_OVERWRITEPROMPT = 0x00000002,
        OFN_HIDEREADONLY = 0x00000004,
    };

    // The framework's six arguments: open (true) or save, the default
    // extension, the initial file name, the flags, the filter list and the
    // parent. The filter list has the system's form: display text and
    // pattern (patterns separated by ';'), each ending with a NUL
    // character, the list ending with an empty text.
    explicit CMyFileDialogEx(bool bOpenFileDialog, const QString& lpszDefExt = QString(),
                             const QString& lpszFileName = QString(),
                             unsigned dwFlags = OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT,
                             const QString& lpszFilter = QString(), QWidget* pParentWnd = nullptr);

    // Runs the dialog modally: IDOK or IDCANCEL.
    int DoModal();
    // The chosen file's full path after IDOK.
    QString GetPathName() const;

    // The system filter list turned into the dialog's name filters, one per
    // display text and pattern pair; the display texts stay as given.
    static QStringList NameFiltersFromSystemList(const QString& filter);

    // The size the preview reported for the last path it was given (0 x 0
    // when that was no picture).
    QSize PreviewImageSize() const { return m_imageSize; }

public slots:
    void OnFileNameChange();
    void OnFolderChange();
    void OnTypeChange();

private:
    // Gives `path` to the preview and sets the two size labels.
    void ShowPreview(const QString& path);

    QString m_currentPath;
    QSize m_imageSize;
    QLabel* m_preview = nullptr;     // static 1041
    QLabel* m_widthLabel = nullptr;  // static 1039
    QLabel* m_heightLabel = nullptr; // static 1040
};
