// The application module's entry, the only symbol the module exports: the
// program calls it after loading the module, with its own command line.
#include "app/shell/application_entry.h"
#include "app/shell/application_module.h"

#include <type_traits>

extern "C" __attribute__((visibility("default"))) int tavomac_application_main(int argc, char** argv) {
    return tavomac::applicationMain(argc, argv);
}

static_assert(std::is_same_v<decltype(&tavomac_application_main), tavomac::ApplicationModuleEntry>,
              "the module's entry has the type the program calls it with");
