// Build tool: writes a C source that puts a program's version block into its ".tavro_version"
// section, so that the updater reads our Linux programs' versions as it reads Windows ones.
// Usage: tavro_version_block_source PRODUCT_NAME VERSION OUTPUT.c

#include "updater/VersionInfoWriter.h"

#include <cstdio>
#include <fstream>
#include <string>

int main(int argc, char** argv) {
    if (argc != 4) {
        std::fprintf(stderr, "usage: %s PRODUCT_NAME VERSION OUTPUT.c\n", argv[0]);
        return 2;
    }
    using namespace tavro::updater;
    const auto bytes = versionInfoBytes(programVersionInfo(argv[1], argv[2]));
    std::string text = "/* Generated at build time: the version block of " + std::string(argv[1]) +
                       " " + argv[2] + ". */\n";
    text += "__attribute__((section(\"" + std::string(kVersionSectionName) +
            "\"), used, aligned(4)))\nstatic const unsigned char tavro_version_block[" +
            std::to_string(bytes.size()) + "] = {";
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        if (i % 16 == 0) text += "\n   ";
        text += " " + std::to_string(bytes[i]) + ",";
    }
    text += "\n};\n";
    // Written whole or not at all, so that a failed run leaves no half file for the next build.
    const std::string temporary = std::string(argv[3]) + ".tmp";
    {
        std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
        out << text;
        if (!out.flush()) return 1;
    }
    return std::rename(temporary.c_str(), argv[3]) == 0 ? 0 : 1;
}
