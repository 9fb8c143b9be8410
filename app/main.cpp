#include "app/Application.h"
#include "app/CommandLine.h"

int main(int argc, char** argv) {
    if (WantsCommandLine(argc, argv))
        return RunCommandLine(argc, argv);
    return RunApplication(argc, argv);
}
