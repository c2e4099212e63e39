// The process entry of TavoMac.
#include "app/shell/application_entry.h"

int main(int argc, char** argv) {
    return tavomac::applicationMain(argc, argv);
}
