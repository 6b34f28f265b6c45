#include <unistd.h>

#include <iostream>
#include <string>
#include <vector>

#include "cli/qbxreg/qbxreg.h"

int main(int argc, char** argv) {
    std::vector<std::string> args(argv + 1, argv + argc);
    qbx::qbxreg::Console console{std::cin, std::cout, std::cerr, isatty(STDIN_FILENO) == 1};
    const int status = qbx::qbxreg::Run(args, console);
    std::cout.flush();
    return std::cout ? status : qbx::qbxreg::kFailed;
}
