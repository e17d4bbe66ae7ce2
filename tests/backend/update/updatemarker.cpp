// SPDX-License-Identifier: GPL-3.0-or-later
// update-marker: the "new version" that update-probe installs and restarts into. Writes
// "0.2.5 PID" to the file "ran" beside itself.
#include <cstdio>
#include <string>
#include <unistd.h>

int main(int, char **argv)
{
    std::string path = argv[0];
    path = path.substr(0, path.find_last_of('/') + 1) + "ran";
    FILE *file = std::fopen(path.c_str(), "w");
    if (!file)
        return 1;
    std::fprintf(file, "0.2.5 %d\n", int(::getpid()));
    return std::fclose(file) == 0 ? 0 : 1;
}
