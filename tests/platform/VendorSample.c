/* A tiny library loaded by name in the vendor-library tests. */
__attribute__((visibility("default"))) int VendorAdd(int a, int b)
{
    return a + b;
}
