// SPDX-License-Identifier: MIT
// Files made to take a reader's memory: an image record or a line of gigabytes that a few
// megabytes of container inflate to, a sparse file of one endless line, BMP headers that claim
// huge pictures, XML whose entity references expand a hundredfold. Each is read by the
// qm_hostile_reader program in a child process, as the programs read it; the child must end
// with the reader's error, under 300 MB of peak memory. A child that runs away is stopped by a
// memory limit and killed after a minute, so a lost bound fails the test instead of taking the
// machine.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <zlib.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "access/qmk/containerformat.h"
#include "access/qmk/keystream.h"

#if defined(__SANITIZE_ADDRESS__)
#define QM_UNDER_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define QM_UNDER_ASAN 1
#endif
#endif

namespace {

namespace fs = std::filesystem;

constexpr long kPeakLimitKiB = 300 * 1024;

struct ChildResult {
    bool exited = false;  // ended by exit(), not by a signal or the kill
    int status = -1;      // its exit status
    std::string output;   // what it printed
    long peakKiB = -1;    // its largest resident set, as it reported it
};

// Runs the reader program on `path` as `kind` in a child process.
ChildResult runReader(const std::string& kind, const std::string& path)
{
    ChildResult result;
    int out[2];
    if (::pipe(out) != 0)
        return result;
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::dup2(out[1], STDOUT_FILENO);
        ::close(out[0]);
        ::close(out[1]);
        // Whatever the reader does, it stops here: a runaway read is an error of the test, not
        // a machine out of memory.
#ifdef QM_UNDER_ASAN
        // The sanitizer reserves far more address space than it uses: it watches the resident
        // memory itself instead.
        std::string options = "detect_leaks=0:hard_rss_limit_mb=1500:quarantine_size_mb=16";
        ::setenv("ASAN_OPTIONS", options.c_str(), 1);
#else
        const rlimit memory{rlim_t(2) << 30, rlim_t(2) << 30};
        ::setrlimit(RLIMIT_AS, &memory);
#endif
        const rlimit cpu{60, 60};
        ::setrlimit(RLIMIT_CPU, &cpu);
        ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
        ::execl(QM_HOSTILE_READER, QM_HOSTILE_READER, kind.c_str(), path.c_str(),
                static_cast<char*>(nullptr));
        ::_exit(127);
    }
    ::close(out[1]);
    if (pid < 0) {
        ::close(out[0]);
        return result;
    }
    std::thread reader([&] {
        char buffer[4096];
        ssize_t n;
        while ((n = ::read(out[0], buffer, sizeof buffer)) > 0)
            result.output.append(buffer, static_cast<std::size_t>(n));
    });
    int status = 0;
    rusage usage{};
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(90);
    pid_t done = 0;
    while ((done = ::wait4(pid, &status, WNOHANG, &usage)) == 0) {
        if (std::chrono::steady_clock::now() > deadline) {
            ::kill(pid, SIGKILL);
            done = ::wait4(pid, &status, 0, &usage);
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    reader.join();
    ::close(out[0]);
    if (done == pid) {
        result.exited = WIFEXITED(status);
        result.status = result.exited ? WEXITSTATUS(status) : -WTERMSIG(status);
        // Not the usage's maximum: it starts from this process's memory at the fork.
        const std::size_t at = result.output.find("\npeak ");
        if (at != std::string::npos)
            result.peakKiB = std::strtol(result.output.c_str() + at + 6, nullptr, 10);
    }
    return result;
}

// --- bomb files --------------------------------------------------------------------------------

void writeFile(const fs::path& path, const std::string& bytes)
{
    std::ofstream(path, std::ios::binary | std::ios::trunc).write(bytes.data(), bytes.size());
}

void appendU32(std::string& out, std::uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        out.push_back(static_cast<char>(v >> (8 * i)));
}

// One gzip member holding `data`.
std::string gzipMember(const std::string& data)
{
    z_stream zs{};
    deflateInit2(&zs, 9, Z_DEFLATED, -MAX_WBITS, 9, Z_DEFAULT_STRATEGY);
    std::string out("\x1f\x8b\x08\x00\x00\x00\x00\x00\x00\x03", 10);
    std::string buffer(deflateBound(&zs, data.size()), '\0');
    zs.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
    zs.avail_in = static_cast<uInt>(data.size());
    zs.next_out = reinterpret_cast<Bytef*>(buffer.data());
    zs.avail_out = static_cast<uInt>(buffer.size());
    deflate(&zs, Z_FINISH);
    out.append(buffer.data(), buffer.size() - zs.avail_out);
    deflateEnd(&zs);
    appendU32(out, static_cast<std::uint32_t>(
                       crc32(0, reinterpret_cast<const Bytef*>(data.data()), data.size())));
    appendU32(out, static_cast<std::uint32_t>(data.size()));
    return out;
}

// A container whose payload is `head` followed by `repeats` copies of `filler`: each copy is a
// gzip member of its own, so a few kilobytes of compressed filler stand for gigabytes.
std::string container(const std::string& head, const std::string& filler, int repeats)
{
    std::string scrambled = gzipMember(head);
    const std::string member = gzipMember(filler);
    for (int i = 0; i < repeats; ++i)
        scrambled += member;
    const std::uint16_t seed = 0x1234;
    araccess::qmk::Keystream(araccess::qmk::kContainerKey, seed)
        .apply(reinterpret_cast<unsigned char*>(scrambled.data()), scrambled.size());
    std::string file;
    file.push_back(static_cast<char>(araccess::qmk::kHeaderMagic & 0xFF));
    file.push_back(static_cast<char>(araccess::qmk::kHeaderMagic >> 8));
    file += std::string("\x01\x00", 2);
    file += araccess::qmk::kContainerTag;
    file.push_back('\0');
    file.push_back(static_cast<char>(seed & 0xFF));
    file.push_back(static_cast<char>(seed >> 8));
    return file + scrambled;
}

std::string imageRecord(const std::string& name, std::uint32_t length, const std::string& data)
{
    std::string out;
    appendU32(out, 3);
    appendU32(out, static_cast<std::uint32_t>(name.size() + 1) * 2);
    for (char c : name)
        out += std::string{c, '\0'};
    out += std::string(2, '\0');
    appendU32(out, length);
    return out + data;
}

// A BMP of width x height at `bits` per pixel with `compression` whose header claims every row,
// with its palette and `data`: rows that are missing, or run-length data that ends at once.
std::string bmpFile(std::int32_t width, std::int32_t height, int bits, int compression,
                    const std::string& data)
{
    const std::uint32_t palette = bits <= 8 ? 4u << bits : 0;
    const std::uint32_t offset = 54 + palette;
    const std::uint32_t rows = static_cast<std::uint32_t>((width * bits + 31) / 32 * 4) * height;
    std::string h = "BM";
    appendU32(h, offset + rows);
    appendU32(h, 0);
    appendU32(h, offset);
    appendU32(h, 40);
    appendU32(h, static_cast<std::uint32_t>(width));
    appendU32(h, static_cast<std::uint32_t>(height));
    h += std::string{'\x01', '\x00', static_cast<char>(bits), '\x00'};
    appendU32(h, static_cast<std::uint32_t>(compression));
    appendU32(h, rows);
    for (int i = 0; i < 4; ++i)
        appendU32(h, 0);
    return h + std::string(palette, '\0') + data;
}

const std::string kEmptyTree = "ARV=1.0\r\n[nodes]\r\n[links]\r\n[externalnodes]\r\n";
constexpr std::size_t kFillerBytes = std::size_t(64) << 20;

// An XML tree file whose caption holds `references` references to one entity of `entityBytes`.
std::string entityTree(std::size_t entityBytes, int references)
{
    std::string xml = "<?xml version=\"1.0\"?>\n<!DOCTYPE arbrix [<!ENTITY big \"" +
                      std::string(entityBytes, 'x') + "\">]>\n<arbrix><globalprops><caption>";
    for (int i = 0; i < references; ++i)
        xml += "&big;";
    return xml + "</caption></globalprops><root><node id=\"_1\" text=\"r\"/></root></arbrix>\n";
}

// The same expansion reached through nested entities, each a hundred references to the last.
std::string nestedEntityTree()
{
    std::string xml = "<?xml version=\"1.0\"?>\n<!DOCTYPE arbrix [<!ENTITY e0 \"" +
                      std::string(10000, 'x') + "\">";
    for (int level = 1; level <= 3; ++level) {
        xml += "<!ENTITY e" + std::to_string(level) + " \"";
        for (int i = 0; i < 100; ++i)
            xml += "&e" + std::to_string(level - 1) + ";";
        xml += "\">";
    }
    return xml + "]>\n<arbrix><root><node id=\"_1\" text=\"&e3;\"/></root></arbrix>\n";
}

class HostileFiles : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_dir = fs::temp_directory_path() / ("qm-hostile-" + std::to_string(::getpid()));
        fs::create_directories(m_dir);
    }
    void TearDown() override { fs::remove_all(m_dir); }

    fs::path m_dir;
};

struct Case {
    const char* name;
    const char* kind;
    std::string bytes;   // the file, or empty for a sparse file of a header and a 4 GiB hole
    std::string outcome; // the reader's first line of output
};

TEST_F(HostileFiles, EachBombEndsWithTheReadersErrorInBoundedMemory)
{
    const std::string tooLarge = "File Reading Error. Error Code - -4. The file is too large or "
                                 "damaged.";
    std::string headers;
    std::string runs;
    for (int i = 0; i < 64; ++i) {
        const std::string name = "icons\\b" + std::to_string(i) + ".bmp";
        const std::string rows = bmpFile(8000, 4000, 24, 0, "");
        headers += imageRecord(name, static_cast<std::uint32_t>(rows.size()), rows);
        const std::string rle = bmpFile(8000, 4000, 8, 1, std::string("\x00\x01", 2));
        runs += imageRecord(name, static_cast<std::uint32_t>(rle.size()), rle);
    }
    appendU32(headers, 1);
    appendU32(runs, 1);
    const std::string recordHead = imageRecord("icons\\huge.bmp", 0xFFFFFFFFu, "");
    std::string lineHead;
    appendU32(lineHead, 1);
    lineHead += "ARV=1.0\r\n";
    const std::string syntax = "0x80020009 \"XML syntax Error on line ";

    const Case cases[] = {
        {"an image record of 4 GiB", "qmk", container(recordHead, std::string(kFillerBytes, '\0'), 64),
         "0x8004007E " + tooLarge},
        {"an ARV line of 4 GiB in a container", "qmk",
         container(lineHead, std::string(kFillerBytes, 'a'), 64), "0x8004007E " + tooLarge},
        {"64 BMP headers of 8000 x 4000", "qmk", container(headers + kEmptyTree, "", 0),
         "0x00000000 "},
        {"64 run-length BMPs of 8000 x 4000 that end at once", "qmk",
         container(runs + kEmptyTree, "", 0), "0x00000000 "},
        {"an ARV line of 4 GiB in a file", "arv", "",
         "0x8004007E File Reading Error. Error Code - 8. The file is too large or damaged."},
        {"1,000 references to an entity of 100 KB", "arf", entityTree(100000, 1000), syntax},
        {"20,000 references to an entity of 100 KB", "arf", entityTree(100000, 20000), syntax},
        {"nested entities", "arf", nestedEntityTree(), syntax},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path file = m_dir / "bomb";
        if (c.bytes.empty()) {
            writeFile(file, "ARV=1.0\r\n");
            fs::resize_file(file, (std::uintmax_t(4) << 30) + 9);
        } else {
            writeFile(file, c.bytes);
        }
        const ChildResult r = runReader(c.kind, file.string());
        ASSERT_TRUE(r.exited) << "the reader was stopped (" << r.status << "): " << r.output;
        EXPECT_EQ(r.status, 0);
        const std::string first = r.output.substr(0, r.output.find('\n'));
        EXPECT_EQ(first.substr(0, c.outcome.size()), c.outcome) << r.output;
        EXPECT_GT(r.peakKiB, 0) << r.output;
        EXPECT_LT(r.peakKiB, kPeakLimitKiB);
        std::printf("%s: %ld KiB at peak\n", c.name, r.peakKiB);
        if (c.kind == std::string("qmk"))
            EXPECT_NE(r.output.find("\n0 pictures"), std::string::npos) << r.output;
        fs::remove(file);
    }
}

} // namespace
