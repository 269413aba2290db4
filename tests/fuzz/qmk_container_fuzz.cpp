// SPDX-License-Identifier: MIT
// Fuzz target: any bytes as a published container file, read by the container layer on its own
// (probe, plain header, image records, lines) and by QmkArx into a real control.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "access/qmk/bytestreams.h"
#include "access/qmk/containerreader.h"
#include "access/qmk/payload.h"
#include "tests/fuzz/qmk_harness.h"

using namespace araccess::qmk;

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    qmfuzz::initialise();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    MemorySource probe(bytes);
    probeContainerVersion(probe);
    ContainerReader::OpenResult r =
        ContainerReader::open(std::make_unique<MemorySource>(bytes), "fuzz.qmk");
    if (r.reader) {
        PayloadReader records(*r.reader);
        const PayloadError e = records.readImages({});
        if (!e) {
            std::string line;
            while (r.reader->readLine(line, 2048))
                line.clear();
            // A stream that stops gives one reason: its end or an error.
            if (r.reader->atEnd() == (r.reader->errorNumber() != 0))
                __builtin_trap();
        }
    }
    qmfuzz::readContainer(bytes);
    return 0;
}
