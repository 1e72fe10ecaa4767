/* Another library, told apart from the sample by what it exports: what
   another account puts in the sample's place in the vendor-library tests. */
#include <stdlib.h>

__attribute__((constructor)) static void MarkRun(void)
{
    setenv("SUITE_VENDOR_OTHER_RAN", "1", 1);
}

__attribute__((visibility("default"))) int VendorSubtract(int a, int b)
{
    return a - b;
}
