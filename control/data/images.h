// SPDX-License-Identifier: MIT
// ArImages: the image collection. The node data owns one; a collection can also be made alone,
// and then it is tied to no node data.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "arbrix/data.h"
#include "arbrix/images.h"
#include "control/data/datatables.h"
#include "platform/com/comptr.h"
#include "platform/com/dispatchimpl.h"
#include "platform/com/errorinfo.h"
#include "platform/com/object.h"

namespace arbrix {

class ArImages final
    : public plat::com::Object<ArImages,
                               plat::com::DispatchImpl<ArImages, IArImages, internal::kImagesTable>,
                               ISupportErrorInfo> {
public:
    ArImages() = default;

    // The node data that owns the collection: `owner` is queried for IArDataStandard and kept
    // (replacing the one held), so that Remove has the nodes' images renumbered. A null owner,
    // or one without that interface, changes nothing.
    void setOwner(IUnknown* owner);
    // Forgets the owner (the node data calls this when it lets the collection go).
    void clearOwner() { m_owner = nullptr; }

    // IArImages
    HRESULT Add(const plat::com::Variant& picture, const plat::com::Variant& key) override;
    HRESULT Clear() override;
    HRESULT Remove(const plat::com::Variant& index) override;
    HRESULT get__NewEnum(IUnknown** enumerator) override;
    HRESULT get_ControlDefault(plat::com::Variant* picture) override;
    HRESULT put_ControlDefault(const plat::com::Variant& picture) override;
    HRESULT get_Count(LONG* count) override;
    HRESULT get_Item(const plat::com::Variant& index, plat::com::Variant* picture) override;
    HRESULT put_Item(const plat::com::Variant& index, const plat::com::Variant& picture) override;
    HRESULT FindKey(plat::com::Variant* key) override;
    HRESULT PainterGetImage(const plat::com::Variant& index, IPicture** image) override;
    HRESULT TranslateIndex(const plat::com::Variant& keyword, LONG* index) override;
    HRESULT TranslateKey(const plat::com::Variant& index, plat::com::Variant* keyword) override;

    // ISupportErrorInfo
    HRESULT InterfaceSupportsErrorInfo(REFIID riid) override;

private:
    struct Entry {
        plat::com::Variant picture;
        std::optional<std::string> key; // UTF-8; none for an entry added without a key
    };

    // The entry an index names: a position (VT_I2, VT_I4) or the first entry with a key
    // (VT_BSTR); -1 when none.
    LONG find(const plat::com::Variant& index) const;
    HRESULT raise(LONG message) const;

    std::vector<Entry> m_entries;
    plat::com::ComPtr<IArDataStandard> m_owner;
};

namespace internal {

// True for the two forms a picture entry takes: an object, or an array of objects.
bool isPictureVariant(const plat::com::Variant& v);
// The object a picture value stands for: VT_DISPATCH (also by reference), or the element at the
// lower bound of a VT_ARRAY of VT_DISPATCH. Null for anything else.
plat::com::ComPtr<IDispatch> pictureObject(const plat::com::Variant& v);

} // namespace internal

// Makes a collection on its own (the class factory's path); the caller owns the reference.
plat::com::ComPtr<IArImages> createArImages();

} // namespace arbrix
