#pragma once

// The entries of one archive repeat most of their values: the method, the
// volume, the attributes, often the time. A value cell is a shared object, and
// the record setters and every writer of the engine replace an entry's cell
// rather than write into it, so an entry whose value equals the one the
// previous entry got takes that same cell. A large directory then keeps one
// cell and value block for each run of a value instead of one per entry.
// Nested records are shared the same way, by the bytes that describe them:
// nothing writes into an entry's nested record in place either.

#include "common/Property.h"

#include <cstdint>
#include <cstring>
#include <cwchar>
#include <vector>

namespace Plugins::Formats {

class RepeatedValues {
public:
    std::uint32_t SetInt(Common::Variant::Property& record, std::uint32_t id, std::int32_t value)
    {
        return Set(record, id, Common::Variant::kTypeInt, &value, sizeof value);
    }
    std::uint32_t SetBool(Common::Variant::Property& record, std::uint32_t id, std::uint32_t value)
    {
        return Set(record, id, Common::Variant::kTypeBool, &value, sizeof value);
    }
    std::uint32_t SetInt64(Common::Variant::Property& record, std::uint32_t id, std::int64_t value)
    {
        return Set(record, id, Common::Variant::kTypeInt64, &value, sizeof value);
    }
    std::uint32_t SetTime(Common::Variant::Property& record, std::uint32_t id, std::int64_t value)
    {
        return Set(record, id, Common::Variant::kTypeTime, &value, sizeof value);
    }
    std::uint32_t SetString(Common::Variant::Property& record, std::uint32_t id, const wchar_t* text)
    {
        const std::uint32_t length = static_cast<std::uint32_t>((std::wcslen(text) + 1) * sizeof(wchar_t));
        return Set(record, id, Common::Variant::kTypeWideText, text, length);
    }
    std::uint32_t SetBytes(Common::Variant::Property& record, std::uint32_t id, const void* bytes,
                           std::uint32_t length)
    {
        return Set(record, id, Common::Variant::kTypeBytes, bytes, length);
    }

    // A nested record that the key bytes describe: `make` fills a new record
    // the first time and whenever the key changes; while it repeats, the
    // record gets the cell that holds the one made before.
    template <typename Make>
    std::uint32_t SetRecord(Common::Variant::Property& record, std::uint32_t id, const void* key,
                            std::uint32_t length, Make make)
    {
        Kept& kept = KeptFor(id);
        if (!Holds(kept, Common::Variant::kTypeRecord, key, length)) {
            Common::Variant::Property nested;
            const std::uint32_t created = nested.Create();
            if (!(created & 1))
                return created;
            const std::uint32_t filled = make(nested);
            if (!(filled & 1))
                return filled;
            Common::Variant::PropertyValue cell;
            const std::uint32_t made = cell.SetProperty(nested);
            if (!(made & 1))
                return made;
            Keep(kept, Common::Variant::kTypeRecord, key, length, std::move(cell));
        }
        return record.SetValue(id, kept.cell);
    }

    // Lets go of the kept cells; the records keep theirs.
    void Clear() { kept_.clear(); }

private:
    struct Kept {
        std::uint32_t id = 0;
        std::uint32_t type = 0;
        std::vector<std::uint8_t> bytes;
        Common::Variant::PropertyValue cell;
    };

    Kept& KeptFor(std::uint32_t id)
    {
        for (Kept& candidate : kept_) {
            if (candidate.id == id)
                return candidate;
        }
        kept_.emplace_back();
        kept_.back().id = id;
        return kept_.back();
    }

    static bool Holds(const Kept& kept, std::uint32_t type, const void* bytes, std::uint32_t length)
    {
        return !kept.cell.IsEmpty() && kept.type == type && kept.bytes.size() == length &&
               (length == 0 || std::memcmp(kept.bytes.data(), bytes, length) == 0);
    }

    static void Keep(Kept& kept, std::uint32_t type, const void* bytes, std::uint32_t length,
                     Common::Variant::PropertyValue&& cell)
    {
        kept.type = type;
        const auto* first = static_cast<const std::uint8_t*>(bytes);
        kept.bytes.assign(first, first + length);
        kept.cell = std::move(cell);
    }

    std::uint32_t Set(Common::Variant::Property& record, std::uint32_t id, std::uint32_t type, const void* bytes,
                      std::uint32_t length)
    {
        Kept& kept = KeptFor(id);
        if (!Holds(kept, type, bytes, length)) {
            Common::Variant::PropertyValue cell;
            const std::uint32_t made = cell.Assign(length, type, bytes);
            if (!(made & 1))
                return made;
            Keep(kept, type, bytes, length, std::move(cell));
        }
        return record.SetValue(id, kept.cell);
    }

    std::vector<Kept> kept_;
};

}  // namespace Plugins::Formats
