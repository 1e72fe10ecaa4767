// make-sample-installation FOLDER [--venue-kind N] [--data FILE] [--region-data IDC.db] [--try-out FILES]
// Makes a program folder on SQLite with the sample venue and the
// identity-card region table. --try-out sets it
// up for trying the programs out: the simulated door lock and IC member
// cards, the files of the folder FILES (logo, card files) and a guest in a
// room.
#include <Schemore/SampleInstallation.h>

#include <platform/MessageBox.h>
#include <platform/QtFolders.h>

#include <QTextStream>

int main(int argc, char* argv[])
{
    platform::CoreApplication app(argc, argv);
    // Without a window system the boxes are written to stderr.
    platform::InstallMessageBoxReporter();
    QStringList args = app.arguments().mid(1);
    QTextStream err(stderr);
    schemore::InstallationOptions options;
    QString folder;
    for (int i = 0; i < args.size(); ++i) {
        if (args[i] == QLatin1String("--venue-kind") && i + 1 < args.size())
            options.venueKind = args[++i].toInt();
        else if (args[i] == QLatin1String("--data") && i + 1 < args.size())
            options.sampleData = args[++i];
        else if (args[i] == QLatin1String("--region-data") && i + 1 < args.size())
            options.regionData = args[++i];
        else if (args[i] == QLatin1String("--try-out") && i + 1 < args.size()) {
            options.tryOut = true;
            options.sampleFiles = args[++i];
        }
        else if (folder.isEmpty() && !args[i].startsWith(QLatin1String("--")))
            folder = args[i];
        else {
            err << "unknown argument: " << args[i] << "\n";
            return 2;
        }
    }
    if (folder.isEmpty() || options.venueKind < 1 || options.venueKind > 6) {
        err << "usage: make-sample-installation FOLDER [--venue-kind 1-6] [--data FILE] [--region-data IDC.db] "
               "[--try-out FILES]\n";
        return 2;
    }
    QString error;
    if (!schemore::MakeInstallation(folder, options, error)) {
        err << error << "\n";
        return 1;
    }
    return 0;
}
