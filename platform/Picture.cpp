#include <platform/Picture.h>

#include <QBuffer>
#include <QImageReader>
#include <QMovie>

namespace platform {

namespace {

// The longest signature looked for.
constexpr qint64 kSignatureLength = 8;

// A reader of `device` that uses the reader of `format` and no other.
void ReadOnlyAs(QImageReader& reader, const QByteArray& format)
{
    reader.setFormat(format);
    reader.setAutoDetectImageFormat(false);
    reader.setDecideFormatFromContent(false);
}

} // namespace

QByteArray PictureFormat(const QByteArray& head)
{
    if (head.startsWith("\x89PNG\r\n\x1a\n"))
        return QByteArrayLiteral("png");
    if (head.startsWith("\xff\xd8\xff"))
        return QByteArrayLiteral("jpeg");
    if (head.startsWith("GIF87a") || head.startsWith("GIF89a"))
        return QByteArrayLiteral("gif");
    if (head.startsWith("BM"))
        return QByteArrayLiteral("bmp");
    return {};
}

QImage DecodePicture(const QByteArray& bytes)
{
    QBuffer buffer;
    buffer.setData(bytes);
    if (!buffer.open(QIODevice::ReadOnly))
        return {};
    return DecodePicture(&buffer);
}

QImage DecodePicture(QIODevice* device)
{
    if (!device)
        return {};
    const QByteArray format = PictureFormat(device->peek(kSignatureLength));
    if (format.isEmpty())
        return {};
    QImageReader reader(device);
    ReadOnlyAs(reader, format);
    return reader.read();
}

QMovie* GifMovie(QIODevice* device, QObject* parent)
{
    if (!device || PictureFormat(device->peek(kSignatureLength)) != "gif")
        return nullptr;
    // QMovie asks its reader for the named format first, and a GIF's own
    // reader takes a GIF.
    auto* movie = new QMovie(device, QByteArrayLiteral("gif"), parent);
    if (!movie->isValid()) {
        delete movie;
        return nullptr;
    }
    return movie;
}

} // namespace platform
