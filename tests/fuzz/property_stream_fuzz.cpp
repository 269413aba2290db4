// SPDX-License-Identifier: MIT
// Fuzz target: any bytes as a control's saved property stream, loaded into a real control. A
// stream it takes must save again and load back into the same bytes; one it refuses leaves a
// control that still saves.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <QApplication>

#include "platform/com/errorinfo.h"
#include "platform/com/persist.h"
#include "platform/com/stream.h"
#include "tools/support/controlfactory.h"

namespace {

struct Harness {
    std::unique_ptr<QApplication> app;
    std::unique_ptr<qmtest::TestControl> control;
    plat::com::ComPtr<IPersistStreamInit> persist;
};

// Never destroyed: the application must outlive every static destructor that could reach it.
Harness& harness()
{
    static Harness* h = new Harness;
    return *h;
}

std::string saved(IPersistStreamInit* persist)
{
    plat::com::ComPtr<IStream> out = plat::com::makeMemoryStream();
    if (FAILED(persist->Save(out.get(), TRUE)))
        __builtin_trap();
    std::vector<BYTE> bytes;
    plat::com::memoryStreamBytes(out.get(), &bytes);
    return std::string(bytes.begin(), bytes.end());
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    Harness& h = harness();
    if (h.persist)
        return 0;
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    static int argc = 1;
    static char name[] = "property_stream_fuzz";
    static char* argv[] = {name, nullptr};
    h.app = std::make_unique<QApplication>(argc, argv);
    h.control = std::make_unique<qmtest::TestControl>();
    if (!h.control->ok())
        __builtin_trap();
    h.persist = h.control->arx.as<IPersistStreamInit>();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    Harness& h = harness();
    if (!h.persist)
        LLVMFuzzerInitialize(nullptr, nullptr);
    const std::string input(reinterpret_cast<const char*>(data), size);
    plat::com::ComPtr<IStream> in = plat::com::makeMemoryStream(input);
    const HRESULT loaded = h.persist->Load(in.get());
    plat::com::SetErrorInfo(0, nullptr);
    // Whatever was read, the control saves; what it saves, it reads back unchanged.
    const std::string once = saved(h.persist.get());
    plat::com::ComPtr<IStream> again = plat::com::makeMemoryStream(once);
    if (FAILED(h.persist->Load(again.get())) || saved(h.persist.get()) != once)
        __builtin_trap();
    (void)loaded;
    return 0;
}
