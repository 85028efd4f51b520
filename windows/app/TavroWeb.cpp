// TavroWeb: least-cost feed rations for dairy cattle.
#include "windows/Startup.h"

int main(int argc, char** argv) { return tavro::RunTavroWeb(argc, argv); }
