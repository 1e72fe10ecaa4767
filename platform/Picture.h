#pragma once
// Pictures the programs show (the message panel's logo, a member's photo, a
// picture control) are decoded as the format their first bytes name, among
// those the suite shows (PNG, JPEG, GIF, BMP), and by that format's reader
// alone: no picture is handed to every image reader Qt could find to ask
// which one takes it. Together with Qt's plugin folders kept to Qt's own
// (platform/QtFolders.h), no image plugin but Qt's is ever loaded.

#include <platform/PlatformExport.h>

#include <QByteArray>
#include <QImage>

class QIODevice;
class QMovie;
class QObject;

namespace platform {

// The format the first bytes of a picture name: "png", "jpeg", "gif" or
// "bmp"; empty for anything else.
PLATFORM_UI_EXPORT QByteArray PictureFormat(const QByteArray& head);

// `bytes` decoded as the format they name (PictureFormat); a null image when
// they name none of them or do not decode as it.
PLATFORM_UI_EXPORT QImage DecodePicture(const QByteArray& bytes);

// The picture `device` holds from where it stands, decoded as DecodePicture
// decodes bytes, read from the device.
PLATFORM_UI_EXPORT QImage DecodePicture(QIODevice* device);

// A movie of the GIF `device` holds (opened for reading, kept by the caller
// while the movie plays), under `parent`; null when the device holds no GIF
// that decodes.
PLATFORM_UI_EXPORT QMovie* GifMovie(QIODevice* device, QObject* parent);

} // namespace platform
