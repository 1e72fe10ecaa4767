// The build's own folders are compiled into this file alone, so a checkout
// in another folder compiles only it again and finds the rest in the
// compiler cache.

#include "TestSupport.h"

namespace testsupport {

QString SourceDir()
{
    return QStringLiteral(SUITE_SOURCE_DIR);
}

QString PostgresSettingsFile()
{
    return QStringLiteral(SUITE_PG_SETTINGS_FILE);
}

QString TestTemplateDir()
{
    return QStringLiteral(SUITE_TEST_TEMPLATE_DIR);
}

} // namespace testsupport
