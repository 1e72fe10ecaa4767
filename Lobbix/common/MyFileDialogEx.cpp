/*
 * Extends Qt's file dialog with a preview panel placed under its own widgets. The signals for a
 * changed file, folder or filter all end in ShowPreview(), which decodes the path in
 * m_currentPath. Only the file and folder signals change that path, so a new filter redraws the
 * last one. Callers construct the dialog, run DoModal() and then ask for GetPathName().
 */
#include "MyFileDialogEx.h"

#include <platform/ModalRunner.h>
#include <platform/Picture.h>

#include <QFile>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPixmap>
#include <QVBoxLayout>

CMyFileDialogEx::CMyFileDialogEx(bool bOpenFileDialog, const QString& lpszDefExt, const QString& lpszFileName,
                                 unsigned dwFlags, const QString& lpszFilter, QWidget* pParentWnd)
    : QFileDialog(pParentWnd)
{
    // The preview area lives inside the dialog, which needs Qt's own dialog.
    setOption(QFileDialog::DontUseNativeDialog);
    setOption(QFileDialog::HideNameFilterDetails);
    setAcceptMode(bOpenFileDialog ? QFileDialog::AcceptOpen : QFileDialog::AcceptSave);
    setFileMode(bOpenFileDialog ? QFileDialog::ExistingFile : QFileDialog::AnyFile);
    // Qt asks before overwriting by default, so it is the absence of the flag that has to be
    // turned into an option.
    if (!(dwFlags & OFN_OVERWRITEPROMPT))
        setOption(QFileDialog::DontConfirmOverwrite);
    if (!lpszDefExt.isEmpty())
        setDefaultSuffix(lpszDefExt);
    // An empty list is not applied, which leaves the dialog with Qt's default filter.
    const QStringList filters = NameFiltersFromSystemList(lpszFilter);
    if (!filters.isEmpty())
        setNameFilters(filters);
    if (!lpszFileName.isEmpty())
        selectFile(lpszFileName);

    // The added area below the file list (278 x 72 dialog units).
    auto* area = new QWidget(this);
    area->setObjectName(QStringLiteral("137"));
    area->setMinimumSize(417, 117);
    m_preview = new QLabel(area);
    m_preview->setObjectName(QStringLiteral("1041"));
    m_preview->setFrameShape(QFrame::StyledPanel);
    m_preview->setAlignment(Qt::AlignCenter);
    // The fixed size matters because ShowPreview() scales to the label's size; a label that grew
    // with its picture would change the next result.
    m_preview->setFixedSize(150, 110);
    m_widthLabel = new QLabel(area);
    m_widthLabel->setObjectName(QStringLiteral("1039"));
    m_heightLabel = new QLabel(area);
    m_heightLabel->setObjectName(QStringLiteral("1040"));
    auto* labels = new QVBoxLayout;
    labels->addWidget(m_widthLabel);
    labels->addWidget(m_heightLabel);
    labels->addStretch();
    auto* areaLayout = new QHBoxLayout(area);
    areaLayout->setContentsMargins(0, 0, 0, 0);
    areaLayout->addWidget(m_preview);
    areaLayout->addLayout(labels, 1);
    // rowCount() is the first row below the existing ones, and the panel spans all columns there.
    if (auto* grid = qobject_cast<QGridLayout*>(layout()))
        grid->addWidget(area, grid->rowCount(), 0, 1, grid->columnCount());

    connect(this, &QFileDialog::currentChanged, this, [this](const QString& path) {
        m_currentPath = path;
        OnFileNameChange();
    });
    connect(this, &QFileDialog::directoryEntered, this, [this](const QString& folder) {
        m_currentPath = folder;
        OnFolderChange();
    });
    connect(this, &QFileDialog::filterSelected, this, [this](const QString&) { OnTypeChange(); });
}

int CMyFileDialogEx::DoModal()
{
    return RunModal(*this);
}

QString CMyFileDialogEx::GetPathName() const
{
    // value(0) returns an empty string when nothing is selected, where indexing would run past the
    // list.
    return selectedFiles().value(0);
}

QStringList CMyFileDialogEx::NameFiltersFromSystemList(const QString& filter)
{
    // Pairs of display text and pattern; an empty display text ends the list.
    const QStringList parts = filter.split(QChar(u'\0'));
    // For example "Pictures", NUL, "*.bmp;*.jpg", NUL, NUL splits into four parts. The first two
    // become "Pictures (*.bmp *.jpg)" and the empty third part ends the loop.
    QStringList filters;
    for (int i = 0; i + 1 < parts.size(); i += 2) {
        if (parts[i].isEmpty())
            break;
        QStringList patterns = parts[i + 1].split(QLatin1Char(';'), Qt::SkipEmptyParts);
        for (QString& pattern : patterns)
            pattern = pattern.trimmed();
        // Both values go into one arg() call, so a "%2" inside a display text is not taken for a
        // place mark.
        filters << QStringLiteral("%1 (%2)").arg(parts[i], patterns.join(QLatin1Char(' ')));
    }
    return filters;
}

void CMyFileDialogEx::OnFileNameChange()
{
    ShowPreview(m_currentPath);
}

void CMyFileDialogEx::OnFolderChange()
{
    ShowPreview(m_currentPath);
}

void CMyFileDialogEx::OnTypeChange()
{
    ShowPreview(m_currentPath);
}

void CMyFileDialogEx::ShowPreview(const QString& path)
{
    QFile file(path);
    // A folder or unreadable file fails to open and gives a null image, which clears the preview
    // and reports 0 x 0.
    const QImage picture = file.open(QIODevice::ReadOnly) ? platform::DecodePicture(&file) : QImage();
    m_imageSize = picture.isNull() ? QSize(0, 0) : picture.size();
    // The picture is fitted into 146 x 106 pixels: one of 1460 x 530 is shown as 146 x 53, while
    // the labels give the original size. Small pictures are enlarged.
    if (picture.isNull())
        m_preview->clear();
    else
        m_preview->setPixmap(QPixmap::fromImage(picture.scaled(m_preview->size() - QSize(4, 4), Qt::KeepAspectRatio,
                                                               Qt::SmoothTransformation)));
    m_widthLabel->setText(QString::asprintf("宽度: %d pixels", m_imageSize.width()));
    m_heightLabel->setText(QString::asprintf("高度: %d pixels", m_imageSize.height()));
}
