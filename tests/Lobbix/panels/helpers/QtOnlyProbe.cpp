// A Qt program without the suite's platform library, started as Qt starts
// by itself: it decodes a picture as the programs did before they named its
// format, and prints "decoded WxH", then "plugins <folder>" per plugin
// folder and "translations <folder>", and ends. What it reads and loads is
// what another account's files beside a program do to a start left to Qt.

#include <QApplication>
#include <QBuffer>
#include <QImage>
#include <QLibraryInfo>

#include <cstdio>

int main(int argc, char** argv)
{
    QApplication application(argc, argv);
    QImage picture(4, 3, QImage::Format_RGB32);
    picture.fill(Qt::green);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    picture.save(&buffer, "PNG");
    QImage decoded;
    decoded.loadFromData(bytes);
    std::printf("decoded %dx%d\n", decoded.width(), decoded.height());
    for (const QString& folder : QCoreApplication::libraryPaths())
        std::printf("plugins %s\n", qPrintable(folder));
    std::printf("translations %s\n", qPrintable(QLibraryInfo::path(QLibraryInfo::TranslationsPath)));
    std::fflush(stdout);
    return 0;
}
