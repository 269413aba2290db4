// SPDX-License-Identifier: MIT
// quillmap-viewer [FILE | -p FILE | /p FILE] [--no-splash | --nosplash]
#include "viewer/app.h"

int main(int argc, char** argv)
{
    qm::viewer::CDrifterApp app(argc, argv);
    return app.run();
}
