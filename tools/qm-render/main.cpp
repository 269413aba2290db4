// SPDX-License-Identifier: MIT
// qm-render: draws a generated tree with the control's own components, off screen, into a PNG.
// Exit codes: 0 written, 1 the drawing or the file failed, 2 a bad command line.
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include <QGuiApplication>
#include <QImage>
#include <QBuffer>
#include <QString>

#include "platform/fs/atomicfile.h"
#include "platform/fs/systemerror.h"
#include "tools/handview/handview.h"
#include "tools/qm-render/options.h"

namespace {

int fail(int code, const std::string& message)
{
    std::fprintf(stderr, "qm-render: %s\n", message.c_str());
    return code;
}

std::string hex(HRESULT hr)
{
    char buf[16];
    std::snprintf(buf, sizeof buf, "0x%08X", unsigned(hr));
    return buf;
}

} // namespace

int main(int argc, char** argv)
{
    std::vector<std::string> args(argv + 1, argv + argc);
    qm::render::ParseResult parsed = qm::render::parseOptions(args);
    if (!parsed.error.empty()) {
        fail(2, parsed.error);
        std::fputs(qm::render::usage().c_str(), stderr);
        return 2;
    }
    const qm::render::Options& o = parsed.options;
    if (o.help) {
        std::fputs(qm::render::usage().c_str(), stdout);
        return 0;
    }

    // A headless tool: no display is needed, only fonts.
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);

    qm::HandView view;
    if (FAILED(view.status()))
        return fail(1, "the components could not be wired (" + hex(view.status()) + ")");
    HRESULT hr = view.buildTree(o.nodes, o.branching);
    if (SUCCEEDED(hr))
        hr = view.commit();
    if (FAILED(hr))
        return fail(1, "building the tree failed (" + hex(hr) + ")");
    hr = view.setViewRect(o.width, o.height);
    if (FAILED(hr))
        return fail(1, "setting the view failed (" + hex(hr) + ")");
    if (o.centre) {
        hr = view.centre(arbrix::NodeId(*o.centre));
        if (hr == E_INVALIDARG)
            return fail(2, "--centre: the generated tree has no node " + std::to_string(*o.centre) +
                               " (its ids run from " + std::to_string(view.nodes().front()) +
                               " to " + std::to_string(view.nodes().back()) + ")");
        if (FAILED(hr))
            return fail(1, "centring the node failed (" + hex(hr) + ")");
    }

    QImage image(o.width, o.height, QImage::Format_RGB32);
    if (image.isNull())
        return fail(1, "no memory for a " + std::to_string(o.width) + "x" +
                           std::to_string(o.height) + " picture");
    hr = view.drawFrame(&image);
    if (FAILED(hr))
        return fail(1, "drawing failed (" + hex(hr) + ")");

    // Written by the atomic save: a failed run leaves the old file, and a device or FIFO named
    // like the picture is refused rather than replaced.
    QByteArray png;
    QBuffer buffer(&png);
    if (!buffer.open(QIODevice::WriteOnly) || !image.save(&buffer, "PNG"))
        return fail(1, "cannot encode the picture");
    const plat::fs::SaveResult saved =
        plat::fs::saveFile(o.out, std::string_view(png.constData(), std::size_t(png.size())));
    if (!saved.ok())
        return fail(1, "cannot write " + o.out + ": " + plat::fs::systemErrorText(saved.error));
    std::printf("%s\n", o.out.c_str());
    // The picture is in place: the process ends here and its memory goes back with it. Taking a
    // tree of a million nodes apart record by record would cost more than drawing it.
    std::fflush(nullptr);
    std::_Exit(0);
}
