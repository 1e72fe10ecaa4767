// A front desk's start, up to its message panel: the programs' application
// object, then the panel on the program folder FOLDER. It prints what the
// panel's logo shows and the folders Qt took its plugins and translations
// from, and ends.
//
//   LogoStartProbe FOLDER
//
// Prints "logo picture WxH", "logo movie WxH" or "logo none", then
// "plugins <folder>" per plugin folder and "translations <folder>".

#include <common/AppContext.h>
#include <common/LobbixApp.h>
#include <panels/FormStat.h>

#include <platform/Application.h>

#include <QLabel>
#include <QLibraryInfo>
#include <QMovie>

#include <cstdio>
#include <memory>

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: LogoStartProbe FOLDER\n");
        return 2;
    }
    platform::Application application(argc, argv);

    CLobbixApp app;
    app.m_strAppDir = QString::fromLocal8Bit(argv[1]);
    SetCurrentLobbixApp(&app);
    {
        // Heard and sent on 127.0.0.1 only, and no voice.
        FormStatSetup setup;
        setup.endpoint.sendAddress = QHostAddress(QHostAddress::LocalHost);
        setup.endpoint.sendPort = 9;
        setup.endpoint.listenAddress = QHostAddress(QHostAddress::LocalHost);
        setup.endpoint.listenPort = 0;
        setup.voice = []() -> std::unique_ptr<ISpeechVoice> { return nullptr; };
        CFormStat panel(nullptr, setup);
        const QLabel* logo = panel.Logo();
        if (QMovie* movie = logo->movie())
            std::printf("logo movie %dx%d\n", movie->currentImage().width(), movie->currentImage().height());
        else if (!logo->pixmap().isNull())
            std::printf("logo picture %dx%d\n", logo->pixmap().width(), logo->pixmap().height());
        else
            std::printf("logo none\n");
    }
    SetCurrentLobbixApp(nullptr);
    for (const QString& folder : QCoreApplication::libraryPaths())
        std::printf("plugins %s\n", qPrintable(folder));
    std::printf("translations %s\n", qPrintable(QLibraryInfo::path(QLibraryInfo::TranslationsPath)));
    std::fflush(stdout);
    return 0;
}
