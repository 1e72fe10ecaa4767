/* A tiny library loaded by name in the vendor-library tests. */
#include <stdlib.h>

/* Says in the process's environment that its code ran: a library the
   loader maps runs this before anything of it is called. */
__attribute__((constructor)) static void MarkRun(void)
{
    setenv("SUITE_VENDOR_SAMPLE_RAN", "1", 1);
}

__attribute__((visibility("default"))) int VendorAdd(int a, int b)
{
    return a + b;
}
