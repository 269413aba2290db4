// SPDX-License-Identifier: MIT
#include "platform/com/storage.h"

#include <algorithm>
#include <memory>
#include <vector>

#include "platform/com/object.h"
#include "platform/com/streambacking.h"

namespace plat::com {

namespace {

// Keeps a tree of named streams and sub-storages in memory and serves it through IStorage. A
// Storage object holds a shared pointer to one node of the tree plus its own access bits, so two
// opens of one sub-storage see the same elements. The create and open calls check the name and the
// access first, then find or add the element, and hand back a new object over its shared bytes or
// node. Removing or replacing an element drops the tree's reference, while objects already opened
// on it keep the old contents alive.
struct StorageData;

// After a successful create call one of the two pointers is set, and the open calls tell the two
// kinds apart by testing it.
struct Element {
    std::u16string name;
    std::shared_ptr<internal::MemoryBacking> stream; // set for a stream
    std::shared_ptr<StorageData> storage;            // set for a sub-storage
};

struct StorageData {
    std::vector<Element> elements;
};

constexpr std::size_t kMaxName = 31;

// Changes a to z and nothing else, so two names that differ in the case of an accented letter are
// two elements.
char16_t fold(char16_t c)
{
    return (c >= u'a' && c <= u'z') ? static_cast<char16_t>(c - u'a' + u'A') : c;
}

bool sameName(std::u16string_view a, std::u16string_view b)
{
    return std::equal(a.begin(), a.end(), b.begin(), b.end(),
                      [](char16_t x, char16_t y) { return fold(x) == fold(y); });
}

// On success `out` views the caller's string and is good only while that string lives; create
// copies it into the element.
HRESULT checkName(const OLECHAR* name, std::u16string_view& out)
{
    if (!name)
        return STG_E_INVALIDPOINTER;
    out = name;
    if (out.empty() || out.size() > kMaxName ||
        out.find_first_of(u"\\/:!") != std::u16string_view::npos)
        return STG_E_INVALIDNAME;
    return S_OK;
}

class Storage : public Object<Storage, IStorage> {
public:
    // Keeps the two access bits and drops sharing and creation flags: 0x1012 & 3 gives 2,
    // STGM_READWRITE.
    Storage(std::shared_ptr<StorageData> data, DWORD mode)
        : m_data(std::move(data))
        , m_mode(mode & 3)
    {}

    HRESULT CreateStream(const OLECHAR* name, DWORD mode, IStream** stream) override
    {
        if (!stream)
            return STG_E_INVALIDPOINTER;
        *stream = nullptr;
        Element* e = nullptr;
        if (HRESULT h = create(name, mode, e); FAILED(h))
            return h;
        // A new backing, not a cleared one, so a stream still open on a replaced element keeps its
        // old bytes.
        e->stream = std::make_shared<internal::MemoryBacking>();
        *stream = internal::streamOver(e->stream, mode).detach();
        return S_OK;
    }
    HRESULT OpenStream(const OLECHAR* name, DWORD mode, IStream** stream) override
    {
        if (!stream)
            return STG_E_INVALIDPOINTER;
        *stream = nullptr;
        Element* e = nullptr;
        if (HRESULT h = open(name, mode, e); FAILED(h))
            return h;
        // The name may belong to a sub-storage, which is answered like a missing stream.
        if (!e->stream)
            return STG_E_FILENOTFOUND;
        *stream = internal::streamOver(e->stream, mode).detach();
        return S_OK;
    }
    HRESULT CreateStorage(const OLECHAR* name, DWORD mode, IStorage** storage) override
    {
        if (!storage)
            return STG_E_INVALIDPOINTER;
        *storage = nullptr;
        Element* e = nullptr;
        if (HRESULT h = create(name, mode, e); FAILED(h))
            return h;
        e->storage = std::make_shared<StorageData>();
        *storage = makeObject<Storage>(e->storage, mode).detach();
        return S_OK;
    }
    HRESULT OpenStorage(const OLECHAR* name, DWORD mode, IStorage** storage) override
    {
        if (!storage)
            return STG_E_INVALIDPOINTER;
        *storage = nullptr;
        Element* e = nullptr;
        if (HRESULT h = open(name, mode, e); FAILED(h))
            return h;
        if (!e->storage)
            return STG_E_FILENOTFOUND;
        *storage = makeObject<Storage>(e->storage, mode).detach();
        return S_OK;
    }
    HRESULT DestroyElement(const OLECHAR* name) override
    {
        std::u16string_view n;
        if (HRESULT h = checkName(name, n); FAILED(h))
            return h;
        if (m_mode == STGM_READ)
            return STG_E_ACCESSDENIED;
        auto& elements = m_data->elements;
        auto it = std::find_if(elements.begin(), elements.end(),
                               [&](const Element& e) { return sameName(e.name, n); });
        if (it == elements.end())
            return STG_E_FILENOTFOUND;
        // Erasing shifts the later elements, so an Element pointer from before this call must not
        // be used after it.
        elements.erase(it);
        return S_OK;
    }
    HRESULT Commit(DWORD) override { return S_OK; }

private:
    // The pointer is good until an element is added or removed, so callers use it at once and do
    // not store it.
    Element* find(std::u16string_view name)
    {
        for (Element& e : m_data->elements)
            if (sameName(e.name, name))
                return &e;
        return nullptr;
    }
    // The element to fill for a new stream or storage, emptied.
    HRESULT create(const OLECHAR* name, DWORD mode, Element*& out)
    {
        std::u16string_view n;
        if (HRESULT h = checkName(name, n); FAILED(h))
            return h;
        if (m_mode == STGM_READ)
            return STG_E_ACCESSDENIED;
        out = find(n);
        // With STGM_CREATE an element of either kind is reused in its place, and the assignment
        // below drops its old stream or sub-storage.
        if (out && !(mode & STGM_CREATE))
            return STG_E_FILEALREADYEXISTS;
        if (!out)
            out = &m_data->elements.emplace_back();
        *out = Element{std::u16string(n), nullptr, nullptr};
        return S_OK;
    }
    HRESULT open(const OLECHAR* name, DWORD mode, Element*& out)
    {
        std::u16string_view n;
        if (HRESULT h = checkName(name, n); FAILED(h))
            return h;
        // What is opened from a storage opened for reading is read-only too.
        if (m_mode == STGM_READ && (mode & 3) != STGM_READ)
            return STG_E_ACCESSDENIED;
        out = find(n);
        return out ? S_OK : STG_E_FILENOTFOUND;
    }

    std::shared_ptr<StorageData> m_data;
    DWORD m_mode;
};

} // namespace

ComPtr<IStorage> makeMemoryStorage()
{
    return makeObject<Storage>(std::make_shared<StorageData>(), STGM_READWRITE);
}

} // namespace plat::com
