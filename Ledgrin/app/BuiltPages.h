#pragma once
// The pages the back office has: every page library's registration
// function is called here, once, when the program starts. A page library
// that is added later puts its own call into BuiltPages.cpp.

class CPageRegistry;

// Registers every built page into `registry`.
void RegisterBuiltPages(CPageRegistry& registry);
