// SPDX-License-Identifier: MIT
// quillmap-studio [FILE | -p FILE | -pt FILE PRINTER] [--no-splash]
#include "studio/app/app.h"

int main(int argc, char** argv)
{
    qm::studio::CQuillmapStudioApp app(argc, argv);
    return app.run();
}
