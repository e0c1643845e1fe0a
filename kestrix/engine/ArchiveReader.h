// What the KOB, MKT and tar readers answer alike: closing, the item count, an
// item's path and size, the property lists, the archive property guard, the
// extraction call over the shared extraction loop, the parsed-item arrays
// handed between reader objects, and the password asked for an encrypted item.
#pragma once

#include <cstdint>
#include <new>
#include <string>
#include <vector>

#include "kestrix/engine/ReaderFramework.h"

namespace NKestrix {

// A reader's property list; empty when the reader has none.
struct CPropertyList {
    constexpr CPropertyList() = default;
    template <std::size_t N>
    constexpr CPropertyList(const CPropertyInfo (&entries)[N]) : list(entries), count(std::uint32_t(N))
    {
    }

    const CPropertyInfo* list = nullptr;
    std::uint32_t count = 0;
};

// The IInArchive answers of a reader over its parsed items. Item carries at
// least `path` (wide text) and `size` (unpacked bytes).
template <class Item, class... Interfaces>
class TArchiveReader : public TUnknown<SevenZip::IInArchive, Interfaces...>, private CItemExtractor {
public:
    HRESULT STDMETHODCALLTYPE Close() override
    {
        stream_.Reset();
        return S_OK;
    }

    HRESULT STDMETHODCALLTYPE GetNumberOfItems(std::uint32_t* count) override
    {
        if (!count)
            return E_INVALIDARG;
        *count = std::uint32_t(items_.size());
        return S_OK;
    }

    HRESULT STDMETHODCALLTYPE GetProperty(std::uint32_t index, PROPID id, PROPVARIANT* value) override
    {
        if (index >= items_.size() || !value)
            return E_INVALIDARG;
        const Item& item = items_[index];
        try {
            switch (id) {
            case SevenZip::kpidPath:
                SetBstrProperty(value, item.path);
                return S_OK;
            case SevenZip::kpidSize:
                SetUInt64Property(value, item.size);
                return S_OK;
            default:
                return ItemProperty(item, index, id, value);
            }
        } catch (const std::bad_alloc&) {
            return E_OUTOFMEMORY;
        }
    }

    HRESULT STDMETHODCALLTYPE GetArchiveProperty(PROPID id, PROPVARIANT* value) override
    {
        if (!value)
            return E_INVALIDARG;
        try {
            return ArchiveProperty(id, value);
        } catch (const std::bad_alloc&) {
            return E_OUTOFMEMORY;
        }
    }

    HRESULT STDMETHODCALLTYPE Extract(const std::uint32_t* indices, std::uint32_t count, std::int32_t,
                                      SevenZip::IArchiveExtractCallback* callback) override
    {
        if (!stream_)
            return E_FAIL;
        return ExtractItems(*this, indices, count, callback, flavor_);
    }

    HRESULT STDMETHODCALLTYPE GetNumberOfProperties(std::uint32_t* count) override
    {
        if (!count)
            return E_INVALIDARG;
        *count = itemProperties_.count;
        return S_OK;
    }

    HRESULT STDMETHODCALLTYPE GetPropertyInfo(std::uint32_t index, BSTR* name, PROPID* id, VARTYPE* type) override
    {
        return GetPropertyInfoFromList(itemProperties_.list, itemProperties_.count, index, name, id, type);
    }

    HRESULT STDMETHODCALLTYPE GetNumberOfArchiveProperties(std::uint32_t* count) override
    {
        if (!count)
            return E_INVALIDARG;
        *count = archiveProperties_.count;
        return S_OK;
    }

    HRESULT STDMETHODCALLTYPE GetArchivePropertyInfo(std::uint32_t index, BSTR* name, PROPID* id,
                                                     VARTYPE* type) override
    {
        return GetPropertyInfoFromList(archiveProperties_.list, archiveProperties_.count, index, name, id, type);
    }

protected:
    TArchiveReader(CPropertyList itemProperties, CPropertyList archiveProperties, ExtractFlavor flavor)
        : itemProperties_(itemProperties), archiveProperties_(archiveProperties), flavor_(flavor)
    {
    }

    // An item property other than path and size; may throw std::bad_alloc.
    virtual HRESULT ItemProperty(const Item& item, std::uint32_t index, PROPID id, PROPVARIANT* value) const = 0;
    // An archive property, `value` given; may throw std::bad_alloc.
    virtual HRESULT ArchiveProperty(PROPID, PROPVARIANT*) const { return kPropertyNotSupported; }

    std::vector<Item> items_;
    TComPtr<SevenZip::IInStream> stream_;

private:
    std::uint32_t ItemCount() const override { return std::uint32_t(items_.size()); }
    std::uint64_t ItemSize(std::uint32_t index) const override { return items_[index].size; }

    CPropertyList itemProperties_;
    CPropertyList archiveProperties_;
    ExtractFlavor flavor_;
};

// A reader whose parsed items can be handed to another reader object of its
// class, so that a second object over the same archive need not parse again.
template <class Item>
class TFileArrayReader : public TArchiveReader<Item, IFileArrayOwner> {
public:
    HRESULT STDMETHODCALLTYPE DetachFileArray(IFileArray** array) override
    {
        return Operations::Detach(this->items_, array);
    }
    HRESULT STDMETHODCALLTYPE AttachFileArray(IFileArray* array) override
    {
        return Operations::Attach(this->items_, array);
    }
    HRESULT STDMETHODCALLTYPE CopyFileArray(IFileArray** array) override
    {
        return Operations::Copy(this->items_, array);
    }
    HRESULT STDMETHODCALLTYPE SetFileArray(IFileArray* array) override
    {
        return Operations::Set(this->items_, array);
    }

protected:
    using TArchiveReader<Item, IFileArrayOwner>::TArchiveReader;

private:
    using Operations = FileArrayOperations<TPackedFileArray<Item>, Item>;
};

// The password of an encrypted item: the one kept in `password` from an
// earlier item, else the extraction callback's answer, kept there. S_OK with
// `password` empty when none was had (no password interface, a failed or
// empty answer); kCancelled, `password` empty, when the user cancelled. The
// answer's own copy is wiped.
HRESULT AskPassword(const CDecodeContext& context, std::wstring& password);

// Wipes a kept password and empties it.
void ForgetPassword(std::wstring& password);

} // namespace NKestrix
