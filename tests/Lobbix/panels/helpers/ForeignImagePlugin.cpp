// An image plugin another account could leave beside a program or in its
// program folder (imageformats/), or name in a qt.conf left there. It
// claims the formats the programs show and every picture it is asked about;
// the moment it is loaded it writes the file FOREIGN_PLUGIN_MARKER names.

#include <QImageIOPlugin>

#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

namespace {

__attribute__((constructor)) void MarkLoaded()
{
    const char* marker = getenv("FOREIGN_PLUGIN_MARKER");
    if (!marker || !*marker)
        return;
    const int file = open(marker, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
    if (file < 0)
        return;
    (void)!write(file, "loaded\n", 7);
    close(file);
}

} // namespace

class ForeignImagePlugin : public QImageIOPlugin {
    Q_OBJECT
    Q_PLUGIN_METADATA(IID QImageIOHandlerFactoryInterface_iid FILE "ForeignImagePlugin.json")

public:
    Capabilities capabilities(QIODevice*, const QByteArray&) const override { return CanRead; }
    QImageIOHandler* create(QIODevice*, const QByteArray&) const override { return nullptr; }
};

#include "ForeignImagePlugin.moc"
