// SPDX-License-Identifier: MIT
// ArfArx without a tree: the summary and dirty-element interfaces, the summary block read alone,
// the root element's tag, the dirty test of client data, and the reader's messages with the
// satellite string table that replaces them.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "access/module/errors.h"
#include "access/xml/arfarx.h"
#include "platform/com/enumvariant.h"
#include "platform/com/errorinfo.h"
#include "platform/text/utf16le.h"
#include "platform/text/utf.h"
#include "tests/access/arvfixture.h"
#include "tests/platform/scratch.h"

namespace araccess {
namespace {

using plat::com::Bstr;
using plat::com::ComPtr;
using plat::com::Variant;

using Raised = test::RaisedError;
using test::takeError;

using qmtest::EnvVar;

// Exercises an ArfArx object that is bound to no control. The fixture's tests write small files
// into a scratch directory, pass their paths to the object and compare the HRESULT, the output
// value and the object's state, which state() hands out by reference so that tests can also seed
// it. A failure shows in two places, the returned code and the error object, so takeError follows
// the calls whose error text matters. The later tests call the free functions for client data,
// messages and locale names without the fixture. The satellite table is picked from environment
// variables, so satellite::reload has to follow a change of them.
class ArfArxTest : public testing::Test {
protected:
    std::string put(const std::string& name, const std::string& bytes)
    {
        const std::filesystem::path p = m_scratch.path() / name;
        qmtest::ScratchDir::write(p, bytes);
        return p.string();
    }
    std::string path(const std::string& name) const { return (m_scratch.path() / name).string(); }

    qmtest::ScratchDir m_scratch;
    ComPtr<ArfArx> m_arf = plat::com::makeObject<ArfArx>();
};

// `bytes` padded with blanks to `size`.
std::string padTo(std::string bytes, std::size_t size)
{
    // Text that is already long enough comes back whole, never cut, so a size that is too small
    // leaves the following text further on than asked.
    if (bytes.size() < size)
        bytes.append(size - bytes.size(), ' ');
    return bytes;
}

// The block is 99 bytes long, and the offsets in ReadURLSummaryFindsTheBlockAnywhere are worked
// out from its size. The order nodecount, linkcount, ndirtyelements matters as well, because the
// scan expects the counts in that order.
const std::string kSummary = "<summary>\r\n"
                             "      <structureinfo nodecount=\"12\" linkcount=\"11\" "
                             "ndirtyelements=\"3\" />\r\n"
                             "    </summary>";

TEST_F(ArfArxTest, SummaryMembersAnswerTheStateAndRefuseNullResults)
{
    // The reference reaches into the object itself, so what is stored here is what the getters
    // answer; no file is read in this test.
    ArfState& s = m_arf->state();
    s.numberOfNodes = 5;
    s.numberOfLinks = 4;
    s.numberOfDirtyElements = 2;
    s.imageNames = {"a.png", "b.png", "c.png"};
    s.externalUrls = {"http://h/x"};
    // The five expected values all differ, and the start value is none of them, so a getter that
    // returned S_OK without writing its result would be noticed.
    LONG v = -1;
    EXPECT_EQ(m_arf->get_NumberOfNodes(&v), S_OK);
    EXPECT_EQ(v, 5);
    EXPECT_EQ(m_arf->get_NumberOfLinks(&v), S_OK);
    EXPECT_EQ(v, 4);
    EXPECT_EQ(m_arf->get_NumberOfDirtyElements(&v), S_OK);
    EXPECT_EQ(v, 2);
    EXPECT_EQ(m_arf->get_NumberOfImages(&v), S_OK);
    EXPECT_EQ(v, 3);
    EXPECT_EQ(m_arf->get_NumberOfExternalurls(&v), S_OK);
    EXPECT_EQ(v, 1);
    Variant list;
    // Both lists answer E_NOTIMPL for a good pointer but E_POINTER for null further down, so the
    // pointer is checked before the call gives up.
    EXPECT_EQ(m_arf->get_Images(&list), E_NOTIMPL);
    EXPECT_EQ(m_arf->get_Externalurls(&list), E_NOTIMPL);

    EXPECT_EQ(m_arf->get_NumberOfNodes(nullptr), E_POINTER);
    EXPECT_EQ(m_arf->get_NumberOfLinks(nullptr), E_POINTER);
    EXPECT_EQ(m_arf->get_NumberOfDirtyElements(nullptr), E_POINTER);
    EXPECT_EQ(m_arf->get_NumberOfImages(nullptr), E_POINTER);
    EXPECT_EQ(m_arf->get_NumberOfExternalurls(nullptr), E_POINTER);
    EXPECT_EQ(m_arf->get_Images(nullptr), E_POINTER);
    EXPECT_EQ(m_arf->get_Externalurls(nullptr), E_POINTER);

    EXPECT_EQ(m_arf->InterfaceSupportsErrorInfo(IID_IArfSummary), S_OK);
    EXPECT_EQ(m_arf->InterfaceSupportsErrorInfo(IID_IArAccess), S_OK);
    // S_FALSE tells a COM caller not to look for an error object after a failed call through this
    // interface; it has just the HRESULT to go by.
    EXPECT_EQ(m_arf->InterfaceSupportsErrorInfo(IID_IArDirtyElements), S_FALSE);
}

std::vector<LONG> drain(IUnknown* unknown)
{
    std::vector<LONG> out;
    ComPtr<IEnumVARIANT> e;
    // EXPECT is used because the fatal ASSERT macros of GoogleTest need a function returning void.
    // The null check below then keeps a failed query from being dereferenced.
    EXPECT_EQ(unknown->QueryInterface(IEnumVARIANT::iid, e.putVoid()), S_OK);
    if (!e)
        return out;
    Variant v;
    // COM allows a null count pointer here because one element is asked for at a time. At the end
    // of the list Next answers S_FALSE, which ends the loop.
    while (e->Next(1, &v, nullptr) == S_OK) {
        EXPECT_EQ(v.vt, VT_I4);
        out.push_back(v.lVal);
        // The variant is emptied before the next round so that the type check looks at what Next
        // wrote and not at the previous element.
        v = Variant();
    }
    return out;
}

TEST_F(ArfArxTest, DirtyElementsEnumerateCopiesOfTheLists)
{
    ArfState& s = m_arf->state();
    s.dirtyNodes = {7, 3, 9};
    s.dirtyLinks = {2};
    ComPtr<IUnknown> nodes, links;
    ASSERT_EQ(m_arf->get_NodeEnum(nodes.put()), S_OK);
    ASSERT_EQ(m_arf->get_LinkEnum(links.put()), S_OK);
    // Later changes to the lists do not reach an enumerator already handed out.
    s.dirtyNodes.push_back(11);
    // Emptying the list is the harder half of the check: an enumerator that referred to the list
    // would now yield nothing, yet the link enumerator must still deliver 2.
    s.dirtyLinks.clear();
    EXPECT_EQ(drain(nodes.get()), (std::vector<LONG>{7, 3, 9}));
    EXPECT_EQ(drain(links.get()), (std::vector<LONG>{2}));

    LONG v = -1;
    EXPECT_EQ(m_arf->get_NodeCount(&v), S_OK);
    // The counts read the live lists while the enumerators keep their copies: the node list is now
    // 7, 3, 9, 11 and gives 4, though the enumerator handed out earlier delivers three values.
    EXPECT_EQ(v, 4);
    EXPECT_EQ(m_arf->get_LinkCount(&v), S_OK);
    EXPECT_EQ(v, 0);
    EXPECT_EQ(m_arf->get_NodeItem(0, &v), E_NOTIMPL);
    EXPECT_EQ(m_arf->get_LinkItem(0, &v), E_NOTIMPL);
    EXPECT_EQ(m_arf->get_NodeEnum(nullptr), E_POINTER);
    EXPECT_EQ(m_arf->get_NodeCount(nullptr), E_POINTER);

    // The count is the state's own value, not derived from the lists.
    EXPECT_EQ(m_arf->get_DirtyElementsCount(&v), S_OK);
    EXPECT_EQ(v, 0);
    // The setter writes the same state field that the getter reads, and it leaves the node and
    // link lists as they are.
    EXPECT_EQ(m_arf->put_DirtyElementsCount(42), S_OK);
    EXPECT_EQ(s.dirtyElementsCount, 42);
    EXPECT_EQ(m_arf->get_DirtyElementsCount(&v), S_OK);
    EXPECT_EQ(v, 42);
}

// Hosts call the two interfaces by dispatch id as well.
TEST_F(ArfArxTest, DispatchReachesSummaryAndDirtyMembers)
{
    m_arf->state().dirtyNodes = {4, 5};
    // The second interface is fetched from the same object, so calls made through it show in
    // m_arf->state().
    ComPtr<IArDirtyElements> dirty = m_arf.as<IArDirtyElements>();
    ASSERT_TRUE(dirty);
    Variant result;
    ASSERT_EQ(plat::com::callDispatch(dirty.get(), dispidDirtyNodeCount, DISPATCH_PROPERTYGET, {},
                                      &result),
              S_OK);
    EXPECT_EQ(result.lVal, 2);
    // For a property put the new value travels as the single argument and there is no result to
    // receive.
    ASSERT_EQ(plat::com::callDispatch(dirty.get(), dispidDirtyElementsCount, DISPATCH_PROPERTYPUT,
                                      {Variant(LONG(9))}),
              S_OK);
    EXPECT_EQ(m_arf->state().dirtyElementsCount, 9);
    result = Variant();
    ASSERT_EQ(plat::com::callDispatch(dirty.get(), dispidDirtyNodeEnum, DISPATCH_PROPERTYGET, {},
                                      &result),
              S_OK);
    // The type has to be certain before punkVal is read, since the variant's members share storage
    // and another type would make the pointer meaningless. ASSERT ends the test before drain could
    // use it.
    ASSERT_EQ(result.vt, VT_UNKNOWN);
    EXPECT_EQ(drain(result.punkVal), (std::vector<LONG>{4, 5}));

    const std::string file = put("t.qmf", padTo("<arbrix>" + kSummary, 3000));
    ComPtr<IArfSummary> summary = m_arf.as<IArfSummary>();
    // The method stores the counts in the object and returns nothing but its HRESULT; the node
    // count is fetched by the separate property call below.
    ASSERT_EQ(plat::com::callDispatch(summary.get(), dispidSummaryReadURLSummary, DISPATCH_METHOD,
                                      {Variant(Bstr::fromUtf8(file))}),
              S_OK);
    result = Variant();
    ASSERT_EQ(plat::com::callDispatch(summary.get(), dispidSummaryNumberOfNodes,
                                      DISPATCH_PROPERTYGET, {}, &result),
              S_OK);
    EXPECT_EQ(result.lVal, 12);
}

// The block is found wherever the file's bytes fall into reads, in short files and in UTF-16
// ones; only a file without a complete block answers "Summary Not Found". Values the scan does
// not reach keep what the object held (7, 8, 9 here).
TEST_F(ArfArxTest, ReadURLSummaryFindsTheBlockAnywhere)
{
    const std::string head = "<?xml version=\"1.0\" encoding=\"iso-8859-1\"?>\r\n<arbrix>\r\n";
    const std::string tail = "\r\n  <globalprops />\r\n</arbrix>\r\n";
    // Places the block's first byte at exactly `offset`, provided the offset is not smaller than
    // the 55 bytes of head.
    auto at = [&](std::size_t offset) { return padTo(head, offset) + kSummary + tail; };
    struct Case {
        const char* name;
        std::string bytes;
        HRESULT result;
        LONG nodes, links, dirty;
    } cases[] = {
        {"first block", padTo(head + kSummary + tail, 4000), S_OK, 12, 11, 3},
        {"open tag across byte 1024", padTo(at(1020), 4000), S_OK, 12, 11, 3},
        {"close tag across byte 2048", padTo(at(2048 - kSummary.size() + 4), 4000), S_OK, 12, 11,
         3},
        {"block spans three reads", at(1000) + std::string(3000, ' ') + "</summary>", S_OK, 12, 11,
         3},
        {"short file", padTo(head + kSummary + tail, 900), S_OK, 12, 11, 3},
        {"ends in the last partial block", padTo(head, 2040) + kSummary, S_OK, 12, 11, 3},
        {"UTF-16", plat::text::encodeUtf16le(plat::text::utf8ToUtf16(at(700)), true), S_OK, 12, 11,
         3},
        {"attributes reordered",
         head + "<summary><structureinfo nodecount=\"5\" ndirtyelements=\"2\" linkcount=\"4\" "
                "/></summary>",
         S_OK, 5, 8, 9},
        {"blanks around the equals sign",
         head + "<summary><structureinfo nodecount = \"5\" linkcount=\"4\" /></summary>", S_OK, 7,
         8, 9},
        {"no structureinfo", head + "<summary><imagelist /></summary>", S_OK, 7, 8, 9},
        {"scan stops at the element's end",
         head + "<summary><structureinfo nodecount=\"5\" /><x linkcount=\"4\" /></summary>", S_OK,
         5, 8, 9},
        {"count beyond 32 bits is clamped",
         head + "<summary><structureinfo nodecount=\"4294967296\" linkcount=\"-1\" /></summary>",
         S_OK, 0x7FFFFFFF, -1, 9},
        {"no summary", padTo(head + tail, 5000), HRESULT(0x80042008), 7, 8, 9},
        {"summary never closed", padTo(head + "<summary><structureinfo nodecount=\"5\" />", 3000),
         HRESULT(0x80042008), 7, 8, 9},
        {"close tag before the open tag", head + "</summary><summary>", HRESULT(0x80042008), 7, 8,
         9},
        {"empty file", "", HRESULT(0x80042008), 7, 8, 9},
    };
    // One object and one file name serve all cases, so the state is seeded again on each round;
    // otherwise a count left by the case before could pass for a kept value.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ArfState& s = m_arf->state();
        s.numberOfNodes = 7;
        s.numberOfLinks = 8;
        s.numberOfDirtyElements = 9;
        s.imageNames = {"old.png"};
        s.externalUrls = {"http://h/kept"};
        EXPECT_EQ(m_arf->ReadURLSummary(Bstr::fromUtf8(put("s.qmf", c.bytes))), c.result);
        const Raised e = takeError();
        EXPECT_EQ(s.numberOfNodes, c.nodes);
        EXPECT_EQ(s.numberOfLinks, c.links);
        EXPECT_EQ(s.numberOfDirtyElements, c.dirty);
        // The image names are dropped even when no block is found, while the external URLs stay. A
        // failed scan therefore still changes the object, unlike a source that cannot be opened.
        EXPECT_TRUE(s.imageNames.empty());
        EXPECT_EQ(s.externalUrls.size(), 1u);
        // The error object must be there exactly when the call fails; a successful read that left
        // one behind would mislead the next caller who looks.
        EXPECT_EQ(e.present, FAILED(c.result));
        if (FAILED(c.result)) {
            EXPECT_EQ(e.description, "Summary Not Found");
            EXPECT_EQ(e.iid, IID_IArfSummary);
            EXPECT_EQ(e.source, "ArAccessArx.ArfArx.1");
        }
    }
}

TEST_F(ArfArxTest, ReadURLSummaryOfWhatCannotBeOpenedIsAnInvalidArgument)
{
    m_arf->state().imageNames = {"kept.png"};
    for (const std::string& url : {std::string(), path("missing.qmf"), std::string("foo://h/x")}) {
        SCOPED_TRACE(url);
        // The three sources are an empty URL, a missing file and an unknown protocol. All give the
        // same plain code without error information, whereas CheckFormatTag gives the last two
        // their own codes and texts.
        EXPECT_EQ(m_arf->ReadURLSummary(Bstr::fromUtf8(url)), E_INVALIDARG);
        EXPECT_FALSE(takeError().present);
    }
    EXPECT_EQ(m_arf->ReadURLSummary(Bstr()), E_INVALIDARG);
    // The old image name has survived four failed calls, so the source is opened before the
    // object's lists are cleared.
    EXPECT_EQ(m_arf->state().imageNames.size(), 1u);
    // A file URL is opened as any URL.
    const std::string file = put("u.qmf", "<summary><structureinfo nodecount=\"3\" /></summary>");
    EXPECT_EQ(m_arf->ReadURLSummary(Bstr::fromUtf8("file://" + file)), S_OK);
    EXPECT_EQ(m_arf->state().numberOfNodes, 3);
}

TEST_F(ArfArxTest, CheckFormatTagNamesTheRootElement)
{
    // The blanks after the declaration and the line breaks lie between the declaration and the
    // root tag, and the search has to pass over them.
    const std::string tree = "<?xml version=\"1.0\" encoding=\"iso-8859-1\"?>         \r\n"
                             "<arbrix>\r\n  <header>\r\n";
    struct Case {
        const char* name;
        std::string bytes;
        const char* tag; // null: a null string
    } cases[] = {
        {"tree file", tree, "arbrix"},
        {"template", "<?xml version=\"1.0\"?>" + std::string(35, ' ') + "\r\n<designtemplate>\r\n",
         "designtemplate"},
        {"doctype and comment skipped",
         "<?xml version=\"1.0\"?>\r\n<!DOCTYPE arbrix>\r\n<!-- made by hand -->\r\n<arbrix>",
         "arbrix"},
        {"a piece is taken up to its '>'", "<?xml version=\"1.0\"?><root a=\"1\">", "root a=\"1\""},
        {"empty pieces skipped", "<?xml version=\"1.0\"?><<arbrix>", "arbrix"},
        {"text before the declaration", "junk <?xml version=\"1.0\"?><arbrix>", "arbrix"},
        {"UTF-16", plat::text::encodeUtf16le(plat::text::utf8ToUtf16(tree), true), "arbrix"},
        {"UTF-16 root just inside 1024 characters",
         plat::text::encodeUtf16le(
             u"<?xml version=\"1.0\"?>" + std::u16string(1024 - 21 - 8, u' ') + u"<arbrix>", true),
         "arbrix"},
        {"root just inside 1024 characters",
         "<?xml version=\"1.0\"?>" + std::string(1024 - 21 - 8, ' ') + "<arbrix>", "arbrix"},
        {"root's '>' beyond 1024 characters",
         "<?xml version=\"1.0\"?>" + std::string(1024 - 21 - 7, ' ') + "<arbrix>", nullptr},
        {"no declaration", "<arbrix>\r\n", nullptr},
        {"another XML version", "<?xml version=\"1.1\"?><arbrix>", nullptr},
        {"only the declaration", "<?xml version=\"1.0\"?>", nullptr},
        {"no '>'", "<?xml version=\"1.0\"?><arbrix", nullptr},
        {"empty file", "", nullptr},
    };
    // A file without a recognisable root tag is no failure: the answer is S_OK with a null string.
    // The limit counts characters, not bytes. The declaration has 21 and the tag 8, so 995 blanks
    // put the closing '>' at character 1024, where it is found; with one blank more it is
    // character 1025 and the result is null.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The old content shows whether the call really replaces the result; a null string is
        // expected where no tag is found, not merely an untouched one.
        Bstr tag(u"stale");
        EXPECT_EQ(m_arf->CheckFormatTag(Bstr::fromUtf8(put("t.qmf", c.bytes)), &tag), S_OK);
        if (c.tag) {
            EXPECT_EQ(tag.toUtf8(), c.tag);
        } else {
            EXPECT_TRUE(tag.isNull()) << tag.toUtf8();
        }
    }
}

// Arguments are checked first; a source that cannot be opened fails as ArvArx's tag check does.
TEST_F(ArfArxTest, CheckFormatTagFailures)
{
    Bstr tag(u"stale");
    EXPECT_EQ(m_arf->CheckFormatTag(Bstr(), &tag), E_INVALIDARG);
    // The result is cleared even when the URL is refused, so a caller who ignores the code does
    // not go on with an old tag.
    EXPECT_TRUE(tag.isNull());
    // A null result pointer gives E_INVALIDARG here, not the E_POINTER of the property getters.
    EXPECT_EQ(
        m_arf->CheckFormatTag(Bstr::fromUtf8(put("t.qmf", "<?xml version=\"1.0\"?><a>")), nullptr),
        E_INVALIDARG);
    struct Case {
        std::string url;
        HRESULT result;
        const char* description;
    } cases[] = {
        {path("missing.qmf"), HRESULT(0x8004009A), "The object was not found."},
        {"foo://h/x", HRESULT(0x800400A1),
         "The protocol is not known and no pluggable protocols have been entered that match."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.url);
        // The null string passed earlier was refused with a plain E_INVALIDARG; these two URLs are
        // well-formed arguments, so the failure comes from opening the source and carries a
        // description.
        EXPECT_EQ(m_arf->CheckFormatTag(Bstr::fromUtf8(c.url), &tag), c.result);
        const Raised e = takeError();
        EXPECT_EQ(e.description, c.description);
        EXPECT_EQ(e.source, "ArAccessArx.ArfArx.1");
        EXPECT_TRUE(tag.isNull());
    }
    // A local file is read directly; a file URL through the URL service.
    const std::string file = put("ok.qmf", "<?xml version=\"1.0\"?><arbrix>");
    EXPECT_EQ(m_arf->CheckFormatTag(Bstr::fromUtf8("file://" + file), &tag), S_OK);
    EXPECT_EQ(tag.toUtf8(), "arbrix");
}

TEST(ArfDirtyTest, ClientDataIsDirtyWhenItIsAWholeNumberWithALowBitSet)
{
    struct Case {
        std::u16string_view text;
        bool dirty;
    } cases[] = {
        {u"1", true},
        {u"3", true},
        {u"17", true},
        {u" 17", true},
        {u"17 ", true},
        {u"\t17\r\n", true},
        {u"0x11", true},
        {u"0X1f", true},
        {u"011", true}, // octal 9
        {u"-1", true},
        {u"+2", true},
        {u"2147483647", true},
        {u"4294967296", true},   // clamped to 0x7FFFFFFF
        {u"-4294967296", false}, // clamped to 0x80000000
        {u"16", false},
        {u"0", false},
        {u"0x10", false},
        {u"020", false},
        {u"1.5", false},
        {u"17abc", false},
        {u"abc", false},
        {u"", false},
        {u"  ", false},
        {u"0x", false},
        {u"- 1", false},
        {u"1 7", false},
        {u"\uFF11", false}, // a full-width digit is no digit
    };
    // The number is read in C style, as decimal, 0x hexadecimal or octal with a leading zero, and
    // blanks may stand around it but not inside. More than bit 0 counts: +2 is dirty, while 16,
    // 0x10 and 020 are all sixteen and are not. Clamping decides the overflowing values, since
    // 0x7FFFFFFF has its low bits set and 0x80000000 has them clear.
    for (const Case& c : cases)
        EXPECT_EQ(isDirtyClientData(c.text), c.dirty) << plat::text::utf16ToUtf8(c.text);
}

TEST(ArfMessages, ReaderTextsAreFilledInOrder)
{
    struct Case {
        LONG id;
        // The language keeps the lists' hidden arrays alive as long as `cases`, because they are
        // bound in its brace initialiser. Building the rows some other way, such as in a vector,
        // would leave the lists pointing at dead arrays.
        std::initializer_list<std::string_view> args;
        std::u16string_view text;
    } cases[] = {
        {arfAttrInvalid,
         {"nodecolor", "node (_3)", ""},
         u"Invalid Attribute nodecolor while parsing node (_3) "},
        {arfRequiredElementNotFound,
         {"colorscheme"},
         u"Could not find required element 'colorscheme'"},
        {arfTooManyElementsFound, {"root"}, u"Could not find required element 'root'"},
        {arfRequiredAttributeMissing,
         {"PARENTREF", "link"},
         u"Missing Required attribute - 'PARENTREF' in the element 'link'"},
        {arfDuplicateNodeId,
         {"_4", "node"},
         u"Duplicate ID attribute: ID = '_4' in the element 'node'"},
        {arfInvalidLink, {"_1", "_9"}, u"\"Invalid PARENTREF = _1 or CHILDREF = _9\""},
        {arfArxError, {"_1", "_2"}, u"Failed to create link <_1, _2>"},
        {arfOrphanNodesFound, {"3"}, u"3 Orphan Nodes are found in the ARF file."},
        {arfSummaryNotFound, {}, u"Summary Not Found"},
        {arfInvalidElement, {"foo", "nodes"}, u"Invalid child element 'foo'  found under 'nodes'"},
        {msgArfRootElement,
         {"arbrix", "html"},
         u"ARF Error: Root element is not 'arbrix' but is 'html'"},
        {msgXmlSyntaxError,
         {"4", "17"},
         u"\"XML syntax Error on line 4 at position 17. May be incorrect HTML character-entity "
         u"sequence."},
        {msgXmlErrorInfo, {}, u"Failed to retrieve XML Error information"},
        {msgNotEnoughMemory, {}, u"Not enough memory available."},
        // Missing arguments leave their placeholders empty; extra ones are ignored.
        {arfInvalidLink, {"_1"}, u"\"Invalid PARENTREF = _1 or CHILDREF = \""},
        {arfArxError, {"a", "b", "c"}, u"Failed to create link <a, b>"},
        {0x2010, {"x"}, u"Unknown Error"},
    };
    // An empty last argument still leaves the blank before it, so the first text ends in a space.
    // The texts for a missing and a surplus element are alike, which leaves the id to tell the two
    // apart. An id without a text gives "Unknown Error".
    for (const Case& c : cases)
        EXPECT_EQ(accessMessage(c.id, c.args), c.text) << c.id;
    // The argument's own '%' is text, and a long argument is cut with the description.
    EXPECT_EQ(accessMessage(arfInvalidLink, {"%s", "%ld"}),
              u"\"Invalid PARENTREF = %s or CHILDREF = %ld\"");
    // The cut applies to the finished text, so one argument of 5000 characters fills the
    // description to its limit and the second is lost.
    EXPECT_EQ(accessMessage(arfArxError, {std::string(5000, 'x'), "y"}).size(), kMaxDescription);
    // A '%' that does not begin "%s" is copied as it stands. Printf itself would read "% o" as a
    // conversion, so this formatter must not be swapped for it.
    EXPECT_EQ(formatMessage("100% of %s", std::vector<std::string_view>{"it"}), u"100% of it");

    // The returned code is the message id added to 0x80040000, so 0x2004 becomes 0x80042004. The
    // call also sets the error object examined below.
    EXPECT_EQ(reportArfError(arfDuplicateNodeId, u"ArAccessArx.ArfArx.1", {"_4", "node"}),
              HRESULT(0x80042004));
    const Raised e = takeError();
    EXPECT_EQ(e.description, "Duplicate ID attribute: ID = '_4' in the element 'node'");
    EXPECT_EQ(e.iid, IID_IArAccess);
    EXPECT_EQ(e.source, "ArAccessArx.ArfArx.1");
}

TEST(ArfSatellite, LocaleNamesMapToTheirIdentifiers)
{
    struct Case {
        const char* name;
        LCID lcid;
    } cases[] = {
        {"en_US.UTF-8", 0x409}, {"de_DE.UTF-8", 0x407}, {"de_AT", 0xC07}, {"de_LU", 0x407},
        {"fr_FR@euro", 0x40C},  {"ja_JP.eucJP", 0x411}, {"zh_TW", 0x404}, {"pt_BR", 0x416},
        {"C", 0x409},           {"POSIX", 0x409},       {"", 0x409},      {"xx_YY", 0x409},
    };
    // The encoding and the '@' modifier are ignored. A country can have its own identifier, as
    // de_AT has 0xC07, while de_LU gets the general German 0x407, and a name that is not known
    // falls back to 0x409.
    for (const Case& c : cases)
        EXPECT_EQ(satellite::lcidOfLocale(c.name), c.lcid) << c.name;
}

// With a satellite table installed for the thread's locale, the reader's reports take its texts;
// ids it lacks keep the module's, and other objects' reports never use it.
TEST(ArfSatellite, InstalledTableReplacesTheReaderTexts)
{
    qmtest::ScratchDir scratch;
    std::filesystem::create_directories(scratch.path() / "Corvane");
    // A line holds an id, a tab and the text. The id may be decimal or hexadecimal: 8197 is
    // 0x2005, the invalid link. Quotation marks belong to the text, but the carriage return does
    // not. The last two lines have no usable id and must not disturb the entries before them.
    qmtest::ScratchDir::write(scratch.path() / "Corvane" / "arx407.txt",
                              "# Deutsch\n"
                              "8197\t\"Ungültiger Verweis PARENTREF = %s oder CHILDREF = %s\"\r\n"
                              "0x2008\tKeine Zusammenfassung\n"
                              "bad line\n"
                              "12x\tnot an id\n");
    {
        EnvVar dir("QUILLMAP_SYSTEM_DIR", scratch.path().string());
        EnvVar all("LC_ALL", "de_DE.UTF-8");
        // The environment alone changes nothing; the table is chosen when reload runs. The file
        // name carries the locale's identifier in hexadecimal, so de_DE leads to arx407.txt.
        satellite::reload();
        EXPECT_EQ(satellite::path(), (scratch.path() / "Corvane" / "arx407.txt").string());
        EXPECT_EQ(arfMessage(arfInvalidLink, {"_1", "_9"}),
                  u"\"Ungültiger Verweis PARENTREF = _1 oder CHILDREF = _9\"");
        EXPECT_EQ(arfMessage(arfSummaryNotFound), u"Keine Zusammenfassung");
        EXPECT_EQ(arfMessage(arfArxError, {"_1", "_2"}), u"Failed to create link <_1, _2>");
        // accessMessage does not consult the table, even for an id that the table holds;
        // arfMessage is the one that does.
        EXPECT_EQ(accessMessage(arfSummaryNotFound), u"Summary Not Found");

        ComPtr<ArfArx> arf = plat::com::makeObject<ArfArx>();
        const std::filesystem::path none = scratch.path() / "none.qmf";
        qmtest::ScratchDir::write(none, "<arbrix/>");
        // The whole way through an object: the satellite changes the description and leaves the
        // HRESULT as it was, so hosts can go on comparing codes.
        EXPECT_EQ(arf->ReadURLSummary(Bstr::fromUtf8(none.string())), HRESULT(0x80042008));
        EXPECT_EQ(takeError().description, "Keine Zusammenfassung");

        // Another locale has no table here.
        EnvVar us("LC_ALL", "en_US.UTF-8");
        satellite::reload();
        EXPECT_EQ(arfMessage(arfSummaryNotFound), u"Summary Not Found");
    }
    // Runs after the EnvVar objects are gone. Without it the last choice of table would stay in
    // force for later tests in the same process.
    satellite::reload();
}

} // namespace
} // namespace araccess
