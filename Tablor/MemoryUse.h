#pragma once
// What the data layer holds for result rows outside the heap: large blocks
// of a result are mapped directly, so heap statistics do not show them.
// For benchmarks and diagnostics.

#include <Tablor/TablorExport.h>

#include <QtGlobal>

namespace tablor {

// Bytes of result rows currently held in mapped blocks, in this process.
TABLOR_EXPORT qint64 MappedResultBytes();

} // namespace tablor
