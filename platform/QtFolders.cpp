#include <platform/QtFolders.h>

#include <QDir>
#include <QFileInfo>
#include <QLibraryInfo>

#include <optional>

namespace platform {

namespace {

const char kPluginPathVariable[] = "QT_PLUGIN_PATH";

// QT_PLUGIN_PATH as the program found it; empty until PrepareQtStart.
std::optional<QByteArray> g_pluginPathFound;

} // namespace

QString QtPluginFolder()
{
    const QString folder = QLibraryInfo::path(QLibraryInfo::PluginsPath);
    // As Qt itself lists it.
    const QString canonical = QDir(folder).canonicalPath();
    return canonical.isEmpty() ? folder : canonical;
}

int& PrepareQtStart(int& argc)
{
    // Folders set before the application object exists do not stay as set:
    // while the object is made, Qt lists its plugin folders again, the
    // executable's folder last, and takes out of the new list only those of
    // the folders it had found before (QT_PLUGIN_PATH's and its own) that
    // the folders set left out. So the executable's folder is named in
    // QT_PLUGIN_PATH for that moment, and left out of the folders set.
    // Nothing else runs yet, so the environment may change.
    g_pluginPathFound = qgetenv(kPluginPathVariable);
    const QString executableFolder = QFileInfo(QStringLiteral("/proc/self/exe")).canonicalPath();
    if (!executableFolder.isEmpty())
        qputenv(kPluginPathVariable, QFile::encodeName(executableFolder));
    QCoreApplication::setLibraryPaths({QtPluginFolder()});
    return argc;
}

void FinishQtStart()
{
    // QT_PLUGIN_PATH as the program found it, for the programs it starts
    // (empty where it had none, which Qt takes as none): the value is
    // replaced, the variable never removed, so that a thread Qt started
    // meanwhile never reads the environment while it moves.
    if (g_pluginPathFound)
        qputenv(kPluginPathVariable, *g_pluginPathFound);
    // Without /proc the executable's folder stood among them while the
    // object was made; not from here on.
    const QStringList own{QtPluginFolder()};
    if (QCoreApplication::libraryPaths() != own)
        QCoreApplication::setLibraryPaths(own);
}

CoreApplication::CoreApplication(int& argc, char** argv)
    : QCoreApplication(PrepareQtStart(argc), argv)
{
    FinishQtStart();
}

} // namespace platform
