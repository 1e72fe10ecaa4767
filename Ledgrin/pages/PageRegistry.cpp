/*
 * Keeps page factories in a map keyed by folder kind and item code; Create gives null both for an
 * unknown item and for one registered with an empty factory.
 */
#include "PageRegistry.h"

void CPageRegistry::Register(LauncherFolderKind kind, int code, Factory factory)
{
    m_factories[{int(kind), code}] = std::move(factory);
}

bool CPageRegistry::Has(LauncherFolderKind kind, int code) const
{
    return m_factories.count({int(kind), code}) != 0;
}

QWidget* CPageRegistry::Create(LauncherFolderKind kind, int code, QWidget* parent) const
{
    const auto found = m_factories.find({int(kind), code});
    if (found == m_factories.end() || !found->second)
        return nullptr;
    return found->second(parent);
}
