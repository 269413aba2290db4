// SPDX-License-Identifier: MIT
// The XML tree file reader's handlers of the root, the nodes, the links and the external nodes.
#include "access/xml/arfreaderimpl.h"
#include "platform/text/numbers.h"

namespace araccess::internal {

using arbrix::IArDataStandard;
using plat::com::Bstr;
using plat::com::Variant;

// ---- root, nodes, links, external nodes

HRESULT ArfReader::readRoot(const Element& root)
{
    // Turns the elements of an XML tree into calls of the control. Each node read is entered in
    // m_ids under its file id, and links and external nodes find their nodes there, so a node must
    // be read before a link that names it. Apart from the root, new nodes start below a common
    // holder node, and links then join them to their parents. Ids of nodes and links with dirty
    // client data are collected in the shared state. An error ends the handler at once, leaving in
    // the control what it had already added.
    Element node;
    if (HRESULT h = find(root, "node", true, node); FAILED(h))
        return h;
    if (!node.isNull()) {
        const OwnedAttributes a(node);
        NodeId id = 0;
        if (HRESULT h = readNode(a.views, Role::Root, id); FAILED(h))
            return h;
    }
    // Comes after the root's node, so that an external node carrying the root's id finds it in
    // m_ids instead of creating a second node.
    Element external;
    if (HRESULT h = find(root, "externalnode", false, external); FAILED(h))
        return h;
    if (!external.isNull())
        return readExternalNode(external);
    return S_OK;
}

void ArfReader::applyImage(NodeId node, std::string_view key, bool thumbnail)
{
    const Variant k(Bstr::fromUtf8(key));
    // Fetched just to learn whether the key exists; the node is given the key, not the picture.
    Variant picture;
    // The host may add the image when asked; only then can the node name it.
    bool present = SUCCEEDED(m_c.images->get_Item(k, &picture));
    if (!present)
        present = m_frame.fireLoadArImage(k.bstrVal);
    // An image that neither the collection nor the host supplies is no error: the node simply goes
    // without it.
    if (!present)
        return;
    if (thumbnail)
        m_c.data->put_Thumbnail(node, k);
    else
        m_c.data->put_Icon(node, k);
}

HRESULT ArfReader::readNode(std::span<const plat::xml::Attribute> attributes, Role role,
                            NodeId& node)
{
    static constexpr std::array<std::string_view, 12> names{
        "id",       "text",  "nodecolor",  "textcolor",      "quantitycolor", "tooltiptext",
        "quantity", "text2", "contenturl", "clientnodedata", "icon",          "thumbnail"};
    // The slots of v follow the order of names, so v[0] is the id and v[6] the quantity.
    // Reordering names means renumbering the uses below, the colour loop included.
    const auto v = pick(attributes, names);
    node = 0;
    if (!v[0])
        return report(arfRequiredAttributeMissing, "node",
                      arfText(arfRequiredAttributeMissing, {"ID", "node"}));
    const std::string_view id = *v[0];
    // What a known id means depends on the role. An external node reuses the existing node and
    // ignores the attributes given here; a plain node with the root's id is skipped, leaving node
    // at 0; otherwise it is a duplicate. With root A, a plain A passes, while a second plain B
    // fails.
    if (const NodeId known = m_ids.find(id)) {
        if (role == Role::External) {
            node = known;
            return S_OK;
        }
        // The root's node is met again among all the nodes.
        if (role == Role::Plain && id == m_rootId)
            return S_OK;
        return report(arfDuplicateNodeId, "node", arfText(arfDuplicateNodeId, {id, "node"}));
    }
    IArDataStandard* d = m_c.data.get();
    if (role == Role::Root) {
        node = m_readRoot;
        m_rootId = id;
        // Its node colours follow the globals unless the file gives them.
        d->put_UseGlobals(node, 0, kNodeColourGlobals);
    } else {
        // Made on the first node that needs it, so a file with just a root node adds no holder.
        if (!m_holder)
            if (HRESULT h = m_c.graph->AddChild(m_readRoot, Variant(), &m_holder); FAILED(h))
                return controlFailed(h);
        if (HRESULT h = m_c.graph->AddChild(m_holder, Variant(), &node); FAILED(h))
            return controlFailed(h);
        // The root is not listed, since it existed before and was not created here.
        m_created.push_back(node);
    }
    // Entered before the other attributes are checked, so a bad colour or quantity leaves both the
    // id and the node in place.
    m_ids.insert(id, node);

    auto bad = [&](std::size_t slot) {
        const std::string label = "node (" + std::string(id) + ")";
        return invalid(names[slot], label, "node");
    };
    if (v[1])
        d->put_Text(node, textOf(*v[1]));
    HRESULT(IArDataStandard::*colours[])
    (NodeId, OLE_COLOR) = {&IArDataStandard::put_FillColor, &IArDataStandard::put_TextColor,
                           &IArDataStandard::put_QuantityColor};
    // Slots 2 to 4 map to colours[0] to colours[2]: textcolor is slot 3 and goes to colours[1],
    // put_TextColor.
    for (std::size_t i = 2; i <= 4; ++i) {
        OLE_COLOR c = 0;
        if (!v[i])
            continue;
        if (!parseColour(*v[i], c))
            return bad(i);
        (d->*colours[i - 2])(node, c);
    }
    if (v[5])
        d->put_ToolTipText(node, textOf(*v[5]));
    if (v[6]) {
        double q = 0;
        if (!parseReal(*v[6], q))
            return bad(6);
        d->put_QuantityValue(node, q);
    }
    if (v[7])
        d->put_Text2(node, textOf(*v[7]));
    if (v[8])
        d->put_Tag(node, textOf(*v[8]));
    if (v[9]) {
        Bstr data = textOf(*v[9]);
        // Must be worked out before the next line moves the text out of data.
        const bool dirty = isDirtyClientData(data.view());
        d->put_ClientNodeData(node, Variant(std::move(data)));
        if (dirty)
            m_s.dirtyNodes.push_back(node);
    }
    if (v[10])
        applyImage(node, *v[10], false);
    if (v[11])
        applyImage(node, *v[11], true);
    return S_OK;
}

HRESULT ArfReader::readLink(std::span<const plat::xml::Attribute> attributes)
{
    static constexpr std::array<std::string_view, 6> names{
        "parentref", "childref", "linkcolor", "linkstyle", "linkthickness", "clientlinkdata"};
    const auto v = pick(attributes, names);
    // When both ends are missing, PARENTREF is the one reported.
    if (!v[0] || !v[1])
        return report(
            arfRequiredAttributeMissing, "link",
            arfText(arfRequiredAttributeMissing, {v[0] ? "CHILDREF" : "PARENTREF", "link"}));
    const NodeId parent = m_ids.find(*v[0]);
    const NodeId child = m_ids.find(*v[1]);
    // An id not read so far gives 0, so a link naming a later node is refused too.
    if (!parent || !child)
        return report(arfInvalidLink, "link", arfText(arfInvalidLink, {*v[0], *v[1]}));
    LinkId link = 0;
    if (FAILED(m_c.graph->AddLink(parent, child, &link)))
        return report(arfArxError, "link", arfText(arfArxError, {*v[0], *v[1]}));
    // The call names the parent as well, so a child with two parents is expanded once for each
    // link.
    m_c.control->put_Expanded(child, Variant(LONG(parent)), VARIANT_TRUE);

    IArDataStandard* d = m_c.data.get();
    auto bad = [&](std::size_t slot) {
        const std::string label = "link <" + std::string(*v[0]) + ", " + std::string(*v[1]) + ">";
        return invalid(names[slot], label, "link");
    };
    if (v[2]) {
        OLE_COLOR c = 0;
        if (!parseColour(*v[2], c))
            return bad(2);
        d->put_LinkColor(link, c);
    }
    if (v[3]) {
        // The position in the list is the style value itself, solid 0 and dotted 1, so the order
        // of the words matters; a negative result means an unknown word.
        const LONG style = vocabulary(*v[3], {"solid", "dotted"});
        if (style < 0)
            return bad(3);
        d->put_LinkStyle(link, style);
    }
    if (v[4]) {
        LONG thickness = 0;
        if (!parseWhole(*v[4], thickness))
            return bad(4);
        d->put_LinkThickness(link, thickness);
    }
    if (v[5]) {
        Bstr data = textOf(*v[5]);
        const bool dirty = isDirtyClientData(data.view());
        d->put_ClientLinkData(link, Variant(std::move(data)));
        if (dirty)
            m_s.dirtyLinks.push_back(link);
    }
    return S_OK;
}

HRESULT ArfReader::readExternalNode(const Element& e)
{
    if (e.isNull())
        return S_OK;
    Element nodeElement;
    if (HRESULT h = find(e, "node", true, nodeElement); FAILED(h) || nodeElement.isNull())
        return FAILED(h) ? h : S_OK;
    NodeId node = 0;
    {
        const OwnedAttributes a(nodeElement);
        if (HRESULT h = readNode(a.views, Role::External, node); FAILED(h) || !node)
            return FAILED(h) ? h : S_OK;
    }
    const OwnedAttributes a(e);
    static constexpr std::array<std::string_view, 3> names{"href", "show", "actuate"};
    const auto v = pick(a.views, names);
    // An empty href counts as missing.
    if (!v[0] || v[0]->empty())
        return report(arfRequiredAttributeMissing, "externalnode",
                      arfText(arfRequiredAttributeMissing, {"External URL", "externalnode"}));
    LONG show = 2;
    if (v[1]) {
        // Runs parallel to the word list below: embed gives 2, replace 4 and new 1. Without the
        // attribute, show stays at 2, as for embed.
        static constexpr LONG values[] = {2, 4, 1};
        const LONG i = vocabulary(*v[1], {"embed", "replace", "new"});
        if (i < 0)
            return invalid(names[1], "externalnode", "externalnode");
        show = values[i];
    }
    LONG actuate = 0x10;
    if (v[2]) {
        const LONG i = vocabulary(*v[2], {"manual", "auto"});
        if (i < 0)
            return invalid(names[2], "externalnode", "externalnode");
        actuate = i == 0 ? 0x10 : 0x20;
    }
    // The two values share no bits, so both survive the combination: new with auto gives 1 | 0x20
    // = 0x21, and the defaults give 0x12. The last argument is the control's node id as decimal
    // text, not the id from the file.
    return m_c.surrogates->Add(node, Bstr::fromUtf8(*v[0]), show | actuate,
                               Variant(Bstr::fromUtf8(plat::text::formatLong(node))));
}

} // namespace araccess::internal
