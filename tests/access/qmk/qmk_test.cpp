// SPDX-License-Identifier: MIT
// The published container's file layer: exact header and keystream bytes, round trips, damaged
// and cut containers, line reads and failing sinks.
#include "access/qmk/bytestreams.h"
#include "access/qmk/containerreader.h"
#include "access/qmk/containerwriter.h"
#include "access/qmk/keystream.h"
#include "access/qmk/payload.h"

#include "tests/platform/scratch.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <zlib.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

namespace araccess::qmk {
namespace {

using Bytes = std::string;

// Takes two hex digits per byte and skips blanks between the pairs, so "18 9C" gives the two bytes
// 0x18 and 0x9C. Text that is not hex makes stoi throw, which fails the test.
Bytes hexBytes(std::string_view hex)
{
    Bytes out;
    for (std::size_t i = 0; i < hex.size();) {
        if (hex[i] == ' ') {
            ++i;
            continue;
        }
        out.push_back(static_cast<char>(std::stoi(std::string(hex.substr(i, 2)), nullptr, 16)));
        i += 2;
    }
    return out;
}

// A constant source makes the writer's output repeatable, which the comparisons of whole
// containers depend on.
SeedSource fixedSeed(std::uint16_t seed)
{
    return [seed] { return seed; };
}

// The result is complete because close runs before the sink is emptied; the gzip trailer can't be
// written until the last payload byte is known. The checks are EXPECT because gtest's ASSERT needs
// a function that returns void.
Bytes writeContainer(std::string_view payload, std::uint16_t seed,
                     ContainerWriter::Options options = {})
{
    StringSink sink;
    auto writer = ContainerWriter::open(sink, fixedSeed(seed), options);
    EXPECT_TRUE(writer);
    EXPECT_EQ(writer->write(payload.data(), payload.size()), payload.size());
    EXPECT_EQ(writer->close(), ContainerStatus::Ok);
    return sink.take();
}

// The name given here is what the reader puts in front of its error texts, as in "mem.qmk:
// unexpected end of file".
ContainerReader::OpenResult openBytes(std::string_view bytes, std::string_view tag = kContainerTag)
{
    return ContainerReader::open(std::make_unique<MemorySource>(bytes), "mem.qmk", kContainerKey,
                                 tag);
}

// Everything the reader hands out, read in pieces of `piece` bytes, and its final error number.
struct Drained {
    Bytes payload;
    // 0 means no error. The negative numbers the tests expect have the values of zlib's codes,
    // such as -3 for Z_DATA_ERROR and -5 for Z_BUF_ERROR.
    int error = 0;
    bool atEnd = false;
};

// The loop stops on 0 and on a negative result alike, so the error number and the end flag are
// fetched afterwards to tell the two apart. Bytes delivered before an error stay in the payload. A
// piece of 0 would stop at once, since a read of no bytes answers 0.
Drained drain(ContainerReader& reader, std::size_t piece = 4096)
{
    Drained d;
    std::vector<char> buffer(piece);
    for (;;) {
        const std::ptrdiff_t n = reader.read(buffer.data(), buffer.size());
        if (n <= 0)
            break;
        d.payload.append(buffer.data(), static_cast<std::size_t>(n));
    }
    d.error = reader.errorNumber();
    d.atEnd = reader.atEnd();
    return d;
}

// Text that compresses to a few blocks and fills more than one 16 KB buffer once inflated.
Bytes sampleText(std::size_t lines)
{
    Bytes text = "ARV=1.0\r\n";
    // The fixed seed makes the text the same in each run, so sizes and offsets found in one
    // container hold for the next.
    std::mt19937 rng(7);
    for (std::size_t i = 0; i < lines; ++i)
        text += std::to_string(i) + ",Node " + std::to_string(rng() % 100000) + ",,,,,,,,,\r\n";
    return text;
}

// Random bytes hardly compress, so a container of them is about as long as its payload and covers
// several buffers. Equal seeds give equal bytes.
Bytes randomBytes(std::size_t size, unsigned seed)
{
    std::mt19937 rng(seed);
    Bytes out(size, '\0');
    for (char& c : out)
        c = static_cast<char>(rng());
    return out;
}

// The plain gzip file inside a container: its bytes from offset 12 unscrambled.
Bytes unscramble(const Bytes& container, std::uint16_t seed)
{
    Bytes inner = container.substr(12);
    // The scrambling is an XOR, so applying the same key and seed a second time restores the
    // bytes. The stream starts at its first position at offset 12, as the header in front is not
    // scrambled.
    Keystream(kContainerKey, seed)
        .apply(reinterpret_cast<unsigned char*>(inner.data()), inner.size());
    return inner;
}

// The same, scrambled again after the header of a container with `seed`.
Bytes rescramble(const Bytes& gzip, std::uint16_t seed, std::string_view tag = "QMK02")
{
    // The explicit length keeps the NUL at the end of the literal. The header comes to 12 bytes
    // with a tag of five characters: 4 here, 5 for the tag, its NUL and 2 for the seed.
    Bytes out{"\x18\x9C\x01\x00", 4};
    out.append(tag);
    out.push_back('\0');
    // The seed is stored low byte first, so 0x1234 becomes 34 12.
    out.push_back(static_cast<char>(seed & 0xFF));
    out.push_back(static_cast<char>(seed >> 8));
    Bytes inner = gzip;
    Keystream(kContainerKey, seed)
        .apply(reinterpret_cast<unsigned char*>(inner.data()), inner.size());
    return out + inner;
}

TEST(QmkKeystream, KeyIs174CharactersWithTwoBlanksAfterTheFirstSentence)
{
    EXPECT_EQ(kContainerKey.size(), 174u);
    // The two blanks are part of the key. Collapsing them to one would shorten it and shift the
    // rest against the data, so existing containers would no longer unscramble.
    EXPECT_NE(kContainerKey.find("slowly.  NOBODY"), std::string_view::npos);
}

// The keystream byte by byte, as the format defines it.
void referenceKeystream(std::string_view key, std::uint16_t seed, Bytes& data)
{
    std::uint32_t state = seed;
    for (std::size_t i = 0; i < data.size(); ++i) {
        // The state advances before it is used, wraps at 32 bits, and lends bits 16 to 23 to each
        // byte. With seed 0 the first state is 2531011, or 0x269EC3, so the first byte is XORed
        // with key[0] and 0x26.
        state = state * 214013u + 2531011u;
        data[i] = static_cast<char>(data[i] ^ key[i % key.size()] ^ (state >> 16));
    }
}

// Applied in pieces of any size, from any key position, the stream gives the bytes of the plain
// loop: short and long keys (shorter than a step, the container's own), pieces that end inside a
// step and cross the key's end.
TEST(QmkKeystream, PiecesOfAnySizeGiveTheBytesOfTheByteLoop)
{
    std::mt19937 rng(11);
    const std::string shortKey = "k";
    const std::string sevenKey = "seven k";
    const std::string oddKey(kContainerKey.substr(0, 61));
    // The key lengths are 1, 7, 61 and 174. The 3000 bytes below run through even the longest one
    // more than 17 times, so its end is crossed at many different points of a piece.
    for (const std::string_view key : {std::string_view(shortKey), std::string_view(sevenKey),
                                       std::string_view(oddKey), kContainerKey}) {
        for (const std::uint16_t seed :
             {std::uint16_t(0), std::uint16_t(0x1234), std::uint16_t(0x7FFF)}) {
            SCOPED_TRACE(testing::Message() << key.size() << " " << seed);
            const Bytes plain = randomBytes(3000, seed + 1u);
            Bytes expected = plain;
            referenceKeystream(key, seed, expected);
            Bytes got = plain;
            // One object serves all pieces, so it has to carry the generator state and the key
            // position from one call to the next.
            Keystream stream(key, seed);
            for (std::size_t at = 0; at < got.size();) {
                // Pieces are 0 to 39 bytes long. An empty one has to leave the stream where it
                // was, and the loop simply draws again.
                const std::size_t piece = std::min<std::size_t>(rng() % 40, got.size() - at);
                stream.apply(reinterpret_cast<unsigned char*>(got.data()) + at, piece);
                at += piece;
            }
            EXPECT_EQ(got, expected);
        }
    }
    Bytes untouched = "as it is";
    // A keystream built without key and seed must change nothing.
    Keystream().apply(reinterpret_cast<unsigned char*>(untouched.data()), untouched.size());
    EXPECT_EQ(untouched, "as it is");
}

// Exact bytes of the smallest containers: the plain header, the scrambled gzip header, the
// empty deflate stream 03 00, CRC 0 and length 0.
TEST(QmkContainer, EmptyPayloadGoldenBytesForSeeds0And0x1234)
{
    // Each row is 32 bytes: 12 of plain header, then 20 scrambled ones made of the gzip header
    // (10), the empty deflate stream (2), the CRC (4) and the length (4). The seed 0x1234 can be
    // read in the header as 34 12.
    const struct {
        std::uint16_t seed;
        const char* hex;
    } cases[] = {
        {0, "18 9C 01 00 51 4D 4B 30 32 00 00 00 60 CA 9B F0 FC 35 CF 6B A1 E8 B1 A5 56 69 56 55 "
            "93 DE 95 2A"},
        {0x1234, "18 9C 01 00 51 4D 4B 30 32 00 34 12 DE 50 D8 72 7F F6 61 E6 2E F4 EE EF 0F 80 "
                 "81 C4 5B 27 A5 A9"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.seed);
        const Bytes file = writeContainer("", c.seed);
        EXPECT_EQ(file, hexBytes(c.hex));
        auto r = openBytes(file);
        ASSERT_TRUE(r.reader);
        EXPECT_EQ(r.reader->seed(), c.seed);
        const Drained d = drain(*r.reader);
        EXPECT_EQ(d.payload, "");
        EXPECT_EQ(d.error, 0);
        EXPECT_TRUE(d.atEnd);
    }
}

// zlib's own gzip decoder, which checks the CRC and the length, accepts what is inside the
// scrambling, for both seeds and a payload of several buffers.
TEST(QmkContainer, UnscrambledContentIsAGzipFileZlibAccepts)
{
    // Compressible text followed by random bytes makes the deflate stream switch between kinds of
    // data and grow past one buffer.
    const Bytes payload = sampleText(3000) + randomBytes(40000, 1);
    for (const std::uint16_t seed : {std::uint16_t(0), std::uint16_t(0x1234)}) {
        SCOPED_TRACE(seed);
        const Bytes gzip = unscramble(writeContainer(payload, seed), seed);
        // The four timestamp bytes are zero, so equal payloads give equal files whenever they are
        // written.
        ASSERT_EQ(gzip.substr(0, 10), hexBytes("1F 8B 08 00 00 00 00 00 00 0B"));
        z_stream zs{};
        // Adding 16 to the window bits makes zlib expect a gzip wrapper and check its trailer. A
        // raw or zlib stream would be refused.
        ASSERT_EQ(inflateInit2(&zs, 16 + MAX_WBITS), Z_OK);
        // Inflating in a single call with Z_FINISH needs room for the whole result. The 16 spare
        // bytes let output that is too long show up in the comparison.
        Bytes out(payload.size() + 16, '\0');
        zs.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(gzip.data()));
        zs.avail_in = static_cast<uInt>(gzip.size());
        zs.next_out = reinterpret_cast<Bytef*>(out.data());
        zs.avail_out = static_cast<uInt>(out.size());
        EXPECT_EQ(inflate(&zs, Z_FINISH), Z_STREAM_END);
        // No input may be left over, so the container ends exactly with the gzip trailer.
        EXPECT_EQ(zs.avail_in, 0u);
        out.resize(zs.total_out);
        inflateEnd(&zs);
        EXPECT_EQ(out, payload);
    }
}

TEST(QmkContainer, DifferentSeedsDifferFromOffset12AndReadBackTheSame)
{
    const Bytes payload = sampleText(200);
    const Bytes a = writeContainer(payload, 0);
    const Bytes b = writeContainer(payload, 0x1234);
    // The seed affects the scrambling and not the compression, so both files have the same length.
    ASSERT_EQ(a.size(), b.size());
    EXPECT_EQ(a.substr(0, 10), b.substr(0, 10));
    EXPECT_EQ(a.substr(10, 2), Bytes("\x00\x00", 2));
    EXPECT_EQ(b.substr(10, 2), Bytes("\x34\x12", 2));
    // Two different streams can still agree in a single byte by chance, so the files are compared
    // in blocks of 16, the last of which may be shorter.
    for (std::size_t i = 12; i < a.size(); i += 16)
        EXPECT_NE(a.substr(i, 16), b.substr(i, 16)) << "at " << i;
    for (const Bytes* file : {&a, &b}) {
        auto r = openBytes(*file);
        ASSERT_TRUE(r.reader);
        const Drained d = drain(*r.reader, 7);
        EXPECT_EQ(d.payload, payload);
        EXPECT_EQ(d.error, 0);
        EXPECT_TRUE(d.atEnd);
    }
}

TEST(QmkContainer, SeedSourceValuesAreCutTo15BitsAndTheDefaultLeavesRandAlone)
{
    // Cutting 0xFFFF to 15 bits gives 0x7FFF, stored as FF 7F.
    EXPECT_EQ(writeContainer("", 0xFFFF).substr(10, 2), Bytes("\xFF\x7F", 2));

    // The first number after srand(99) is noted and the generator is seeded again. If the default
    // source drew from rand, the later call would return a number from further on in the sequence.
    std::srand(99);
    const int expected = std::rand();
    std::srand(99);
    const SeedSource seeds = defaultSeedSource();
    for (int i = 0; i < 100; ++i)
        EXPECT_LE(seeds(), 32767);
    EXPECT_EQ(std::rand(), expected);
}

TEST(QmkContainer, RoundTripsThroughAFileInAnyPieceSize)
{
    qmtest::ScratchDir dir;
    const Bytes payload = randomBytes(70000, 3) + sampleText(5000);
    const std::string path = (dir.path() / "a.qmk").string();
    qmtest::ScratchDir::write(path, writeContainer(payload, 0x1234));
    // The sizes cover single bytes, a few bytes, exactly one 16 KB buffer and more than a buffer,
    // so a read may end within a buffer, at its edge or beyond it.
    for (const std::size_t piece :
         {std::size_t(1), std::size_t(4), std::size_t(16384), std::size_t(100000)}) {
        SCOPED_TRACE(piece);
        auto r = ContainerReader::openFile(path);
        ASSERT_TRUE(r.reader);
        const Drained d = drain(*r.reader, piece);
        EXPECT_EQ(d.payload, payload);
        EXPECT_EQ(d.error, 0);
        EXPECT_TRUE(d.atEnd);
        // The offset counts payload bytes handed out, not container bytes read.
        EXPECT_EQ(r.reader->payloadOffset(), payload.size());
        // A request for no bytes answers 0 even at the end and with a null buffer, and is not an
        // error.
        EXPECT_EQ(r.reader->read(nullptr, 0), 0);
    }
}

// Bytes handed over with their checksum worked out by the caller make the container that plain
// writes of the same pieces make, empty pieces and a mix of both kinds included.
TEST(QmkContainer, WritesWithTheCallersChecksumMakeTheSameContainer)
{
    const Bytes payload = sampleText(4000) + randomBytes(30000, 5);
    std::mt19937 rng(3);
    // Starting with two zeros makes the first piece empty. Further cuts are 0 to 8999 bytes apart
    // and the last is capped at the payload's end, so the pieces cover it exactly once.
    std::vector<std::size_t> cuts{0, 0};
    while (cuts.back() < payload.size())
        cuts.push_back(std::min<std::size_t>(cuts.back() + rng() % 9000, payload.size()));
    // The expected container comes from a single write, so the places where the pieces were cut
    // must not show in the compressed bytes either.
    const Bytes expected = writeContainer(payload, 0x1234);
    StringSink sink;
    auto writer = ContainerWriter::open(sink, fixedSeed(0x1234));
    ASSERT_TRUE(writer);
    for (std::size_t i = 1; i < cuts.size(); ++i) {
        const char* piece = payload.data() + cuts[i - 1];
        const std::size_t size = cuts[i] - cuts[i - 1];
        // Every third piece goes through the plain write and the others bring their checksum:
        // pieces 1 and 2 do, piece 3 does not. The writer has to merge both kinds into one running
        // CRC for the trailer to match.
        const std::size_t taken =
            i % 3 == 0 ? writer->write(piece, size)
                       : writer->write(piece, size, ContainerWriter::checksum(piece, size));
        EXPECT_EQ(taken, size);
    }
    ASSERT_EQ(writer->close(), ContainerStatus::Ok);
    EXPECT_EQ(sink.bytes(), expected);
    // The checksum is zlib's CRC-32 started from 0, so callers can work it out for a piece without
    // knowing what came before it.
    EXPECT_EQ(ContainerWriter::checksum(payload.data(), payload.size()),
              crc32(0, reinterpret_cast<const Bytef*>(payload.data()),
                    static_cast<uInt>(payload.size())));
}

TEST(QmkContainer, PlainGzipWithoutKeyHasNoHeaderAndNoScrambling)
{
    ContainerWriter::Options plain;
    plain.key = "";
    const Bytes file = writeContainer("hello\n", 0x1234, plain);
    // The file begins directly with the gzip header. The seed passed in leaves no trace, as there
    // is no container header to store it.
    EXPECT_EQ(file.substr(0, 10), hexBytes("1F 8B 08 00 00 00 00 00 00 0B"));
    auto r = ContainerReader::open(std::make_unique<MemorySource>(file), "p.gz", "", "");
    ASSERT_TRUE(r.reader);
    EXPECT_EQ(drain(*r.reader).payload, "hello\n");
}

// What the probe and the open make of the first 12 bytes.
TEST(QmkContainer, ForeignAndOtherVersionHeadersDoNotOpenAndProbeToTheirVersion)
{
    const Bytes good = writeContainer("x", 5);
    // The probe answers the number in the tag's digits, 30 for QMK30, even where the open refuses
    // the file. QMK02X probes as 2 but doesn't open, because the tag must end right after the
    // digits. A wrong magic or header version gives 0 whatever the tag says.
    const struct {
        const char* name;
        Bytes bytes;
        int version;
    } cases[] = {
        {"empty", "", 0},
        {"11 bytes", good.substr(0, 11), 0},
        {"QMK01", Bytes("\x18\x9C\x01\x00QMK01\0\x05\0", 12) + good.substr(12), 1},
        {"QMK30", Bytes("\x18\x9C\x01\x00QMK30\0\x05\0", 12) + good.substr(12), 30},
        {"QMK02 with a longer tag", Bytes("\x18\x9C\x01\x00QMK02X\0\x05\0", 13), 2},
        {"QMK without digits", Bytes("\x18\x9C\x01\x00QMKAB\0\x05\0", 12), 0},
        {"header version 2", Bytes("\x18\x9C\x02\x00QMK02\0\x05\0", 12) + good.substr(12), 0},
        {"bad magic", Bytes("\x19\x9C\x01\x00QMK02\0\x05\0", 12) + good.substr(12), 0},
        {"plain gzip", unscramble(good, 5), 0},
        {"text", "ARV=1.0\r\n[nodes]\r\n", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The probe gets a source of its own, so the open that follows starts at the first byte
        // whatever the probe has read.
        MemorySource probe(c.bytes);
        EXPECT_EQ(probeContainerVersion(probe), c.version);
        auto r = openBytes(c.bytes);
        EXPECT_FALSE(r.reader);
        EXPECT_EQ(r.failure, ContainerReader::OpenFailure::NotContainer);
    }
    // The 12 header bytes are enough for the probe, with no compressed data behind them.
    const Bytes head = good.substr(0, 12);
    MemorySource probe(head);
    EXPECT_EQ(probeContainerVersion(probe), 2);
    EXPECT_TRUE(openBytes(good).reader);
    // The tag passed in decides which version opens: the same QMK30 header that was refused above
    // is accepted when the caller asks for it.
    EXPECT_TRUE(
        openBytes(Bytes("\x18\x9C\x01\x00QMK30\0\x05\0", 12) + good.substr(12), "QMK30").reader);
}

TEST(QmkContainer, OpenFileAnswersTheSystemErrorAndRefusesWhatIsNotARegularFile)
{
    qmtest::ScratchDir dir;
    const std::string fifo = (dir.path() / "fifo").string();
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    // The paths that exist but are not regular files answer ENOENT just like the missing ones. A
    // plain blocking open of the FIFO would wait for a writer, and /dev/zero has no end, so either
    // could hang a reader that went ahead.
    const struct {
        std::string path;
        int error;
    } cases[] = {
        {(dir.path() / "missing.qmk").string(), ENOENT},
        {(dir.path() / "missing" / "a.qmk").string(), ENOENT},
        {dir.path().string(), ENOENT},
        {fifo, ENOENT},
        {"/dev/zero", ENOENT},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        auto r = ContainerReader::openFile(c.path);
        EXPECT_FALSE(r.reader);
        // System tells the caller to look at systemError, in contrast to NotContainer for a file
        // that was read but has the wrong header.
        EXPECT_EQ(r.failure, ContainerReader::OpenFailure::System);
        EXPECT_EQ(r.systemError, c.error);
    }
}

// A container cut anywhere but inside its 4 length bytes never reads as complete: the open fails
// (cut in the plain header) or the stream ends in an error; cut in the length, it reads whole.
TEST(QmkContainer, ProgressiveTruncationNeverSucceedsOutsideTheLengthBytes)
{
    const Bytes payload = sampleText(400);
    const Bytes file = writeContainer(payload, 0x1234);
    ASSERT_GT(file.size(), 400u);
    for (std::size_t size = 0; size < file.size(); ++size) {
        SCOPED_TRACE(size);
        auto r = openBytes(std::string_view(file).substr(0, size));
        // Fewer than 12 bytes can't hold the plain header, so there is no reader to go on with.
        if (size < 12) {
            EXPECT_FALSE(r.reader);
            continue;
        }
        ASSERT_TRUE(r.reader);
        const Drained d = drain(*r.reader, 1000);
        // From here on the CRC is complete and just the length is cut, which the reader tolerates.
        // One byte less cuts the CRC and must fail.
        if (size >= file.size() - 4) {
            EXPECT_EQ(d.payload, payload);
            EXPECT_EQ(d.error, 0);
            EXPECT_TRUE(d.atEnd);
        } else {
            EXPECT_EQ(d.error, -5);
            EXPECT_FALSE(d.atEnd);
            // The error's offset is a position in the container, here the cut itself, and not a
            // position in the payload.
            EXPECT_EQ(r.reader->error().offset, size);
            EXPECT_EQ(r.reader->errorText(), "mem.qmk: unexpected end of file");
            EXPECT_LE(d.payload.size(), payload.size());
            // What was handed out before the error must be a true beginning of the payload, so a
            // caller never gets wrong bytes, just too few.
            EXPECT_EQ(d.payload, payload.substr(0, d.payload.size()));
        }
    }
}

// Damage to the scrambled part: each row changes the unscrambled gzip file and says what the
// reader answers.
TEST(QmkContainer, DamagedGzipHeaderAndTrailerGiveDataErrors)
{
    const Bytes payload = "ARV=1.0\r\nabc\r\n";
    const Bytes gzip = unscramble(writeContainer(payload, 9), 9);
    // The gzip trailer is 8 bytes, the CRC followed by the length, so the CRC starts 8 bytes
    // before the end and the length 4 bytes after that.
    const std::size_t crcAt = gzip.size() - 8;
    // Works on a copy, so each row has exactly one change.
    const auto changed = [&](std::size_t at, char value) {
        Bytes g = gzip;
        g[at] = value;
        return g;
    };
    // A wrong CRC is noticed after the data, so those rows still deliver the whole payload. A
    // wrong length is tolerated, content without the gzip magic is passed through as it is, and
    // junk behind a member is ignored. The byte 0x07 at offset 10 has its three low bits set: a
    // final block of type 3, which deflate reserves.
    const struct {
        const char* name;
        Bytes gzip;
        int error;
        const char* message;
        Bytes payload;
    } cases[] = {
        {"method 7", changed(2, 7), -3, "unknown compression method", ""},
        {"reserved flag 0x20", changed(3, 0x20), -3, "reserved flag bits set", ""},
        {"reserved flag 0x80", changed(3, char(0x80)), -3, "reserved flag bits set", ""},
        {"CRC byte 0", changed(crcAt, char(gzip[crcAt] ^ 1)), -3, "incorrect data check", payload},
        {"CRC byte 3", changed(crcAt + 3, char(gzip[crcAt + 3] ^ 0x80)), -3, "incorrect data check",
         payload},
        {"length", changed(crcAt + 4, char(gzip[crcAt + 4] ^ 1)), 0, "", payload},
        {"bad block type", gzip.substr(0, 10) + "\x07" + gzip.substr(11), -3, "invalid block type",
         ""},
        {"no gzip magic", "not gzip at all", 0, "", "not gzip at all"},
        {"trailing bytes after the member", gzip + "junk", 0, "", payload},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto r = openBytes(rescramble(c.gzip, 9));
        ASSERT_TRUE(r.reader);
        // Pieces of 3 bytes make sure that an error found early does not swallow data that was
        // already inflated.
        const Drained d = drain(*r.reader, 3);
        EXPECT_EQ(d.error, c.error);
        EXPECT_EQ(r.reader->error().message, c.message);
        EXPECT_EQ(d.payload, c.payload);
        EXPECT_EQ(d.atEnd, c.error == 0);
        if (c.error) {
            // Another read must answer -1 again. A 0 here would look like the regular end of the
            // payload.
            EXPECT_EQ(r.reader->read(&r, 1), -1) << "an error must stick";
            EXPECT_EQ(r.reader->errorText(), std::string("mem.qmk: ") + c.message);
        }
    }
}

// Headers the writer never produces but a gzip file may carry, and several members in a row.
TEST(QmkContainer, ReadsOptionalHeaderFieldsAndFurtherMembers)
{
    // The first member gets the flags 0x1E, which is 2 + 4 + 8 + 16 for the header CRC, extra
    // field, name and comment. Its header CRC is the made-up AB CD, so the reader has to step over
    // those two bytes without checking them.
    const Bytes one = unscramble(writeContainer("first\n", 1), 1);
    const Bytes two = unscramble(writeContainer("second\n", 1), 1);
    // Flags: header CRC, extra field, name, comment.
    Bytes fancy = one.substr(0, 3) + "\x1E" + one.substr(4, 6) + Bytes("\x03\x00xyz", 5) +
                  Bytes("name\0", 5) + Bytes("comment\0", 8) + "\xAB\xCD" + one.substr(10);
    // A single keystream covers all three members, as the scrambling knows nothing of where one
    // ends.
    auto r = openBytes(rescramble(fancy + two + one, 0x4321));
    ASSERT_TRUE(r.reader);
    const Drained d = drain(*r.reader, 2);
    EXPECT_EQ(d.payload, "first\nsecond\nfirst\n");
    EXPECT_EQ(d.error, 0);
    EXPECT_TRUE(d.atEnd);

    // The same header cut inside each optional field.
    for (std::size_t size = 10; size < 31; ++size) {
        SCOPED_TRACE(size);
        // The full header is 30 bytes: 10 fixed, 5 of extra field, 5 of name, 8 of comment and 2
        // of CRC. Sizes 10 to 30 thus cut it at each point, the last leaving a whole header with
        // no data behind it.
        auto cut = openBytes(rescramble(fancy.substr(0, size), 0x4321));
        ASSERT_TRUE(cut.reader);
        EXPECT_EQ(drain(*cut.reader).error, -5);
    }
}

TEST(QmkContainer, ReadLineKeepsLineFeedsAndCutsLongLines)
{
    const Bytes longLine(40000, 'x');
    const Bytes payload = "ARV=1.0\r\n\nb\r\n" + longLine + "\nlast";
    auto r = openBytes(writeContainer(payload, 2));
    ASSERT_TRUE(r.reader);
    std::vector<Bytes> lines;
    Bytes line;
    // The limit counts the bytes of one call. The line of 40000 comes back as 30000 and then 10000
    // with its line feed, so a piece without a line feed is either cut or the last in the file.
    while (r.reader->readLine(line, 30000)) {
        // After the first line there is more to come, so the end must not be reported yet.
        EXPECT_FALSE(r.reader->atEnd() && lines.empty());
        lines.push_back(line);
        line.clear();
    }
    const std::vector<Bytes> expected = {
        "ARV=1.0\r\n", "\n", "b\r\n", Bytes(30000, 'x'), Bytes(10000, 'x') + "\n", "last"};
    EXPECT_EQ(lines, expected);
    EXPECT_TRUE(r.reader->atEnd());
    EXPECT_EQ(r.reader->errorNumber(), 0);
    // Once the payload is used up, further calls answer false and add no empty line.
    EXPECT_FALSE(r.reader->readLine(line, 10));
    EXPECT_FALSE(r.reader->readLine(line, 0));
}

TEST(QmkContainer, AtEndOnlyAfterTheLastByteWasHandedOut)
{
    // One small container: the whole file arrives in the first refill, the data does not.
    auto r = openBytes(writeContainer("a\nb\n", 3));
    ASSERT_TRUE(r.reader);
    Bytes line;
    EXPECT_FALSE(r.reader->atEnd());
    ASSERT_TRUE(r.reader->readLine(line));
    EXPECT_EQ(line, "a\n");
    EXPECT_FALSE(r.reader->atEnd());
    line.clear();
    ASSERT_TRUE(r.reader->readLine(line));
    EXPECT_EQ(line, "b\n");
    // The end is known as soon as the last line is out, without another read that fails first. A
    // loop that tests atEnd before reading therefore gets no extra round.
    EXPECT_TRUE(r.reader->atEnd());
}

// A sink that takes `room` bytes and then fails as a full disk does.
class FullSink : public ByteSink {
public:
    explicit FullSink(std::size_t room)
        : m_room(room)
    {}
    // Takes the part that still fits and reports failure for the whole call, as a short write
    // does. With 20 bytes of room and 12 used by the header, the next call stores 8 bytes. Filling
    // the room exactly still counts as success.
    bool write(const unsigned char* data, std::size_t size) override
    {
        const std::size_t n = std::min(size, m_room);
        m_bytes.append(reinterpret_cast<const char*>(data), n);
        m_room -= n;
        return n == size;
    }
    int systemError() const override { return ENOSPC; }
    std::string m_bytes;

private:
    // Bytes that can still be taken. It never grows, so a full sink stays full.
    std::size_t m_room;
};

TEST(QmkContainer, AFailingSinkIsReportedByCloseWhereverItFails)
{
    const Bytes payload = randomBytes(50000, 5);
    // The complete size is measured with the same payload and seed as below, so full - 8 falls
    // right before the trailer and full - 1 inside it.
    const std::size_t full = writeContainer(payload, 1).size();
    for (const std::size_t room : {std::size_t(0), std::size_t(5), std::size_t(12), std::size_t(20),
                                   std::size_t(16384), full - 8, full - 1}) {
        SCOPED_TRACE(room);
        FullSink sink(room);
        auto writer = ContainerWriter::open(sink, fixedSeed(1));
        // Opening succeeds even when there is no room at all. The failure shows in write and
        // close.
        ASSERT_TRUE(writer);
        const std::size_t taken = writer->write(payload.data(), payload.size());
        // The container header and the gzip header take 12 + 10 = 22 bytes. If they don't fit, no
        // payload is accepted.
        if (room < 22) {
            EXPECT_EQ(taken, 0u);
        }
        EXPECT_EQ(writer->close(), ContainerStatus::FileError);
        EXPECT_EQ(writer->systemError(), ENOSPC);
        // Closing again repeats the failure, so a caller that closes twice can't mistake the
        // second answer for success.
        EXPECT_EQ(writer->close(), ContainerStatus::FileError);
        EXPECT_EQ(sink.m_bytes.size(), room);
    }
    StringSink sink;
    auto writer = ContainerWriter::open(sink, fixedSeed(1));
    ASSERT_TRUE(writer);
    EXPECT_EQ(writer->close(), ContainerStatus::Ok);
    // A closed writer takes no more bytes and turns its status into StreamError, even after a
    // successful close.
    EXPECT_EQ(writer->write("x", 1), 0u);
    EXPECT_EQ(writer->status(), ContainerStatus::StreamError);
}

// Payload records.

Bytes u32(std::uint32_t v)
{
    Bytes b(4, '\0');
    for (int i = 0; i < 4; ++i)
        b[i] = static_cast<char>(v >> (8 * i));
    return b;
}

// Each UTF-16 unit is stored low byte first, and a NUL of two bytes ends the name. A name of 7
// units therefore takes 16 bytes.
Bytes utf16Name(std::u16string_view name)
{
    Bytes b;
    for (const char16_t c : name) {
        b.push_back(static_cast<char>(c & 0xFF));
        b.push_back(static_cast<char>(c >> 8));
    }
    return b + Bytes(2, '\0');
}

// The order is type 3, name length, name, data length, data. The name length counts bytes and
// includes the NUL, so "icons\k" has length 16 and its record with 6 bytes of data is 34 bytes
// long.
Bytes imageRecord(std::u16string_view name, std::string_view data)
{
    const Bytes n = utf16Name(name);
    return u32(3) + u32(static_cast<std::uint32_t>(n.size())) + n +
           u32(static_cast<std::uint32_t>(data.size())) + Bytes(data);
}

struct ReadRecords {
    PayloadError error;
    std::vector<std::pair<std::u16string, Bytes>> images;
    // What follows the type that starts the tree. It stays empty when reading the records failed.
    Bytes rest;
};

ReadRecords readRecords(const Bytes& container)
{
    ReadRecords out;
    auto r = openBytes(container);
    EXPECT_TRUE(r.reader);
    if (!r.reader)
        return out;
    PayloadReader records(*r.reader);
    // The callback copies name and data into strings of its own, so the collected images don't
    // depend on how long the views stay valid.
    out.error = records.readImages([&](std::u16string_view name, std::string_view data) {
        out.images.emplace_back(std::u16string(name), Bytes(data));
    });
    // The record reader leaves the container reader right behind the tree's type, so draining it
    // gives the tree's text from its first byte.
    if (!out.error)
        out.rest = drain(*r.reader).payload;
    return out;
}

TEST(QmkPayload, WriterGivesTheExactRecordBytesAndTheReaderHandsThemBack)
{
    StringSink sink;
    auto container = ContainerWriter::open(sink, fixedSeed(0x1234));
    ASSERT_TRUE(container);
    PayloadWriter writer(*container);
    // The length is given because the bytes contain NULs, at which a plain literal would be cut.
    const Bytes gif("GIF89a\x01\x00\x01\x00\x00", 11);
    ASSERT_TRUE(writer.writeImage(u"thumbnails\\a.gif", gif));
    ASSERT_TRUE(writer.writeImage(u"icons\\a.gif", gif));
    ASSERT_TRUE(writer.writeImage(u"icons\\\u00e9\u4e2d", ""));
    ASSERT_TRUE(writer.writeTreeStart());
    ASSERT_TRUE(writer.writeBytes("ARV=1.0\r\n"));
    ASSERT_EQ(container->close(), ContainerStatus::Ok);

    auto r = openBytes(sink.bytes());
    ASSERT_TRUE(r.reader);
    const Bytes payload = drain(*r.reader).payload;
    // This record is spelled out in hex to check the layout independently of the helpers. The name
    // has 11 characters and a NUL, 24 bytes, which is the 18 in the length field.
    const Bytes icon = hexBytes("03 00 00 00 18 00 00 00 69 00 63 00 6F 00 6E 00 73 00 5C 00 61 00 "
                                "2E 00 67 00 69 00 66 00 00 00 0B 00 00 00") +
                       gif;
    // The first name has 16 characters and a NUL, 34 bytes or 0x22. The tree start is the bare
    // type 1 without a length, and the text behind it is written as it is.
    EXPECT_EQ(payload, u32(3) + u32(0x22) + utf16Name(u"thumbnails\\a.gif") + u32(11) + gif + icon +
                           imageRecord(u"icons\\\u00e9\u4e2d", "") +
                           hexBytes("01 00 00 00 41 52 56 3D 31 2E 30 0D 0A"));

    const ReadRecords back = readRecords(sink.bytes());
    EXPECT_FALSE(back.error);
    ASSERT_EQ(back.images.size(), 3u);
    EXPECT_EQ(back.images[0].first, u"thumbnails\\a.gif");
    EXPECT_EQ(back.images[1].first, u"icons\\a.gif");
    EXPECT_EQ(back.images[1].second, gif);
    EXPECT_EQ(back.images[2].first, u"icons\\\u00e9\u4e2d");
    EXPECT_EQ(back.images[2].second, "");
    EXPECT_EQ(back.rest, "ARV=1.0\r\n");
}

// Payloads in valid containers: each row says where reading the records stops and why.
TEST(QmkPayload, MalformedRecordsStopWithTheirStatusAndOffset)
{
    // The offsets in the table point at the field that failed. The name takes 16 bytes, so the
    // name length is at 4, the name at 8, the data length at 8 + 16 = 24 and the data at 12 + 16 =
    // 28. A second record starts at 34.
    const Bytes good = imageRecord(u"icons\\k", "abcdef");
    const Bytes name = utf16Name(u"icons\\k");
    const struct {
        const char* name;
        Bytes payload;
        PayloadStatus status;
        std::uint64_t offset;
        // The number from the reading side: 0 where the record itself is malformed, -3 where the
        // data ends early and -4 where its length is refused.
        int containerError;
        std::size_t images;
    } cases[] = {
        {"no tree type", "", PayloadStatus::Malformed, 0, 0, 0},
        {"short type", "\x01\x00", PayloadStatus::Malformed, 0, 0, 0},
        {"type 2", u32(2) + "ARV=1.0\r\n", PayloadStatus::UnknownType, 0, 0, 0},
        {"type 0 after a record", good + u32(0), PayloadStatus::UnknownType, good.size(), 0, 1},
        {"short name length", u32(3) + "\x10", PayloadStatus::Malformed, 4, 0, 0},
        {"name length 0", u32(3) + u32(0) + u32(0) + u32(1), PayloadStatus::Malformed, 4, 0, 0},
        {"odd name length", u32(3) + u32(3) + Bytes("a\0\0", 3) + u32(0) + u32(1),
         PayloadStatus::Malformed, 4, 0, 0},
        {"name length 4 GB", u32(3) + u32(0xFFFFFFFE) + name, PayloadStatus::Malformed, 4, 0, 0},
        {"name without its NUL", u32(3) + u32(4) + Bytes("a\0b\0", 4) + u32(0) + u32(1),
         PayloadStatus::Malformed, 8, 0, 0},
        {"short name", u32(3) + u32(static_cast<std::uint32_t>(name.size())) + name.substr(0, 5),
         PayloadStatus::Malformed, 8, 0, 0},
        {"short data length",
         u32(3) + u32(static_cast<std::uint32_t>(name.size())) + name + "\x06\x00",
         PayloadStatus::Malformed, 8 + name.size(), 0, 0},
        {"short data", good.substr(0, good.size() - 1), PayloadStatus::ReadError, 12 + name.size(),
         -3, 0},
        // A length no picture has is refused at the length, before a byte of data is held.
        {"data length 4 GB",
         u32(3) + u32(static_cast<std::uint32_t>(name.size())) + name + u32(0xFFFFFFFF) + "ab",
         PayloadStatus::TooLarge, 8 + name.size(), -4, 0},
        {"data length over 64 MiB",
         u32(3) + u32(static_cast<std::uint32_t>(name.size())) + name + u32((64u << 20) + 1) +
             "ab",
         PayloadStatus::TooLarge, 8 + name.size(), -4, 0},
        {"two records, then the tree", good + good + u32(1) + "ARV", PayloadStatus::Ok, 0, 0, 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The container around each payload is intact, so the errors stem from the records alone.
        const ReadRecords got = readRecords(writeContainer(c.payload, 4));
        EXPECT_EQ(got.error.status, c.status);
        EXPECT_EQ(got.error.offset, c.offset);
        EXPECT_EQ(got.error.containerError, c.containerError);
        EXPECT_EQ(got.images.size(), c.images);
    }
}

// A container that breaks while records are read keeps its own number: breaking before a type, a
// length or a name is read whole, it makes the file invalid; inside image data it is a reading
// error.
TEST(QmkPayload, ACutOrDamagedContainerKeepsItsNumber)
{
    // The large random image fills nearly all of the container, so the cuts after the first one
    // fall inside its data.
    const Bytes payload = imageRecord(u"icons\\big", randomBytes(60000, 8)) + u32(1) + "ARV=1.0";
    const Bytes file = writeContainer(payload, 0x1234);
    // The first cut is at 12 + 10 = 22, where no compressed byte is left. Stopping before the last
    // 4 bytes leaves out the cuts in the length, which the reader tolerates.
    for (std::size_t size = 22; size < file.size() - 4; size += 499) {
        SCOPED_TRACE(size);
        const ReadRecords got = readRecords(file.substr(0, size));
        // Only the first cut, right behind the gzip header, comes before the image's data.
        EXPECT_EQ(got.error.status,
                  size == 22 ? PayloadStatus::Malformed : PayloadStatus::ReadError);
        EXPECT_EQ(got.error.containerError, -5);
        // An image whose data is incomplete is not handed to the callback, not even in part.
        EXPECT_TRUE(got.images.empty());
    }
    // The records read whole, but the payload ends before the tree's type and its CRC is wrong.
    Bytes gzip = unscramble(writeContainer(imageRecord(u"icons\\k", "abc"), 7), 7);
    // Flips a bit in the first CRC byte. The image record still reads whole, and the error turns
    // up when the next type is read, which makes the result Malformed with the container's -3.
    gzip[gzip.size() - 8] ^= 1;
    const ReadRecords got = readRecords(rescramble(gzip, 7));
    EXPECT_EQ(got.error.status, PayloadStatus::Malformed);
    EXPECT_EQ(got.error.containerError, -3);
}

TEST(QmkPayload, WriterRefusesANameNoReaderWouldTake)
{
    StringSink sink;
    auto container = ContainerWriter::open(sink, fixedSeed(1));
    PayloadWriter writer(*container);
    // The NUL counts towards the limit: half the limit in characters comes to two bytes too many,
    // and one character fewer fits exactly.
    EXPECT_FALSE(writer.writeImage(std::u16string(kMaxImageNameBytes / 2, u'a'), "x"));
    EXPECT_TRUE(writer.writeImage(std::u16string(kMaxImageNameBytes / 2 - 1, u'a'), "x"));
    EXPECT_EQ(container->close(), ContainerStatus::Ok);
    const ReadRecords back = readRecords(sink.bytes());
    EXPECT_EQ(back.error.status, PayloadStatus::Malformed) << "no tree type was written";
    // The refused image has left nothing behind in the payload, so the record written after it is
    // the first one read back.
    ASSERT_EQ(back.images.size(), 1u);
    EXPECT_EQ(back.images[0].first.size(), kMaxImageNameBytes / 2 - 1);
}

} // namespace
} // namespace araccess::qmk
