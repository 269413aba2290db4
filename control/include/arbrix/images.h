// SPDX-License-Identifier: MIT
// IArImages: the control's image collection, an ordered list of pictures, each with an optional
// text key. Node images (Icon, Thumbnail, ...) name entries by 0-based position or by key.
//
//   images->Add(Variant(pictureDisp), Variant::fromUtf8("folder"));   // appended, position n
//   LONG pos;
//   images->TranslateIndex(Variant::fromUtf8("folder"), &pos);       // first entry with the key
#pragma once

#include "arbrix/typelib.h"
#include "platform/com/dispatch.h"

struct IPicture;

namespace arbrix {

// Dispatch ids of IArImages.
enum ArImagesDispIds : DISPID {
    dispidImagesAdd = 1,
    dispidImagesClear = 113,
    dispidImagesRemove = 112,
    dispidImagesNewEnum = -4,
    dispidImagesControlDefault = 0,
    dispidImagesCount = 23,
    dispidImagesItem = 59,
    dispidImagesFindKey = 217,
    dispidImagesPainterGetImage = 179,
    dispidImagesTranslateIndex = 180,
    dispidImagesTranslateKey = 215,
};

struct IArImages : IDispatch {
    using Base = IDispatch;
    static constexpr IID iid = IID_IArImages;

    // Appends a copy of `picture` (an object, or an array of objects) with the text `key`
    // (a string, or omitted for none). "Type mismatch" for any other picture or key.
    virtual HRESULT Add(const plat::com::Variant& picture, const plat::com::Variant& key) = 0;
    // Removes every entry; nodes keep the positions they hold.
    virtual HRESULT Clear() = 0;
    // Removes the entry found by position or key, and has the owning node data renumber the
    // nodes' images. "Bad index" when nothing is found.
    virtual HRESULT Remove(const plat::com::Variant& index) = 0;
    // An enumerator over copies of the pictures, in order; the caller owns it.
    virtual HRESULT get__NewEnum(IUnknown** enumerator) = 0;
    // A copy of the first picture, whatever it holds; "bad index" when the collection is empty.
    virtual HRESULT get_ControlDefault(plat::com::Variant* picture) = 0;
    // Replaces the first picture; "bad index" when the collection is empty.
    virtual HRESULT put_ControlDefault(const plat::com::Variant& picture) = 0;
    // The number of entries.
    virtual HRESULT get_Count(LONG* count) = 0;
    // A copy of the picture of the entry found by position or key. "Bad index" when nothing is
    // found, "type mismatch" when the entry holds no picture.
    virtual HRESULT get_Item(const plat::com::Variant& index, plat::com::Variant* picture) = 0;
    // Replaces the picture of the entry found by position or key with a copy of `picture`,
    // whatever it holds. "Bad index" when nothing is found.
    virtual HRESULT put_Item(const plat::com::Variant& index,
                             const plat::com::Variant& picture) = 0;
    // A position (VT_I2, VT_I4) becomes its entry's key; a key (VT_BSTR) becomes its entry's
    // position (VT_I4); anything else is left as it is.
    virtual HRESULT FindKey(plat::com::Variant* key) = 0;
    // The entry's picture as IPicture (the first of an array); the caller owns it. E_FAIL, with
    // no error information, when nothing is found or the entry holds no usable picture.
    virtual HRESULT PainterGetImage(const plat::com::Variant& index, IPicture** image) = 0;
    // The position of a key or a number; -1 for -1 and for a null string. E_FAIL, with no error
    // information, when no entry answers.
    virtual HRESULT TranslateIndex(const plat::com::Variant& keyword, LONG* index) = 0;
    // The key of the entry found by position or key (an empty string for an entry without one).
    // "Bad index" when nothing is found, "type mismatch" when the entry holds no picture.
    virtual HRESULT TranslateKey(const plat::com::Variant& index, plat::com::Variant* keyword) = 0;
};

} // namespace arbrix
