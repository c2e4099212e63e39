// The process entry of TavoMac. The command-line modes run here, in a
// program that links none of the application's libraries; any other command
// line starts the application from its module beside the executable.
#include "app/shell/application_module.h"
#include "app/shell/command_line.h"

#include <iostream>
#include <string>
#include <vector>

int main(int argc, char** argv) {
    const std::vector<std::string> arguments(argv, argv + argc);
    if (auto status = tavomac::runDiagramCoreScoreMode(arguments, std::cout, std::cerr)) return *status;
    const auto module = tavomac::applicationModulePath(tavomac::runningExecutablePath());
    if (!module) {
        std::cerr << "TavoMac: the program's own path is unknown; the application module cannot be found\n";
        return 1;
    }
    // The module must belong to root or to whoever owns the program.
    const auto owner = tavomac::runningExecutableOwner();
    if (!owner) {
        std::cerr << "TavoMac: the program's own file cannot be examined; the application module cannot be checked\n";
        return 1;
    }
    std::string error;
    const auto entry = tavomac::loadApplicationModule(*module, *owner, error);
    if (entry == nullptr) {
        std::cerr << "TavoMac: " << error << "\n";
        return 1;
    }
    return entry(argc, argv);
}
