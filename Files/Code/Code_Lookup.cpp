// The table of name lookups the resource, script and extension modules provide to name resolution.
#include "Files/Code/Code_Lookup.h"

CodeLookups g_CodeLookups = {};
