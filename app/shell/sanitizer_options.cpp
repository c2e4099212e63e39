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

// These programs unload no library. The leak check runs after every exit
// handler, and by then a library that was closed has taken its globals with
// it: a block it allocated once and keeps for the life of the process through
// a static pointer is reported as lost, from "<unknown module>", and no
// suppression can name it. Mesa's EGL closes its GL driver at exit, and the
// driver keeps such a block (128 bytes allocated under a pthread_once). A
// library that stays loaded keeps its globals among the leak check's roots
// and its name in the reports. Closing a library is only a hint: one that
// stays open answers the next open of the same file with the same handle, as
// a library that cannot be unloaded does. The program exports this
// definition (see app/CMakeLists.txt) so that it comes before the C
// library's for every library, those opened at run time included.
extern "C" int dlclose(void*) {
    return 0;
}
