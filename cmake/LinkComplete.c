/* The one source of a library linked whole from a static library of the
   suite (suite_link_complete in SuiteLayering.cmake): the code is the
   archive's; a shared library needs a source of its own. */
typedef int suite_link_complete_unused;
