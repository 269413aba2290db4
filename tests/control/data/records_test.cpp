// SPDX-License-Identifier: MIT
// The node data's text store: short texts lie one after the other in shared chunks, with a free
// list per size; long ones keep a heap block. Every length must read back byte for byte, and a
// reused place must never be one a live text still holds. The records keep the rarely set parts
// in side tables, which a freed record must give back.
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "arbrix/datatext.h"
#include "control/data/records.h"
#include "datafixture.h"

using namespace arbrix;
using namespace arbrix::internal;
using namespace qmtest;

namespace {

// Lengths at the edges of the places (a one-byte length below 128 bytes, two from there, the
// whole rounded up to 4 bytes; texts past 1024 bytes have heap blocks), and well past them.
const std::vector<std::size_t> kLengths = {0,   1,   2,   3,   4,   7,    8,    11,   12,   126,
                                           127, 128, 129, 130, 300, 1022, 1023, 1024, 1025, 5000};

// `n` bytes that tell one text from another: embedded zeros, bytes above 0x7F, and `seed`
// in every position so that a block overwritten by another text of the same length shows.
std::string pattern(std::size_t n, unsigned seed)
{
    std::string s(n, '\0');
    for (std::size_t i = 0; i < n; ++i)
        s[i] = static_cast<char>(i % 5 == 2 ? 0 : (seed * 131 + i * 7 + 1) % 256);
    return s;
}

TEST(TextPool, EveryLengthReadsBackExactlyWhileAllAreLive)
{
    TextPool pool;
    std::vector<std::pair<std::uint32_t, std::string>> live;
    // Two texts of each length, so neighbouring blocks of one size class are both in use.
    for (unsigned copy = 0; copy < 2; ++copy)
        for (std::size_t n : kLengths) {
            std::string text = pattern(n, copy * 100 + static_cast<unsigned>(n));
            live.emplace_back(pool.add(text), std::move(text));
        }
    for (const auto& [ref, text] : live) {
        SCOPED_TRACE(text.size());
        EXPECT_NE(ref, TextPool::kNull);
        EXPECT_EQ(ref == TextPool::kEmpty, text.empty());
        EXPECT_EQ(pool.view(ref), text);
    }
    // The pool goes with its texts live: pooled and heap blocks alike are freed (leak check).
}

TEST(TextPool, ReusedBlocksNeverAliasLiveTexts)
{
    // Set A, set B of the same size, free A, set C: B stays, C reads as itself.
    for (std::size_t n : kLengths) {
        SCOPED_TRACE(n);
        TextPool pool;
        const std::string a = pattern(n, 1), b = pattern(n, 2), c = pattern(n, 3);
        const std::uint32_t refA = pool.add(a);
        const std::uint32_t refB = pool.add(b);
        pool.release(refA);
        pool.release(refA); // a second release of the same reference is ignored
        EXPECT_EQ(pool.view(refA), std::string_view()); // and views nothing while free
        const std::uint32_t refC = pool.add(c);
        const std::uint32_t refD = pool.add(a);
        EXPECT_EQ(pool.view(refB), b);
        EXPECT_EQ(pool.view(refC), c);
        EXPECT_EQ(pool.view(refD), a);
    }

    // Many texts of all sizes made and freed in random order, past several chunks of a size
    // class, against a model of what each live reference holds.
    TextPool pool;
    std::map<std::uint32_t, std::string> model;
    std::mt19937 random(7);
    for (unsigned step = 0; step < 6000; ++step) {
        if (model.empty() || random() % 3 != 0) {
            const std::size_t n = random() % 8 == 0 ? 60 + random() % 100 : random() % 60;
            std::string text = pattern(n, step);
            const std::uint32_t ref = pool.add(text);
            if (ref == TextPool::kEmpty)
                continue;
            ASSERT_TRUE(model.emplace(ref, std::move(text)).second) << "reference handed out twice";
        } else {
            auto it = model.begin();
            std::advance(it, random() % model.size());
            pool.release(it->first);
            model.erase(it);
        }
        if (step % 500 == 499) {
            for (const auto& [ref, text] : model)
                ASSERT_EQ(pool.view(ref), text) << "step " << step << ", length " << text.size();
        }
    }
    for (const auto& [ref, text] : model)
        EXPECT_EQ(pool.view(ref), text);
}

TEST(RecordStoreText, SetReplaceAndClearAcrossEverySizePair)
{
    RecordStore store;
    const NodeInfoHandle h = store.createHandle();
    NodeDataRecord* r = store.node(h);
    ASSERT_NE(r, nullptr);
    // A neighbour text in another field and another record, which no change may touch.
    const std::string tip = pattern(20, 99);
    const std::string_view tipView(tip);
    store.setText(*r, TextField::ToolTip, &tipView);
    NodeDataRecord* other = store.node(store.createHandle());
    const std::string otherText = pattern(59, 98);
    const std::string_view otherView(otherText);
    store.setText(*other, TextField::Text, &otherView);

    EXPECT_EQ(store.text(*r, TextField::Text), std::nullopt);
    for (std::size_t from : kLengths)
        for (std::size_t to : kLengths) {
            SCOPED_TRACE(testing::Message() << from << " -> " << to);
            const std::string first = pattern(from, 1), second = pattern(to, 2);
            const std::string_view firstView(first), secondView(second);
            store.setText(*r, TextField::Text, &firstView);
            ASSERT_EQ(store.text(*r, TextField::Text), firstView);
            store.setText(*r, TextField::Text, &secondView);
            ASSERT_EQ(store.text(*r, TextField::Text), secondView);
            store.setText(*r, TextField::Text, nullptr);
            ASSERT_EQ(store.text(*r, TextField::Text), std::nullopt);
        }
    EXPECT_EQ(store.text(*r, TextField::ToolTip), tipView);
    EXPECT_EQ(store.text(*other, TextField::Text), otherView);
    // The empty text is set, not "not set".
    const std::string_view empty;
    store.setText(*r, TextField::Tag, &empty);
    EXPECT_EQ(store.text(*r, TextField::Tag), std::string_view());
    // Deleting the handle frees its texts; a new record starts with none.
    store.deleteHandle(h);
    NodeDataRecord* again = store.node(store.createHandle());
    for (TextField f : {TextField::ToolTip, TextField::Text, TextField::Text2, TextField::Tag})
        EXPECT_EQ(store.text(*again, f), std::nullopt);
    EXPECT_EQ(store.text(*other, TextField::Text), otherView);
}

// Node and link records across several chunks: made, some freed, made again; the freed ones
// come back with their defaults, and none of the others changes.
TEST(RecordStoreRecords, ReusedRecordsStartAsDefaultsAndLiveOnesKeepTheirValues)
{
    RecordStore store;
    constexpr std::uint32_t kCount = 3 * 4096 + 5;
    std::vector<NodeInfoHandle> handles(kCount);
    const auto stampOf = [](std::uint32_t i) { return static_cast<float>(i % 997) / 997.0f; };
    const std::string label = pattern(9, 4);
    const std::string_view labelView(label);
    for (std::uint32_t i = 0; i < kCount; ++i) {
        handles[i] = store.createHandle();
        if (i % 2 == 0) {
            NodeDataRecord* r = store.node(handles[i]);
            ASSERT_NE(r, nullptr);
            r->quantity = stampOf(i);
            r->flags = i;
            r->fillColour = static_cast<std::uint8_t>(i);
            store.setText(*r, TextField::Text, &labelView);
        } else {
            LinkDataRecord* l = store.link(handles[i]);
            ASSERT_NE(l, nullptr);
            l->style = i;
            l->colour = static_cast<std::uint8_t>(i);
        }
    }
    // A handle holds one kind of record only.
    EXPECT_EQ(store.link(handles[0]), nullptr);
    EXPECT_EQ(store.node(handles[1]), nullptr);

    std::mt19937 random(5);
    std::vector<bool> freed(kCount, false);
    for (std::uint32_t k = 0; k < kCount / 3; ++k) {
        const std::uint32_t i = random() % kCount;
        if (!freed[i])
            store.deleteHandle(handles[i]);
        freed[i] = true;
    }
    for (std::uint32_t i = 0; i < kCount; ++i)
        ASSERT_EQ(store.kind(handles[i]) == RecordStore::Kind::Free, freed[i]) << i;
    for (std::uint32_t i = 0; i < kCount; ++i) {
        if (!freed[i])
            continue;
        handles[i] = store.createHandle();
        if (i % 2 == 0) {
            const NodeDataRecord* r = store.node(handles[i]);
            ASSERT_NE(r, nullptr);
            ASSERT_TRUE(r->quantity == 0 && r->flags == kNodeGlobalMask && r->fillColour == 0 &&
                        r->extras == 0 && r->text == TextPool::kNull)
                << i;
        } else {
            const LinkDataRecord* l = store.link(handles[i]);
            ASSERT_NE(l, nullptr);
            ASSERT_TRUE(l->style == 0 && l->colour == 0 && l->flags == kLinkGlobalMask &&
                        l->thickness == 1 && l->clientData == 0)
                << i;
        }
    }
    for (std::uint32_t i = 0; i < kCount; ++i) {
        if (freed[i])
            continue;
        if (i % 2 == 0) {
            const NodeDataRecord* r = store.node(handles[i]);
            ASSERT_TRUE(r->quantity == stampOf(i) && r->flags == i &&
                        r->fillColour == static_cast<std::uint8_t>(i) &&
                        store.text(*r, TextField::Text) == labelView)
                << i;
        } else {
            const LinkDataRecord* l = store.link(handles[i]);
            ASSERT_TRUE(l->style == i && l->colour == static_cast<std::uint8_t>(i)) << i;
        }
    }
}

// A handle looked up last and then freed: the lookup that follows answers by the handle's new
// state, not by the record it had. Freed handles come back last freed first, so each step
// below makes the same handle again, once as a node's and once as a link's.
TEST(RecordStoreRecords, AFreedHandleLooksUpAsItIsNowNotAsItWas)
{
    RecordStore store;
    const NodeInfoHandle other = store.createHandle();
    NodeDataRecord* kept = store.node(other);
    ASSERT_NE(kept, nullptr);
    kept->quantity = 0.25f;
    for (const bool asNode : {true, false}) {
        SCOPED_TRACE(asNode ? "node" : "link");
        const NodeInfoHandle h = store.createHandle();
        if (asNode) {
            NodeDataRecord* r = store.node(h);
            ASSERT_NE(r, nullptr);
            r->quantity = 0.5f;
        } else {
            LinkDataRecord* r = store.link(h);
            ASSERT_NE(r, nullptr);
            r->style = 7;
        }
        store.deleteHandle(h);
        EXPECT_EQ(store.node(h), nullptr);
        EXPECT_EQ(store.link(h), nullptr);
        ASSERT_EQ(store.createHandle(), h);
        // The same handle as the other kind: the record it had is no answer.
        if (asNode) {
            EXPECT_EQ(store.link(h) != nullptr, true);
            EXPECT_EQ(store.node(h), nullptr);
            EXPECT_EQ(store.link(h)->style, 0u);
        } else {
            EXPECT_EQ(store.node(h) != nullptr, true);
            EXPECT_EQ(store.link(h), nullptr);
            EXPECT_EQ(store.node(h)->quantity, 0.0f);
        }
        store.deleteHandle(h);
        ASSERT_EQ(store.createHandle(), h);
        // Made again as the kind it first was: a record with the defaults.
        if (asNode) {
            ASSERT_NE(store.node(h), nullptr);
            EXPECT_EQ(store.node(h)->quantity, 0.0f);
        } else {
            ASSERT_NE(store.link(h), nullptr);
            EXPECT_EQ(store.link(h)->style, 0u);
        }
        store.deleteHandle(h);
    }
    EXPECT_EQ(store.node(other), kept);
    EXPECT_EQ(kept->quantity, 0.25f);
}

// The parts few nodes and links have (tool tip, second text, tag, images, client data) live in side
// tables: each record reads back its own, a freed record gives its part back, and the next
// record made in its place starts without any.
TEST(RecordStoreRecords, SideTablePartsBelongToTheirRecordAndGoWithIt)
{
    RecordStore store;
    const std::string text2 = pattern(12, 1), tag = pattern(200, 2);
    const std::string_view text2View(text2), tagView(tag);
    std::vector<NodeInfoHandle> nodes, links;
    for (int i = 0; i < 6; ++i) {
        nodes.push_back(store.createHandle());
        links.push_back(store.createHandle());
        NodeDataRecord& r = *store.node(nodes.back());
        // Clearing a part a record never had makes no side record.
        store.setText(r, TextField::Text2, nullptr);
        store.setText(r, TextField::ToolTip, nullptr);
        store.setImagePosition(r, NodeImage::Icon, -1);
        EXPECT_EQ(r.extras, 0u);
        if (i % 2 == 0)
            continue;
        store.setText(r, TextField::Text2, &text2View);
        store.setText(r, TextField::Tag, &tagView);
        store.setText(r, TextField::ToolTip, &text2View);
        store.setImagePosition(r, NodeImage::Thumbnail, static_cast<std::int16_t>(i));
        store.setClientData(r, std::make_unique<Variant>(LONG(i)));
        store.setClientData(*store.link(links.back()), std::make_unique<Variant>(LONG(-i)));
    }
    const auto check = [&](int i) {
        SCOPED_TRACE(i);
        const NodeDataRecord& r = *store.node(nodes[i]);
        const LinkDataRecord& l = *store.link(links[i]);
        const bool has = i % 2 == 1;
        EXPECT_EQ(store.text(r, TextField::Text2), has ? std::optional(text2View) : std::nullopt);
        EXPECT_EQ(store.text(r, TextField::Tag), has ? std::optional(tagView) : std::nullopt);
        EXPECT_EQ(store.text(r, TextField::ToolTip), has ? std::optional(text2View) : std::nullopt);
        EXPECT_EQ(store.imagePosition(r, NodeImage::Thumbnail), has ? i : -1);
        EXPECT_EQ(store.imagePosition(r, NodeImage::Icon), -1);
        ASSERT_EQ(store.clientData(r) != nullptr, has);
        ASSERT_EQ(store.clientData(l) != nullptr, has);
        if (has) {
            EXPECT_EQ(store.clientData(r)->lVal, i);
            EXPECT_EQ(store.clientData(l)->lVal, -i);
        }
    };
    for (int i = 0; i < 6; ++i)
        check(i);
    // Records 1 and 3 go; new ones take their places and start bare; 5 keeps its parts.
    for (int i : {1, 3}) {
        store.deleteHandle(nodes[i]);
        store.deleteHandle(links[i]);
    }
    for (int i : {1, 3}) {
        nodes[i] = store.createHandle();
        links[i] = store.createHandle();
        const NodeDataRecord& r = *store.node(nodes[i]);
        const LinkDataRecord& l = *store.link(links[i]);
        EXPECT_EQ(r.extras, 0u);
        EXPECT_EQ(l.clientData, 0u);
        EXPECT_EQ(store.text(r, TextField::Tag), std::nullopt);
        EXPECT_EQ(store.clientData(r), nullptr);
    }
    check(5);
    // A side record freed with its node is the next one handed out, with no part of the old.
    NodeDataRecord& fresh = *store.node(nodes[1]);
    store.setImagePosition(fresh, NodeImage::Expanded, 4);
    EXPECT_EQ(store.text(fresh, TextField::Text2), std::nullopt);
    EXPECT_EQ(store.clientData(fresh), nullptr);
    EXPECT_EQ(store.imagePosition(fresh, NodeImage::Thumbnail), -1);
    EXPECT_EQ(store.imagePosition(fresh, NodeImage::Expanded), 4);
    check(5);
}

// A text set from a view of the record's own text (a copy of a field onto itself) reads back.
TEST(RecordStoreText, ATextSetFromItsOwnViewReadsBack)
{
    RecordStore store;
    NodeDataRecord& r = *store.node(store.createHandle());
    for (std::size_t n : kLengths) {
        SCOPED_TRACE(n);
        const std::string text = pattern(n, 3);
        const std::string_view view(text);
        store.setText(r, TextField::Tag, &view);
        const std::string_view own = *store.text(r, TextField::Tag);
        store.setText(r, TextField::Tag, &own);
        EXPECT_EQ(store.text(r, TextField::Tag), view);
    }
}

// The same sizes through the node data's own texts, as UTF-16: characters of one to four
// UTF-8 bytes put a text's stored length on each side of the block-size edges.
using RecordTexts = DataFixture;

TEST_F(RecordTexts, Utf16TextsAtTheSizeEdgesReadBackExactly)
{
    const std::u16string euro = u"\u20ac";       // 3 bytes in UTF-8
    const std::u16string clef = u"\U0001D11E";   // 4 bytes, a surrogate pair
    const std::u16string withZero(u"a\0b\0", 4); // embedded zeros are kept
    const std::u16string s58 = std::u16string(18, u'\u00e9') + std::u16string(22, u'x'); // 58
    const std::vector<std::u16string> texts = {
        u"",
        u"x",
        withZero,
        u"ab" + clef + u"c",            // 7 bytes
        clef + clef,                    // 8
        u"abc" + clef + u"\u00e9",      // 9
        s58,                            // 58
        s58 + u"y",                     // 59
        s58 + u"\u00e9",                // 60
        s58 + euro,                     // 61
        std::u16string(200, u'\u4e2d'), // 600
    };
    // Each text replaces the one before (longer, then shorter at the end), read back as set.
    for (const std::u16string& t : texts) {
        SCOPED_TRACE(Bstr(t).toUtf8().size());
        ASSERT_EQ(data->put_Text(b, Bstr(t)), S_OK);
        ASSERT_EQ(data->put_ToolTipText(c, Bstr(t + u"!")), S_OK);
        Bstr out;
        ASSERT_EQ(data->get_Text(b, &out), S_OK);
        ASSERT_FALSE(out.isNull());
        EXPECT_EQ(std::u16string(out.view()), t);
        ASSERT_EQ(data->get_ToolTipText(c, &out), S_OK);
        EXPECT_EQ(std::u16string(out.view()), t + u"!");
    }
    ASSERT_EQ(data->put_Text(b, Bstr(texts[6])), S_OK);
    // A null text clears it.
    ASSERT_EQ(data->put_Text(b, Bstr()), S_OK);
    Bstr out = Bstr::fromBytes("keep");
    ASSERT_EQ(data->get_Text(b, &out), S_OK);
    EXPECT_TRUE(out.isNull());
}

} // namespace

namespace {

// A text handed in as UTF-8 bytes is stored as the UTF-16 put of the same bytes decoded would
// store it, for each of the four texts: well-formed bytes as they are, each byte of a malformed
// sequence as U+FFFD.
TEST_F(RecordTexts, Utf8TextsAreStoredAsTheirUtf16PutWould)
{
    const auto texts = data.as<IArDataText>();
    ASSERT_TRUE(texts);
    const std::string cases[] = {
        "",
        "plain label",
        std::string("zero\0inside", 11),
        "\xc3\xa9t\xc3\xa9 \xe2\x82\xac \xf0\x9d\x84\x9e", // two-, three- and four-byte forms
        "lone \x80 continuation",
        "cut \xe2\x82", // a sequence the end cuts short
        "overlong \xc0\x80 and \xe0\x80\x80",
        "surrogate \xed\xa0\x80",
        "past U+10FFFF \xf4\x90\x80\x80 and \xf5\x80\x80\x80",
        "\xff\xfe",
        std::string(130, 'x') + "\xc3", // two-byte length, bad end
        std::string(2000, '\xe9'),      // a long text, all malformed
    };
    const DISPID properties[] = {dispidDataText, dispidDataText2, dispidDataToolTipText,
                                 dispidDataTag};
    IArDataStandard* d = data.get();
    const std::function<HRESULT(Bstr*)> gets[] = {
        [&](Bstr* v) { return d->get_Text(b, v); },
        [&](Bstr* v) { return d->get_Text2(b, v); },
        [&](Bstr* v) { return d->get_ToolTipText(b, v); },
        [&](Bstr* v) { return d->get_Tag(b, v); },
    };
    for (const std::string& bytes : cases) {
        for (int k = 0; k < 4; ++k) {
            SCOPED_TRACE(testing::Message() << k << " " << testing::PrintToString(bytes));
            ASSERT_EQ(texts->PutNodeTextUtf8(b, properties[k], bytes.data(), LONG(bytes.size())),
                      S_OK);
            Bstr stored;
            ASSERT_EQ(gets[k](&stored), S_OK);
            EXPECT_FALSE(stored.isNull());
            EXPECT_EQ(stored, Bstr::fromUtf8(bytes));
        }
    }
    // What the puts refuse, this refuses too; and it refuses what names no text.
    EXPECT_EQ(texts->PutNodeTextUtf8(999, dispidDataText, "x", 1), HRESULT(0x80042002));
    EXPECT_EQ(lastErrorText(), u"Invalid Node ID");
    EXPECT_EQ(texts->PutNodeTextUtf8(b, dispidDataFillColor, "x", 1), E_INVALIDARG);
    EXPECT_EQ(texts->PutNodeTextUtf8(b, dispidDataText, "x", -1), E_INVALIDARG);
    EXPECT_EQ(texts->PutNodeTextUtf8(b, dispidDataText, nullptr, 1), E_POINTER);
    Bstr kept;
    data->get_Text(b, &kept);
    EXPECT_EQ(kept, Bstr::fromUtf8(cases[std::size(cases) - 1]));
}

} // namespace
