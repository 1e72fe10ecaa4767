#include <Schemore/SchemoreDlg.h>

#include <platform/Application.h>

int main(int argc, char** argv)
{
    platform::Application app(argc, argv);
    app.setApplicationName(QStringLiteral("Schemore"));
    CSchemoreDlg dialog;
    dialog.exec();
    return 0;
}
