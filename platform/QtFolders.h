#pragma once
// Qt takes its plugins and its configuration only from the folders of the Qt
// the programs were built with. Left to itself, Qt reads a qt.conf (or
// qt6.conf) beside the executable, which may name any folder as Qt's own, and
// looks for plugins in the executable's folder too: a file another account
// left there (in a program folder the updater fills, say) would run as the
// program, before its first window.
//
// - This library carries a qt.conf of its own, written when it is built from
//   the folders Qt reports then. Qt reads a built-in qt.conf in place of any
//   file, so none beside a program is ever read.
// - Each program's application object keeps Qt's plugin folders to Qt's own
//   plugin folder, from before the object is made (Qt loads the platform and
//   its theme while it is made) to the program's end. Environment variables
//   that add plugin folders (QT_PLUGIN_PATH) are left out as well.
// - Pictures are decoded as the format they name (platform/Picture.h).

#include <platform/PlatformExport.h>

#include <QCoreApplication>
#include <QString>

namespace platform {

// The plugin folder of the Qt the programs were built with, as the built-in
// qt.conf names it.
PLATFORM_CORE_EXPORT QString QtPluginFolder();

// Before the application object is made: Qt's plugin folders become
// QtPluginFolder() alone, also while the object is being made. Returns
// `argc`, so that an application object's constructor can call it before its
// base. FinishQtStart follows once the object is made.
PLATFORM_CORE_EXPORT int& PrepareQtStart(int& argc);

// Once the application object is made: its plugin folders are
// QtPluginFolder() alone, and the environment is as the program found it for
// the programs it starts.
PLATFORM_CORE_EXPORT void FinishQtStart();

// The application object of a program without windows (the sample tool):
// a QCoreApplication that takes its plugins only from QtPluginFolder().
class PLATFORM_CORE_EXPORT CoreApplication : public QCoreApplication {
public:
    CoreApplication(int& argc, char** argv);
};

} // namespace platform
