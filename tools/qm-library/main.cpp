// SPDX-License-Identifier: MIT
// qm-library: writes the viewer's library. Each XML tree file named on the command line becomes
// "<name>.qmk" in the output folder, <name> being the file's name without its extension
// ("Quillmap Tour.qmf" gives "Quillmap Tour.qmk"). Runs without a display and without a
// registry: the control is hosted offscreen with its classes served in this process.
//
//   qm-library <output folder> <tree.qmf>...
//
// Exit codes: 0 every tree written, 1 a tree failed (the message names it), 2 a bad command line.
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include <QApplication>

#include "tools/qm-library/convert.h"

int main(int argc, char** argv)
{
    if (argc < 3) {
        std::fputs("usage: qm-library <output folder> <tree.qmf>...\n", stderr);
        return 2;
    }
    const std::filesystem::path folder(argv[1]);
    std::error_code ec;
    std::filesystem::create_directories(folder, ec);
    if (ec) {
        std::fprintf(stderr, "qm-library: cannot make %s: %s\n", folder.c_str(),
                     ec.message().c_str());
        return 1;
    }
    ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    QApplication app(argc, argv);
    for (int i = 2; i < argc; ++i) {
        const std::filesystem::path source(argv[i]);
        const std::filesystem::path target = folder / (source.stem().string() + ".qmk");
        std::string error;
        if (!qm::library::convertTree(source.string(), target.string(), error)) {
            std::fprintf(stderr, "qm-library: %s\n", error.c_str());
            return 1;
        }
    }
    return 0;
}
