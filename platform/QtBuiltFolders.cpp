// qt-built-folders FILE
// Writes the folders of the Qt this is built with, as a qt.conf, to FILE:
// the platform library carries it, so that Qt reads its own folders from it
// and never a qt.conf beside a program. Run while building, without an
// application object, so Qt reads no qt.conf from disk here either.
#include <QFile>
#include <QLibraryInfo>

#include <cstdio>

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: qt-built-folders FILE\n");
        return 2;
    }
    // Every folder QLibraryInfo knows, by its qt.conf key.
    const struct {
        const char* key;
        QLibraryInfo::LibraryPath path;
    } folders[] = {
        {"Prefix", QLibraryInfo::PrefixPath},
        {"Documentation", QLibraryInfo::DocumentationPath},
        {"Headers", QLibraryInfo::HeadersPath},
        {"Libraries", QLibraryInfo::LibrariesPath},
        {"LibraryExecutables", QLibraryInfo::LibraryExecutablesPath},
        {"Binaries", QLibraryInfo::BinariesPath},
        {"Plugins", QLibraryInfo::PluginsPath},
        {"QmlImports", QLibraryInfo::QmlImportsPath},
        {"ArchData", QLibraryInfo::ArchDataPath},
        {"Data", QLibraryInfo::DataPath},
        {"Translations", QLibraryInfo::TranslationsPath},
        {"Examples", QLibraryInfo::ExamplesPath},
        {"Tests", QLibraryInfo::TestsPath},
        {"Settings", QLibraryInfo::SettingsPath},
    };
    QByteArray text = "# The folders of the Qt the programs were built with.\n[Paths]\n";
    for (const auto& folder : folders) {
        const QString path = QLibraryInfo::path(folder.path);
        if (!path.isEmpty())
            text += QByteArray(folder.key) + '=' + path.toUtf8() + '\n';
    }
    QFile file(QString::fromLocal8Bit(argv[1]));
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(text) != text.size() || !file.flush()) {
        std::fprintf(stderr, "qt-built-folders: cannot write %s\n", argv[1]);
        return 1;
    }
    return 0;
}
