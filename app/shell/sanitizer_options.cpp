// The run-time options of the sanitizer build's programs that load libraries
// after their start: the application (its module) and the desktop test
// program (the modules GTK, GIO and WebKit load at run time). AddressSanitizer
// reads them when it starts; ASAN_OPTIONS from the environment still
// override them.
//
// A library loaded after the start keeps its thread-local storage in a heap
// block that the dynamic loader allocates when a thread first uses it. The
// sanitizer runtime follows those allocations through its __tls_get_addr
// interceptor, and with this C library it takes any block whose address lies
// 16 bytes past a page boundary for the layout of an older C library: it
// reads the heap allocator's own header as the block's start and size, and
// the leak check at exit, scanning that range, faults ("Tracer caught signal
// 11") and ends the process with an error. Where a block lands depends on the
// run, so the fault comes and goes. With the interceptor off the leak check
// still scans those blocks: they are allocated by the dynamic loader, and it
// counts every block the loader allocated among its roots.
extern "C" const char* __asan_default_options() {
    return "intercept_tls_get_addr=0";
}
