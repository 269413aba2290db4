// SPDX-License-Identifier: MIT
// Fuzz target: any bytes as the payload of a valid container, so that the image records and the
// tree's ARV text are reached past the scrambling and the CRC; read by the container layer and by
// QmkArx into a real control.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "access/qmk/bytestreams.h"
#include "access/qmk/containerreader.h"
#include "access/qmk/containerwriter.h"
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
    const std::string_view payload(reinterpret_cast<const char*>(data), size);
    StringSink sink;
    auto writer = ContainerWriter::open(sink, [] { return std::uint16_t(0x1234); });
    if (!writer || writer->write(payload.data(), payload.size()) != payload.size() ||
        writer->close() != ContainerStatus::Ok)
        __builtin_trap();

    ContainerReader::OpenResult r =
        ContainerReader::open(std::make_unique<MemorySource>(sink.bytes()), "fuzz.qmk");
    if (!r.reader)
        __builtin_trap();
    PayloadReader records(*r.reader);
    const PayloadError e = records.readImages({});
    if (e) {
        // A valid container fails only as a payload, never as a damaged stream.
        if (e.status == PayloadStatus::ReadError && e.containerError != -3)
            __builtin_trap();
    } else {
        // What follows the records is the rest of the payload, byte for byte.
        const std::uint64_t at = r.reader->payloadOffset();
        std::string rest;
        std::string line;
        while (r.reader->readLine(line, 2048)) {
            rest += line;
            line.clear();
        }
        if (!r.reader->atEnd() || rest != payload.substr(at))
            __builtin_trap();
    }
    qmfuzz::readContainer(sink.bytes());
    return 0;
}
