/*
 * Registers fallback families with QFont, so that text asking for a Windows face still gets
 * Chinese glyphs.
 */
#include <platform/Fonts.h>

#include <QFont>
#include <QStringList>

#include <mutex>

namespace platform {

void InstallFontSubstitutions()
{
    static std::once_flag once;
    std::call_once(once, [] {
        // Order is preference: 宋体 is tried in the serif family first and falls to the sans one
        // where that is not installed.
        const QStringList serif{QStringLiteral("Noto Serif CJK SC"), QStringLiteral("Noto Sans CJK SC")};
        const QStringList sans{QStringLiteral("Noto Sans CJK SC"), QStringLiteral("Noto Serif CJK SC")};
        for (const char* face : {"宋体", "新宋体", "SimSun", "NSimSun", "仿宋", "仿宋_GB2312", "楷体", "楷体_GB2312"})
            QFont::insertSubstitutions(QString::fromUtf8(face), serif);
        for (const char* face : {"黑体", "SimHei", "微软雅黑", "Microsoft YaHei", "MS Sans Serif", "Tahoma", "Arial"})
            QFont::insertSubstitutions(QString::fromUtf8(face), sans);
    });
}

} // namespace platform
