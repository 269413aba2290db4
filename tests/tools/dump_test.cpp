// SPDX-License-Identifier: MIT
// qm-dump: its command line, and the program itself run on an ARV text file and on the sample
// container, its JSON parsed back.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QStringList>

#include "tests/platform/scratch.h"
#include "tools/qm-dump/options.h"

namespace {

using qm::dump::Format;

// Checks qm-dump at two levels: parseOptions and formatOf are called directly with tables of
// cases, and the built program is run as a child process through dump(), which parses the JSON it
// prints. The program tests put their input files in a ScratchDir of their own or read the sample
// container, then compare parts of the JSON. The round trips run the program again on the file the
// first run wrote, so the first run's result is checked before the second is started.
TEST(DumpOptions, Table)
{
    struct Row {
        std::vector<std::string> args;
        std::string error; // empty for a good line
        std::string source;
        // This column has no default, so rows for bad lines spell out nullopt; the columns after
        // it can be left off.
        std::optional<Format> write;
        std::optional<Format> read = std::nullopt;
        std::optional<long> level = std::nullopt;
        bool designTemplate = false;
    };
    // Options may stand before or after the source, and --write takes two arguments, a format and
    // a file. The "-1" after --warning-level is taken as its value, not as an option. 4294967296
    // is 2 to the power 32: it must be refused, not cut down to 0. A missing value, an empty one
    // and a repeated option each have their own message.
    const Row rows[] = {
        {{"t.arv"}, "", "t.arv", std::nullopt},
        {{"t.qmk", "--write", "arv", "o.arv"}, "", "t.qmk", Format::Arv},
        {{"--write", "qmk", "o.qmk", "http://h/t.arv"}, "", "http://h/t.arv", Format::Qmk},
        {{"t", "--format", "qmf", "--warning-level", "-1", "--template", "--write", "qmf", "o"},
         "",
         "t",
         Format::Qmf,
         Format::Qmf,
         -1,
         true},
        {{"--warning-level", "2", "t.qmf"}, "", "t.qmf", std::nullopt, std::nullopt, 2},
        {{}, "no file or URL to read", "", std::nullopt},
        {{"t.arv", "--write"},
         "--write needs a format (arv, qmk or qmf) and a file",
         "",
         std::nullopt},
        {{"t.arv", "--write", "arv"},
         "--write needs a format (arv, qmk or qmf) and a file",
         "",
         std::nullopt},
        {{"t.arv", "--write", "xml", "o"},
         "unknown format 'xml' (arv, qmk or qmf)",
         "",
         std::nullopt},
        {{"t", "--format", "xml"}, "unknown format 'xml' (arv, qmk or qmf)", "", std::nullopt},
        {{"t", "--format"}, "--format needs a format (arv, qmk or qmf)", "", std::nullopt},
        {{"t", "--format", "arv", "--format", "qmk"}, "--format is given twice", "", std::nullopt},
        {{"t", "--warning-level"}, "--warning-level needs a number", "", std::nullopt},
        {{"t", "--warning-level", "1x"},
         "--warning-level needs a number, not '1x'",
         "",
         std::nullopt},
        {{"t", "--warning-level", "4294967296"},
         "--warning-level needs a number, not '4294967296'",
         "",
         std::nullopt},
        {{"t.arv", "--write", "arv", ""}, "--write needs a file", "", std::nullopt},
        {{"t.arv", "--write", "arv", "a", "--write", "qmk", "b"},
         "--write is given twice",
         "",
         std::nullopt},
        {{"a.arv", "b.arv"}, "more than one file or URL", "", std::nullopt},
        {{"--nodes", "t.arv"}, "unknown option '--nodes'", "", std::nullopt},
        {{""}, "an empty file name", "", std::nullopt},
    };
    for (const Row& row : rows) {
        // The whole argument list labels a failure, because several rows share the same error text
        // or first argument.
        SCOPED_TRACE(testing::PrintToString(row.args));
        const qm::dump::ParseResult r = qm::dump::parseOptions(row.args);
        EXPECT_EQ(r.error, row.error);
        // The options are compared only for good lines; in the other rows the source and format
        // columns are fillers.
        if (row.error.empty()) {
            EXPECT_EQ(r.options.source, row.source);
            EXPECT_EQ(r.options.writeFormat, row.write);
            EXPECT_EQ(r.options.readFormat, row.read);
            EXPECT_EQ(r.options.warningLevel, row.level);
            EXPECT_EQ(r.options.designTemplate, row.designTemplate);
        }
    }
}

TEST(DumpOptions, FormatByExtensionThenContent)
{
    // The length is given because the fourth byte is zero, where a plain C string would end after
    // three bytes. The eight bytes are the seven spelled out and the literal's own closing zero.
    const std::string magic("\x18\x9c\x01\x00QMK", 8);
    struct Row {
        const char* source;
        std::string head;
        Format format;
    };
    // A known extension decides whatever the content says, in upper or lower case: "A.QMK" is Qmk
    // although its head reads like ARV. In a URL the query does not count, so "a.Arv?x=.qmk" is
    // Arv. Only a name without an extension is judged by its first bytes, and an empty head then
    // gives Arv. The two heads starting with FF FE are UTF-16 text, two bytes a character. The
    // last literal is split in two because an A right after \xFE would be read as another hex
    // digit.
    const Row rows[] = {
        {"a.qmk", "", Format::Qmk},
        {"A.QMK", "ARV=1.0", Format::Qmk},
        {"a.arv", magic, Format::Arv},
        {"http://h/a.Arv?x=.qmk", "", Format::Arv},
        {"tree", magic, Format::Qmk},
        {"tree", "ARV=1.0\r\n", Format::Arv},
        {"tree", "", Format::Arv},
        {"t.QMF", magic, Format::Qmf},
        {"tree", "<?xml ve", Format::Qmf},
        {"tree", std::string("\xFF\xFE<\0?\0x\0", 8), Format::Qmf},
        {"tree",
         std::string("\xFF\xFE"
                     "A\0R\0V\0",
                     8),
         Format::Arv},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.source);
        EXPECT_EQ(qm::dump::formatOf(row.source, row.head), row.format);
    }
}

// The initial values describe a run that gave no result: a test that gets them back sees exit code
// -1 and parsed false, neither of which the program tests expect together.
struct DumpRun {
    int exitCode = -1;
    QJsonObject json;
    bool parsed = false;
};

// Runs the program to its end and reads its standard output as one JSON document. Standard error
// stays on a channel of its own, so messages printed there cannot spoil the JSON.
DumpRun dump(const QStringList& args)
{
    QProcess p;
    p.start(QStringLiteral(QM_DUMP_PROGRAM), args);
    DumpRun r;
    // A program that does not start, crashes or takes longer than a minute leaves the defaults in
    // place.
    if (!p.waitForFinished(60000) || p.exitStatus() != QProcess::NormalExit)
        return r;
    r.exitCode = p.exitCode();
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(p.readAllStandardOutput(), &error);
    // Empty output is a parse error too, so parsed is false for a run that printed no JSON. A
    // document that is an array counts as not parsed, since the tests look up members by name.
    r.parsed = error.error == QJsonParseError::NoError && doc.isObject();
    r.json = doc.object();
    return r;
}

QString path(const std::filesystem::path& p)
{
    return QString::fromStdString(p.string());
}

// The Text of each entry of "nodes", in the order of the array. An entry without a text gives an
// empty string, so positions still match the node indexes.
QStringList texts(const QJsonObject& dump)
{
    QStringList out;
    for (const QJsonValue node : dump[QStringLiteral("nodes")].toArray())
        out << node[QStringLiteral("Text")].toString();
    return out;
}

// Builds an array that can be compared directly with a node's "children" or "parents", so the
// order of the indexes matters as well as their values.
QJsonArray numbers(std::initializer_list<int> values)
{
    QJsonArray out;
    for (int v : values)
        out.append(v);
    return out;
}

TEST(DumpProgram, ArvFile)
{
    qmtest::ScratchDir scratch;
    const auto file = scratch.path() / "small.arv";
    // Node lines are numbered from 0 in the order they stand, and the link and external node lines
    // refer to those numbers. "0,1" and "0,2" put A and B under Root, while "1,3" and "2,3" put
    // Shared under both A and B. The caption writes its comma as "&comma", which has to come back
    // as "Menu, today".
    qmtest::ScratchDir::write(file, "ARV=1.0\r\n"
                                    "caption=Menu&comma today\r\n"
                                    "captionfont=DejaVu Sans,12.0,1,0,0,0,700,0\r\n"
                                    "basecontenturl=http://h/base/\r\n"
                                    "[nodes]\r\n"
                                    "Root,a tip,,,,,,,,,\r\n"
                                    "A,,,,0.25,,,,,,\r\n"
                                    "B,,,,,,,,,,\r\n"
                                    "Shared,,,,,,,,,,\r\n"
                                    "[links]\r\n"
                                    "0,1,,,\r\n"
                                    "0,2,,,\r\n"
                                    "1,3,,,\r\n"
                                    "2,3,,,\r\n"
                                    "[externalnodes]\r\n"
                                    "3,http://h/sub.arv,16\r\n");
    const DumpRun r = dump({path(file)});
    ASSERT_TRUE(r.parsed);
    EXPECT_EQ(r.exitCode, 0);
    const QJsonObject& j = r.json;
    EXPECT_EQ(j[QStringLiteral("format")].toString(), QStringLiteral("arv"));
    // Results are printed as text, "0x" and eight hex digits; all zeros is S_OK.
    EXPECT_EQ(j[QStringLiteral("read")][QStringLiteral("HRESULT")].toString(),
              QStringLiteral("0x00000000"));
    EXPECT_TRUE(j[QStringLiteral("read")][QStringLiteral("description")].isNull());
    EXPECT_EQ(j[QStringLiteral("events")].toArray().size(), 0);
    // Shared has two parents but is listed once: the array holds nodes, not paths through the
    // tree.
    EXPECT_EQ(texts(j), (QStringList{QStringLiteral("Root"), QStringLiteral("A"),
                                     QStringLiteral("B"), QStringLiteral("Shared")}));
    const QJsonArray nodes = j[QStringLiteral("nodes")].toArray();
    EXPECT_EQ(nodes[0][QStringLiteral("ToolTipText")].toString(), QStringLiteral("a tip"));
    // An empty field in the node line comes out as null, not as an empty text.
    EXPECT_TRUE(nodes[1][QStringLiteral("ToolTipText")].isNull());
    EXPECT_EQ(nodes[1][QStringLiteral("QuantityValue")].toDouble(), 0.25);
    // The same links seen from both ends: Root's children are 1 and 2, and Shared's parents are 1
    // and 2.
    EXPECT_EQ(nodes[0][QStringLiteral("children")].toArray(), numbers({1, 2}));
    EXPECT_EQ(nodes[3][QStringLiteral("parents")].toArray(), numbers({1, 2}));
    EXPECT_EQ(nodes[0][QStringLiteral("links")].toArray().size(), 2);
    const QJsonArray surrogates = j[QStringLiteral("surrogates")].toArray();
    ASSERT_EQ(surrogates.size(), 1);
    EXPECT_EQ(surrogates[0][QStringLiteral("node")].toInt(), 3);
    EXPECT_EQ(surrogates[0][QStringLiteral("ExternalURL")].toString(),
              QStringLiteral("http://h/sub.arv"));
    EXPECT_EQ(surrogates[0][QStringLiteral("ExternalFlags")].toInt(), 16);
    const QJsonObject painter = j[QStringLiteral("painter")].toObject();
    EXPECT_EQ(painter[QStringLiteral("Caption")].toString(), QStringLiteral("Menu, today"));
    EXPECT_EQ(painter[QStringLiteral("CaptionFont")][QStringLiteral("Name")].toString(),
              QStringLiteral("DejaVu Sans"));
    EXPECT_TRUE(painter[QStringLiteral("CaptionFont")][QStringLiteral("Bold")].toBool());
    EXPECT_EQ(j[QStringLiteral("texts")][QStringLiteral("BaseContentURL")].toString(),
              QStringLiteral("http://h/base/"));
}

// The sample container: its images arrive as records before the tree, and a write asks for each
// again; what was written reads back into the same tree.
TEST(DumpProgram, SampleContainerRoundTrip)
{
    qmtest::ScratchDir scratch;
    const QString sample = QStringLiteral(QM_SOURCE_DIR "/data/sample.qmk");
    const auto copy = scratch.path() / "copy.qmk";
    // One run both reads the sample and writes the copy, so its JSON holds the read's events at
    // the top and the write's own result and events under "write".
    const DumpRun r = dump({sample, QStringLiteral("--write"), QStringLiteral("qmk"), path(copy)});
    ASSERT_TRUE(r.parsed);
    EXPECT_EQ(r.exitCode, 0);
    const QJsonObject& j = r.json;
    EXPECT_EQ(j[QStringLiteral("format")].toString(), QStringLiteral("qmk"));
    EXPECT_EQ(j[QStringLiteral("read")][QStringLiteral("HRESULT")].toString(),
              QStringLiteral("0x00000000"));
    const QJsonArray events = j[QStringLiteral("events")].toArray();
    // An ASSERT, because the lines below index into the array.
    ASSERT_EQ(events.size(), 14);
    for (const QJsonValue e : events) {
        EXPECT_EQ(e[QStringLiteral("event")].toString(), QStringLiteral("SetArImageBits"));
        EXPECT_GT(e[QStringLiteral("bytes")][QStringLiteral("size")].toInt(), 0);
        // A SHA-256 hash has 32 bytes, printed as 64 hex digits. The image bytes themselves are
        // not checked here, only that there are some.
        EXPECT_EQ(e[QStringLiteral("bytes")][QStringLiteral("sha256")].toString().size(), 64);
    }
    // The key of the image record carries a folder and a backslash, whereas the node's Icon
    // further down is the bare file name.
    EXPECT_EQ(events[0][QStringLiteral("key")].toString(), QStringLiteral("icons\\pot.png"));
    const QJsonArray nodes = j[QStringLiteral("nodes")].toArray();
    ASSERT_GT(nodes.size(), 100);
    // Only the first seven texts are spelled out; the rest of the tree is covered by comparing it
    // with the copy.
    EXPECT_EQ(texts(j).mid(0, 7),
              (QStringList{QStringLiteral("The Kitchen"), QStringLiteral("Ingredients"),
                           QStringLiteral("Techniques"), QStringLiteral("Equipment"),
                           QStringLiteral("Meals"), QStringLiteral("Pantry"),
                           QStringLiteral("The kitchen year")}));
    EXPECT_EQ(nodes[0][QStringLiteral("Icon")].toString(), QStringLiteral("pot.png"));
    EXPECT_EQ(nodes[0][QStringLiteral("Thumbnail")].toString(), QStringLiteral("big-pot.png"));

    const QJsonObject written = j[QStringLiteral("write")].toObject();
    EXPECT_EQ(written[QStringLiteral("HRESULT")].toString(), QStringLiteral("0x00000000"));
    const QJsonArray asked = written[QStringLiteral("events")].toArray();
    ASSERT_EQ(asked.size(), 14);
    EXPECT_EQ(asked[0][QStringLiteral("event")].toString(), QStringLiteral("GetArImageBits"));
    // Equal size and hash show that the write was handed the very bytes the read had delivered. It
    // also fixes the order: the first image asked for is the first one that was read.
    EXPECT_EQ(asked[0][QStringLiteral("bytes")], events[0][QStringLiteral("bytes")]);

    const DumpRun back = dump({path(copy)});
    ASSERT_TRUE(back.parsed);
    EXPECT_EQ(back.exitCode, 0);
    // Compared part by part, because the first run's JSON also has a "write" member. The part's
    // name is added to the message to tell which one differs.
    for (const char* part : {"nodes", "surrogates", "painter", "control"})
        EXPECT_EQ(back.json[QLatin1String(part)], j[QLatin1String(part)]) << part;
}

// An ARV file written as an XML tree file reads back into the same tree; the JSON then carries the
// header, the summary, the dirty lists and the colour scheme.
TEST(DumpProgram, XmlTreeFileRoundTrip)
{
    qmtest::ScratchDir scratch;
    const auto arv = scratch.path() / "small.arv";
    // The caption, a quoted node text and the URL contain &, <, > and quotation marks, which have
    // a meaning in XML. They come back equal only if the writer escapes them and the reader undoes
    // it.
    qmtest::ScratchDir::write(arv, "ARV=1.0\r\n"
                                   "caption=Small & <tree>\r\n"
                                   "[nodes]\r\n"
                                   "Root,a tip,,,,,,,,,\r\n"
                                   "A \"quoted\",,,,0.25,,,,,,\r\n"
                                   "Shared,,,,,,,,,,\r\n"
                                   "[links]\r\n"
                                   "0,1,,,\r\n"
                                   "0,2,,,\r\n"
                                   "1,2,,,\r\n"
                                   "[externalnodes]\r\n"
                                   "2,http://h/sub.qmf?a=1&b=2,18\r\n");
    const auto qmf = scratch.path() / "small.qmf";
    const DumpRun first =
        dump({path(arv), QStringLiteral("--write"), QStringLiteral("qmf"), path(qmf)});
    ASSERT_TRUE(first.parsed);
    EXPECT_EQ(first.exitCode, 0);
    const QJsonObject written = first.json[QStringLiteral("write")].toObject();
    EXPECT_EQ(written[QStringLiteral("HRESULT")].toString(), QStringLiteral("0x00000000"));
    EXPECT_EQ(written[QStringLiteral("texts")][QStringLiteral("CharEncoding")].toString(),
              QStringLiteral("iso-8859-1"));
    // The default of -1 keeps a missing member from passing as the expected 0.
    EXPECT_EQ(written[QStringLiteral("dirty")][QStringLiteral("DirtyElementsCount")].toInt(-1), 0);

    const DumpRun back = dump({path(qmf)});
    ASSERT_TRUE(back.parsed);
    EXPECT_EQ(back.exitCode, 0);
    const QJsonObject& j = back.json;
    EXPECT_EQ(j[QStringLiteral("format")].toString(), QStringLiteral("qmf"));
    // Here the two runs read different formats, ARV first and XML then, so equal parts show that
    // the tree does not depend on the file it came from.
    for (const char* part : {"nodes", "surrogates", "painter", "control"})
        EXPECT_EQ(j[QLatin1String(part)], first.json[QLatin1String(part)]) << part;
    EXPECT_EQ(j[QStringLiteral("texts")][QStringLiteral("Version")].toString(),
              QStringLiteral("2.1"));
    // Root, A and Shared; Shared counts once although two links lead to it.
    EXPECT_EQ(j[QStringLiteral("summary")][QStringLiteral("NumberOfNodes")].toInt(), 3);
    const QJsonObject scheme = j[QStringLiteral("colorscheme")].toObject();
    // QJsonObject returns its keys sorted, so the expected names stand in alphabetical order
    // whatever order the program wrote them in.
    EXPECT_EQ(scheme.keys(),
              (QStringList{QStringLiteral("LinkColor"), QStringLiteral("NodeColor"),
                           QStringLiteral("QuantityColor"), QStringLiteral("TextColor")}));
    // The ARV text names no colours, yet each table still has its full 16 entries.
    for (const QJsonValue table : scheme)
        EXPECT_EQ(table.toArray().size(), 16);
    EXPECT_EQ(scheme[QStringLiteral("LinkColor")][2].toString(), QStringLiteral("0x000000FF"));
    // A tree is no design template.
    const DumpRun asTemplate = dump({path(qmf), QStringLiteral("--template")});
    ASSERT_TRUE(asTemplate.parsed);
    // The read fails, but the JSON is printed all the same and carries the failing result; exit
    // code 1 tells this apart from a bad command line.
    EXPECT_EQ(asTemplate.exitCode, 1);
    EXPECT_EQ(asTemplate.json[QStringLiteral("read")][QStringLiteral("HRESULT")].toString(),
              QStringLiteral("0x80042001"));
}

// Reading errors and image requests come as events in their order, with their arguments; the
// warning level filters the errors. A design template reads and writes with --template.
TEST(DumpProgram, XmlTreeFileEventsAndTemplates)
{
    qmtest::ScratchDir scratch;
    const auto faulty = scratch.path() / "faulty.qmf";
    // The file is well-formed XML with faults planted in its content: the id _2 is used twice,
    // nodecolor is "red" instead of a number, a link names the child _7 that no node has, and no
    // link leads to _3. The icon "k" on the root causes the image request that comes before the
    // errors.
    qmtest::ScratchDir::write(
        faulty, "<?xml version=\"1.0\" encoding=\"iso-8859-1\"?>\r\n"
                "<arbrix><header><summary><structureinfo nodecount=\"2\" linkcount=\"1\" "
                "ndirtyelements=\"1\" /></summary></header><globalprops/>\r\n"
                "<root><node id = \"_1\" text=\"R\" icon=\"k\" /></root>\r\n"
                "<node id = \"_2\" text=\"a\" clientnodedata=\"0x11\" />\r\n"
                "<node id = \"_2\" text=\"dup\" />\r\n"
                "<node id = \"_3\" text=\"b\" nodecolor=\"red\" />\r\n"
                "<link parentref = \"_1\" childref = \"_2\" />\r\n"
                "<link parentref = \"_1\" childref = \"_7\" />\r\n"
                "<colorscheme><nodecolors/><linkcolors/><textcolors/><quantitycolors/>"
                "</colorscheme></arbrix>\r\n");
    struct Row {
        const char* level;
        QStringList events; // each event's name and, for a reading error, its id
    };
    // Level 0 lets the four errors through, level 1 drops 4096, and level 2 drops the other three
    // as well. The LoadArImage request stays at each level because it is not an error.
    const Row rows[] = {
        {"0",
         {QStringLiteral("LoadArImage k"), QStringLiteral("ErrorReadingARF 8196"),
          QStringLiteral("ErrorReadingARF 4096"), QStringLiteral("ErrorReadingARF 8197"),
          QStringLiteral("ErrorReadingARF 8199")}},
        {"1",
         {QStringLiteral("LoadArImage k"), QStringLiteral("ErrorReadingARF 8196"),
          QStringLiteral("ErrorReadingARF 8197"), QStringLiteral("ErrorReadingARF 8199")}},
        {"2", {QStringLiteral("LoadArImage k")}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.level);
        const DumpRun r =
            dump({path(faulty), QStringLiteral("--warning-level"), QLatin1String(row.level)});
        ASSERT_TRUE(r.parsed);
        // The faults are reported as events and do not make the read fail, so the program still
        // exits with 0.
        EXPECT_EQ(r.exitCode, 0);
        QStringList events;
        for (const QJsonValue e : r.json[QStringLiteral("events")].toArray()) {
            const QString name = e[QStringLiteral("event")].toString();
            // Makes one line per event to compare with the row: an image request gives its key, as
            // in "LoadArImage k", and a reading error its number, as in "ErrorReadingARF 8196".
            events << name + QLatin1Char(' ') +
                          (name == QStringLiteral("LoadArImage")
                               ? e[QStringLiteral("key")].toString()
                               : QString::number(e[QStringLiteral("ErrorId")].toInt()));
        }
        EXPECT_EQ(events, row.events);
        // The level given on the command line must also be visible in the JSON as the one in
        // force.
        EXPECT_EQ(r.json[QStringLiteral("texts")][QStringLiteral("WarningLevel")].toInt(),
                  QString::fromLatin1(row.level).toInt());
    }
    // Without --warning-level the same five events come as at level 0. Their descriptions tie the
    // numbers above to the faults: 8196 is the duplicate id, 4096 the bad nodecolor and 8199 the
    // orphan.
    const DumpRun r = dump({path(faulty)});
    const QJsonArray events = r.json[QStringLiteral("events")].toArray();
    ASSERT_EQ(events.size(), 5);
    EXPECT_EQ(events[1][QStringLiteral("description")].toString(),
              QStringLiteral("Duplicate ID attribute: ID = '_2' in the element 'node'"));
    EXPECT_EQ(events[1][QStringLiteral("element")].toString(), QStringLiteral("node"));
    EXPECT_EQ(events[2][QStringLiteral("description")].toString(),
              QStringLiteral("Invalid Attribute nodecolor while parsing node (_3) "));
    EXPECT_EQ(events[4][QStringLiteral("description")].toString(),
              QStringLiteral("1 Orphan Nodes are found in the ARF file."));
    const QJsonObject dirty = r.json[QStringLiteral("dirty")].toObject();
    // The dirty list names nodes by index, not by id: _1 is node 0, so 1 is the first node with
    // the id _2.
    EXPECT_EQ(dirty[QStringLiteral("NodeEnum")].toArray(),
              (QJsonArray{QJsonObject{{QStringLiteral("node"), 1}}}));
    EXPECT_EQ(dirty[QStringLiteral("DirtyElementsCount")].toInt(), 1);

    // An imported file's images are the files beside it: one that is there is kept under its
    // key, one that is not leaves the node without it.
    const auto pictured = scratch.path() / "pictured.qmf";
    qmtest::ScratchDir::write(pictured,
                              "<?xml version=\"1.0\"?>\r\n<arbrix><header/><globalprops/><root>"
                              "<node id = \"_1\" icon=\"k.png\" thumbnail=\"gone.png\" /></root>"
                              "</arbrix>\r\n");
    QImage image(4, 4, QImage::Format_RGB32);
    image.fill(Qt::red);
    // The picture has to be on disk before the program runs, and in the same folder as the .qmf
    // file. There is no gone.png, on purpose.
    ASSERT_TRUE(image.save(path(scratch.path() / "k.png")));
    const DumpRun p = dump({path(pictured)});
    ASSERT_TRUE(p.parsed);
    const QJsonArray loads = p.json[QStringLiteral("events")].toArray();
    // Both attributes lead to a request, the icon's first. The failed one is listed too, with
    // "loaded" false, and only then is the missing Thumbnail below explained.
    ASSERT_EQ(loads.size(), 2);
    EXPECT_TRUE(loads[0][QStringLiteral("loaded")].toBool());
    EXPECT_FALSE(loads[1][QStringLiteral("loaded")].toBool());
    const QJsonValue root = p.json[QStringLiteral("nodes")][0];
    EXPECT_EQ(root[QStringLiteral("Icon")].toString(), QStringLiteral("k.png"));
    EXPECT_TRUE(root[QStringLiteral("Thumbnail")].isNull());

    // A template's colours and globals survive a read and a write of the template.
    const auto design = scratch.path() / "design.qmf";
    // Only the node and quantity colours are given, one each; the link and text lists are left
    // empty.
    qmtest::ScratchDir::write(
        design, "<?xml version=\"1.0\"?>\r\n<designtemplate><globalprops>"
                "<paintprops background=\"0x102030\" />"
                "<caption>Designed</caption></globalprops><colorscheme>"
                "<nodecolors><color>0x010203</color></nodecolors><linkcolors/><textcolors/>"
                "<quantitycolors><color>0xa0b0c0</color></quantitycolors></colorscheme>"
                "</designtemplate>\r\n");
    const auto copy = scratch.path() / "copy.qmf";
    // One --template covers both halves of the run: the file is read as a design template and
    // written as one.
    const DumpRun t = dump({path(design), QStringLiteral("--template"), QStringLiteral("--write"),
                            QStringLiteral("qmf"), path(copy)});
    ASSERT_TRUE(t.parsed);
    EXPECT_EQ(t.exitCode, 0);
    EXPECT_EQ(t.json[QStringLiteral("painter")][QStringLiteral("Caption")].toString(),
              QStringLiteral("Designed"));
    // Colours in the file are red, green, blue, while the JSON prints the blue byte first:
    // 0x102030 turns into 302010, here with 02 as the top byte. In the same way the node colour
    // 0x010203 below becomes 0x00030201, with a top byte of 0.
    EXPECT_EQ(t.json[QStringLiteral("painter")][QStringLiteral("BackColor")].toString(),
              QStringLiteral("0x02302010"));
    EXPECT_EQ(t.json[QStringLiteral("colorscheme")][QStringLiteral("NodeColor")][0].toString(),
              QStringLiteral("0x00030201"));
    // The copy needs --template again, since what was written is a template and not a tree.
    const DumpRun again = dump({path(copy), QStringLiteral("--template")});
    ASSERT_TRUE(again.parsed);
    EXPECT_EQ(again.exitCode, 0);
    // Nodes and surrogates are not compared, as the template has no tree. The colour scheme is,
    // because it is the main thing a template carries.
    for (const char* part : {"painter", "control", "colorscheme"})
        EXPECT_EQ(again.json[QLatin1String(part)], t.json[QLatin1String(part)]) << part;
}

// A call that fails exits 1 with its result in the JSON; a bad command line exits 2 and prints
// no JSON.
TEST(DumpProgram, FailuresAndBadCommandLines)
{
    qmtest::ScratchDir scratch;
    const QString sample = QStringLiteral(QM_SOURCE_DIR "/data/sample.qmk");
    struct Row {
        const char* name;
        QStringList args;
        int exitCode;
        // A null here means that the command line is refused and no JSON may appear.
        const char* read;  // the read's HRESULT, when JSON is printed
        const char* write; // the write's, when there is one
    };
    // The two missing files give different results, because each format reports the failure in its
    // own way. In the row with the missing folder the read succeeds and only the write fails,
    // which is still exit code 1. The container read as XML shows that --format overrules the
    // extension: the file is there, but its content does not parse. Asking for a template of a
    // container is refused as a bad command line, with exit code 2, although both the option and
    // the file are good by themselves.
    const Row rows[] = {
        {"missing ARV file", {path(scratch.path() / "none.arv")}, 1, "0x8004009A", nullptr},
        {"missing container", {path(scratch.path() / "none.qmk")}, 1, "0x80040002", nullptr},
        {"write into a missing folder",
         {sample, QStringLiteral("--write"), QStringLiteral("arv"),
          path(scratch.path() / "no" / "t.arv")},
         1,
         "0x00000000",
         "0x80040002"},
        {"a container read as XML",
         {sample, QStringLiteral("--format"), QStringLiteral("qmf")},
         1,
         "0x80020009",
         nullptr},
        {"no arguments", {}, 2, nullptr, nullptr},
        {"a template of a container", {sample, QStringLiteral("--template")}, 2, nullptr, nullptr},
        {"unknown option", {QStringLiteral("--bogus"), sample}, 2, nullptr, nullptr},
        {"unknown write format",
         {sample, QStringLiteral("--write"), QStringLiteral("xml"), QStringLiteral("o")},
         2,
         nullptr,
         nullptr},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const DumpRun r = dump(row.args);
        EXPECT_EQ(r.exitCode, row.exitCode);
        // Checked in both directions: JSON has to be there when a read result is expected, and
        // must not be there after a refused command line.
        EXPECT_EQ(r.parsed, row.read != nullptr);
        if (row.read) {
            EXPECT_EQ(r.json[QStringLiteral("read")][QStringLiteral("HRESULT")].toString(),
                      QLatin1String(row.read));
        }
        // Rows without a write result skip this, either because nothing was to be written or
        // because the run ended before that.
        if (row.write) {
            EXPECT_EQ(r.json[QStringLiteral("write")][QStringLiteral("HRESULT")].toString(),
                      QLatin1String(row.write));
        }
    }
}

} // namespace
