// SPDX-License-Identifier: MIT
// Reads one file into a new control the way the programs do, for the hostile-file tests, which
// run it as a child process whose memory and time they watch:
//
//   qm_hostile_reader qmk|arv|arf PATH
//
// qmk reads a container with QmkArx and decodes every image record it hands out as the viewer
// does (within a document's pixel budget), keeping the pictures; arv reads ARV text with ArvArx;
// arf reads an XML tree file with ArfArx. Prints the read's HRESULT in hexadecimal, a blank and
// the error description (empty on success), then the count of pictures kept and the process's
// peak resident memory, and exits 0; 2 for a wrong command line or a control that could not be
// made.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include <QApplication>
#include <QByteArrayView>

#include "access/arv/arvarx.h"
#include "access/qmk/qmkarx.h"
#include "access/xml/arfarx.h"
#include "araccess/events.h"
#include "platform/com/dispatchimpl.h"
#include "platform/com/errorinfo.h"
#include "platform/com/object.h"
#include "platform/imaging/imaging.h"
#include "platform/text/utf.h"
#include "tools/support/controlfactory.h"

namespace {

using plat::com::Bstr;
using plat::com::ComPtr;

struct Pictures {
    plat::imaging::PixelBudget budget;
    std::vector<std::unique_ptr<plat::imaging::ImageDescriptor>> kept;

    void add(std::string_view bytes)
    {
        const QByteArrayView view(bytes.data(), qsizetype(bytes.size()));
        plat::imaging::ImageInfo info;
        auto image = std::make_unique<plat::imaging::ImageDescriptor>();
        if (plat::imaging::readImageInfo(view, &info) != plat::imaging::ImagingStatus::Ok ||
            !budget.take(info, view.size()) ||
            plat::imaging::prepareImage(image.get(), info.width, info.height, info.bitsPerPixel) !=
                plat::imaging::ImagingStatus::Ok ||
            plat::imaging::loadImage(view, image.get()) != plat::imaging::ImagingStatus::Ok)
            return;
        kept.push_back(std::move(image));
    }
};

template <class Access>
HRESULT read(qmtest::TestControl& control, const char* path, Pictures& pictures,
             const plat::com::DispatchTable& events, const IID& eventsIid)
{
    auto access = plat::com::makeObject<Access>();
    if (access->putref_Ar(control.dispatch()) != S_OK)
        return E_FAIL;
    auto sink = plat::com::makeObject<plat::com::EventSink>(
        events, [&](const plat::com::DispEntry& e, std::span<plat::com::Variant* const> args) {
            if (e.dispid == araccess::dispidSetArImageBits && args.size() > 1 &&
                args[1]->vt == (VT_BYREF | VT_BSTR) && args[1]->pbstrVal)
                pictures.add(args[1]->pbstrVal->bytes());
            return S_OK;
        });
    ComPtr<IConnectionPoint> point;
    DWORD cookie = 0;
    if (FAILED(access->FindConnectionPoint(eventsIid, point.put())) ||
        FAILED(point->Advise(sink->identity(), &cookie)))
        return E_FAIL;
    const HRESULT h = access->ReadURL(Bstr::fromUtf8(path), 0, 0);
    plat::com::ErrorRecord error;
    const bool described = FAILED(h) && plat::com::takeErrorInfo(error);
    point->Unadvise(cookie);
    std::printf("0x%08X %s\n", static_cast<unsigned>(h),
                described ? error.description.toUtf8().c_str() : "");
    return h;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 3)
        return 2;
    int qtArgc = 1;
    QApplication app(qtArgc, argv);
    qmtest::TestControl control;
    if (!control.ok())
        return 2;
    Pictures pictures;
    const std::string kind = argv[1];
    if (kind == "qmk")
        read<araccess::QmkArx>(control, argv[2], pictures, araccess::kQmkArxEventsTable,
                               araccess::IID_IQmkArxEvents);
    else if (kind == "arv")
        read<araccess::ArvArx>(control, argv[2], pictures, araccess::kArvArxEventsTable,
                               araccess::IID_IArvArxEvents);
    else if (kind == "arf")
        read<araccess::ArfArx>(control, argv[2], pictures, araccess::kArfArxEventsTable,
                               araccess::IID_IArfArxEvents);
    else
        return 2;
    std::printf("%zu pictures\n", pictures.kept.size());
    // The process's own peak: its parent's memory does not count in it, as it would in the
    // resource usage the parent reads.
    if (std::FILE* status = std::fopen("/proc/self/status", "r")) {
        char line[256];
        while (std::fgets(line, sizeof line, status))
            if (std::strncmp(line, "VmHWM:", 6) == 0)
                std::printf("peak %ld KiB\n", std::strtol(line + 6, nullptr, 10));
        std::fclose(status);
    }
    std::fflush(stdout);
    return 0;
}
