#pragma once

// Property records: reference-counted shared objects holding typed values
// addressed by small property ids. Records, arrays of records and single value
// cells cross the plug-in boundary as raw handles and are read and written in
// place by both sides, so every layout below is part of the plug-in interface.

#include "common/SharedObject.h"

#include <cstddef>
#include <cstdint>

namespace Common::Variant {

// Result words of the record operations.
constexpr uint32_t kResultOk = 1;
constexpr uint32_t kResultInvalid = 0x200;        // null handle or nothing to store
constexpr uint32_t kResultCopyFromNothing = 0x600;
constexpr uint32_t kResultOutOfMemory = 0x800;    // no room, or a size beyond what a record can hold
constexpr uint32_t kResultNoValue = 0xD00;        // no cell under the id
constexpr uint32_t kResultNoRecord = 0xE00;       // the handle holds no record

// Value type codes. The table of sizes and kinds is fixed by the interface.
enum ValueType : uint32_t {
    kTypeNone = 0,
    kTypeOrder = 5,         // 32-bit sort order of a format
    kTypeInt = 6,           // signed 32-bit
    kTypeUInt = 9,          // unsigned 32-bit
    kTypeInt64 = 11,
    kTypeBool = 12,         // 32-bit word
    kTypeTime = 13,         // signed 64-bit seconds since 1970-01-01 UTC
    kTypeBytes = 15,
    kTypeWideText = 16,     // UTF-16 with its terminator
    kTypeNarrowText = 17,   // with its terminator
    kTypeRecord = 18,
    kTypeArray = 19,
    kTypeReserved = 20,     // code kept, no payload
    kTypeVariableBlob = 21, // blob without a default size
    kTypeCount = 22
};

enum class StorageKind : uint8_t { InPlace, Blob, Reference };

struct ValueTypeInfo {
    int32_t size;  // bytes; -1 when a length must always be given
    StorageKind kind;
};

// Size and kind of a type code; null for codes beyond the table.
const ValueTypeInfo* GetValueTypeInfo(uint32_t type);

constexpr uint32_t kDefaultOrder = 0x800000;

// A blob: a signed 32-bit byte length followed by the bytes, from the C runtime heap.
struct BlobHeader {
    int32_t length;
};

// One value: 16 bytes, allocated apart from its cell and zero-filled when made.
struct ValueBlock {
    uint32_t type;
    uint32_t reserved;  // zero; copied along with the value
    union {
        uint8_t bytes[8];
        uint32_t low;
        uint64_t wide;
        BlobHeader* blob;
        RawHandle nested;
    } payload;
};
static_assert(sizeof(ValueBlock) == 16);
static_assert(offsetof(ValueBlock, payload) == 8);

// The slot vector of a record or array: begin, one past the last used slot,
// one past the allocated slots. Slots hold raw handles or null.
struct SlotVector {
    RawHandle* first;
    RawHandle* last;
    RawHandle* end;

    // The most slots a vector can have: a 32-bit count whose bytes the
    // address space can hold.
    static constexpr uint64_t kMaxSlots =
        PTRDIFF_MAX / sizeof(RawHandle) < UINT32_MAX ? PTRDIFF_MAX / sizeof(RawHandle) : UINT32_MAX;

    uint32_t Count() const { return static_cast<uint32_t>(last - first); }
    // Grows or shrinks to n slots; new slots are null. Released slots are the
    // caller's business. False, with nothing changed, when n slots cannot be had.
    bool Resize(uint32_t n);
    bool PushBack(RawHandle handle);
    void Free();
};

// One value cell: header, then the value block pointer (null without value).
struct PropertyValueInnerObject {
    SharedObjectHeader header;
    ValueBlock* value;

    static PropertyValueInnerObject* Create();  // count 0; null without memory
    static PropertyValueInnerObject* FromHandle(RawHandle handle)
    {
        return handle ? reinterpret_cast<PropertyValueInnerObject*>(HeaderOf(handle)) : nullptr;
    }
    RawHandle Handle() { return HandleOf(&header); }

    // Replaces the value. A length of 0 takes the text length for text and byte
    // types and the table size otherwise. For the reference types the source is
    // the nested object's raw handle itself.
    uint32_t Assign(uint32_t length, uint32_t type, const void* source);
    void Clear();
    uint32_t CopyFrom(const PropertyValueInnerObject* source);

    uint32_t GetType() const { return value ? value->type : kTypeNone; }
    uint32_t GetSize() const;
    uint32_t ReadLow32(uint32_t defaultValue) const { return value ? value->payload.low : defaultValue; }
    uint64_t ReadWide(uint64_t defaultValue) const { return value ? value->payload.wide : defaultValue; }
    uint16_t ReadLow16(uint16_t defaultValue) const
    {
        return value ? static_cast<uint16_t>(value->payload.low) : defaultValue;
    }
    uint32_t ReadOrder() const { return value ? value->payload.low : kDefaultOrder; }
    const uint8_t* ReadBlob() const;
    RawHandle ReadNested() const { return value ? value->payload.nested : nullptr; }
};
#if !defined(_WIN64)
static_assert(sizeof(PropertyValueInnerObject) == 20);
static_assert(offsetof(PropertyValueInnerObject, value) == 16);
#endif
static_assert(offsetof(PropertyValueInnerObject, value) == sizeof(SharedObjectHeader));

// A record: header, an unused word, and the slot vector indexed by property id.
struct PropertyInnerObject {
    SharedObjectHeader header;
    uint32_t unused;
    SlotVector slots;

    static PropertyInnerObject* Create();  // count 0; null without memory
    static PropertyInnerObject* FromHandle(RawHandle handle)
    {
        return handle ? reinterpret_cast<PropertyInnerObject*>(HeaderOf(handle)) : nullptr;
    }
    RawHandle Handle() { return HandleOf(&header); }

    uint32_t GetCellCount() const { return slots.Count(); }
    uint32_t GetCell(uint32_t id, RawHandle* cell) const;
    uint32_t HasValue(uint32_t id) const;
    PropertyValueInnerObject* FindCell(uint32_t id) const;
    // Stores a cell (taking a reference), growing the slots to id + 1 when
    // needed; kResultOutOfMemory when they cannot grow so far.
    uint32_t SetCell(uint32_t id, RawHandle cell);
    uint32_t RemoveValue(uint32_t id);
    void ReleaseCells();
    uint32_t CopyFrom(const PropertyInnerObject* source);
};
#if defined(_WIN64)
static_assert(offsetof(PropertyInnerObject, slots) == sizeof(SharedObjectHeader) + sizeof(void*));
#else
static_assert(sizeof(PropertyInnerObject) == 32);
static_assert(offsetof(PropertyInnerObject, slots) == 20);
#endif

// An array of records: the same layout as a record; slots hold record handles.
struct PropertyArrayInnerObject {
    SharedObjectHeader header;
    uint32_t unused;
    SlotVector slots;

    static PropertyArrayInnerObject* Create();  // count 0; null without memory
    static PropertyArrayInnerObject* FromHandle(RawHandle handle)
    {
        return handle ? reinterpret_cast<PropertyArrayInnerObject*>(HeaderOf(handle)) : nullptr;
    }
    RawHandle Handle() { return HandleOf(&header); }

    uint32_t GetCount() const { return slots.Count(); }
    RawHandle GetItem(uint32_t index) const { return index < slots.Count() ? slots.first[index] : nullptr; }
    // Both false, with nothing changed, when the slots cannot grow.
    bool Append(RawHandle record);
    void SetAt(uint32_t index, RawHandle record);
    bool Resize(uint32_t count);
    void RemoveAt(uint32_t index);
    void Clear();
    uint32_t CopyFrom(const PropertyArrayInnerObject* source);
};
#if defined(_WIN64)
static_assert(offsetof(PropertyArrayInnerObject, slots) == sizeof(SharedObjectHeader) + sizeof(void*));
#else
static_assert(sizeof(PropertyArrayInnerObject) == 32);
static_assert(offsetof(PropertyArrayInnerObject, slots) == 20);
#endif

// Drops one reference of a shared object of any kind.
void ReleaseInner(RawHandle handle);

class Property;
class PropertyArray;

// Base of all handle classes: one raw handle (null when empty). A handle owns
// one reference; the handle object itself never crosses the plug-in interface.
class ObjectBase {
public:
    virtual ~ObjectBase() = default;

    // Builds a fresh shared object of the handle's kind, count 0.
    virtual uint32_t CreateRecord(RawHandle* created) = 0;
    // Deep copy of the source object into the held one (created when empty).
    virtual uint32_t CopyFrom(RawHandle source) = 0;
    virtual void AddRef() = 0;
    virtual void Release() = 0;
    // Runs once right after a record is created through this handle.
    virtual void InitDefaults() {}
    virtual void OnDetach() {}

    RawHandle GetRaw() const { return raw_; }
    bool IsEmpty() const { return raw_ == nullptr; }

    // Takes a raw handle received from elsewhere (adds a reference); 0x200 for null.
    uint32_t Attach(RawHandle raw);
    // Lets go of the held object.
    void Reset();
    // Creates the object on an empty handle (first write); result 1 when one is held.
    uint32_t Create();

    // Makes the target share the source's object; the target is left alone when the source is empty.
    static void Assign(ObjectBase& target, const ObjectBase& source);

protected:
    ObjectBase() = default;
    ObjectBase(const ObjectBase&) = delete;
    ObjectBase& operator=(const ObjectBase&) = delete;

    void ShareFrom(RawHandle raw);  // for copy construction: no virtual calls
    void MoveFrom(ObjectBase& other);

    RawHandle raw_ = nullptr;
};

// Handle of one value cell.
class PropertyValue : public ObjectBase {
public:
    PropertyValue() = default;
    PropertyValue(const PropertyValue& other) : ObjectBase() { ShareFrom(other.raw_); }
    PropertyValue(PropertyValue&& other) noexcept : ObjectBase() { MoveFrom(other); }
    PropertyValue& operator=(const PropertyValue& other);
    PropertyValue& operator=(PropertyValue&& other) noexcept;
    ~PropertyValue() override { Reset(); }

    uint32_t CreateRecord(RawHandle* created) override;
    uint32_t CopyFrom(RawHandle source) override;
    void AddRef() override;
    void Release() override;

    uint32_t Assign(uint32_t length, uint32_t type, const void* source);
    uint32_t Clear();
    uint32_t SetInt(int32_t value);
    uint32_t SetUInt(uint32_t value);
    uint32_t SetInt64(int64_t value);
    uint32_t SetBool(uint32_t value);
    uint32_t SetTime(int64_t value);
    uint32_t SetString(const wchar_t* text);
    uint32_t SetBytes(const void* bytes, uint32_t length);
    uint32_t SetProperty(const Property& record);
    uint32_t SetPropertyArray(const PropertyArray& array);

    uint32_t GetType() const;
    uint32_t GetSize() const;
    int32_t GetInt(int32_t defaultValue = 0) const;
    int64_t GetInt64(int64_t defaultValue = 0) const;
    uint16_t GetWord(uint16_t defaultValue = 0) const;
    uint32_t GetOrder() const;
    const uint8_t* GetBlob() const;
    Property GetProperty() const;
    PropertyArray GetPropertyArray() const;

private:
    PropertyValueInnerObject* Inner() const { return PropertyValueInnerObject::FromHandle(raw_); }
};

// Handle of a record.
class Property : public ObjectBase {
public:
    Property() = default;
    Property(const Property& other) : ObjectBase() { ShareFrom(other.raw_); }
    Property(Property&& other) noexcept : ObjectBase() { MoveFrom(other); }
    Property& operator=(const Property& other);
    Property& operator=(Property&& other) noexcept;
    ~Property() override { Reset(); }

    Property ShareCopy() const { return *this; }

    uint32_t CreateRecord(RawHandle* created) override;
    uint32_t CopyFrom(RawHandle source) override;
    void AddRef() override;
    void Release() override;

    uint32_t GetValue(uint32_t id, PropertyValue& value) const;
    uint32_t SetValue(uint32_t id, const PropertyValue& value);
    uint32_t GetCellCount() const;
    uint32_t HasValue(uint32_t id) const;
    uint32_t RemoveValue(uint32_t id);
    void ReleaseCells();

    uint32_t SetInt(uint32_t id, int32_t value);
    uint32_t SetUInt(uint32_t id, uint32_t value);
    uint32_t SetInt64(uint32_t id, int64_t value);
    uint32_t SetBool(uint32_t id, uint32_t value);
    uint32_t SetTime(uint32_t id, int64_t value);
    uint32_t SetOrder(uint32_t id, uint32_t value);
    uint32_t SetString(uint32_t id, const wchar_t* text);
    uint32_t SetBytes(uint32_t id, const void* bytes, uint32_t length);
    uint32_t SetProperty(uint32_t id, const Property& record);
    uint32_t SetPropertyArray(uint32_t id, const PropertyArray& array);

    // Typed getters never check the type code and never fail.
    int32_t GetInt(uint32_t id, int32_t defaultValue) const;
    uint32_t GetUInt(uint32_t id, uint32_t defaultValue) const
    {
        return static_cast<uint32_t>(GetInt(id, static_cast<int32_t>(defaultValue)));
    }
    int64_t GetInt64(uint32_t id, int64_t defaultValue) const;
    const wchar_t* GetString(uint32_t id, const wchar_t* defaultValue) const;
    const wchar_t* GetStringOrNull(uint32_t id) const { return GetString(id, nullptr); }
    int64_t GetTime(uint32_t id) const { return GetInt64(id, 0); }
    const uint8_t* GetBytes(uint32_t id) const;
    uint32_t GetSize(uint32_t id) const;  // 0 without value
    Property GetProperty(uint32_t id) const;
    PropertyArray GetPropertyArray(uint32_t id) const;

protected:
    PropertyInnerObject* Inner() const { return PropertyInnerObject::FromHandle(raw_); }
    const PropertyValueInnerObject* FindCell(uint32_t id) const;
    uint32_t StoreNew(uint32_t id, uint32_t length, uint32_t type, const void* source);
};

// Handle of an array of records.
class PropertyArray : public ObjectBase {
public:
    PropertyArray() = default;
    PropertyArray(const PropertyArray& other) : ObjectBase() { ShareFrom(other.raw_); }
    PropertyArray(PropertyArray&& other) noexcept : ObjectBase() { MoveFrom(other); }
    PropertyArray& operator=(const PropertyArray& other);
    PropertyArray& operator=(PropertyArray&& other) noexcept;
    ~PropertyArray() override { Reset(); }

    PropertyArray ShareCopy() const { return *this; }

    uint32_t CreateRecord(RawHandle* created) override;
    uint32_t CopyFrom(RawHandle source) override;
    void AddRef() override;
    void Release() override;

    uint32_t GetCount() const;
    Property GetItem(uint32_t index) const;
    // The record must exist: 0x200 for an empty one, and nothing is stored.
    uint32_t Append(const Property& record);
    uint32_t Append(RawHandle record);
    uint32_t SetAt(uint32_t index, RawHandle record);
    uint32_t Resize(uint32_t count);
    uint32_t RemoveAt(uint32_t index);
    void Clear();

protected:
    PropertyArrayInnerObject* Inner() const { return PropertyArrayInnerObject::FromHandle(raw_); }
};

}  // namespace Common::Variant
