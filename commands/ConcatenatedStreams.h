#pragma once
// The pieces of a numbered split set ("x.zip.001", "x.zip.002" ...) read as
// one continuous item. The pieces are items 0, 1, 2 ... of a callback (the
// archive device), opened in order until one is missing; a handle here is a
// slot of this object's table, each slot one joined item.

#include "common/DeviceItemInfo.h"
#include "platform/ResultWords.h"

#include <cstdint>
#include <memory>
#include <vector>

class ConcatenatedStreams {
public:
    // What the joined item needs of the pieces' device, in slot order.
    class StreamCallback {
    public:
        virtual Base::ResultWord OpenItem(std::uint32_t item, std::uint32_t mode, std::uint32_t* handle) = 0;
        virtual Base::ResultWord CloseItem(std::uint32_t handle) = 0;
        virtual Base::ResultWord ReadItem(std::uint32_t handle, void* buffer, std::uint32_t count,
                                          std::uint32_t* done) = 0;
        virtual Base::ResultWord SeekItem(std::uint32_t handle, std::uint64_t distance, std::uint32_t origin,
                                          std::uint64_t* position) = 0;
        virtual Base::ResultWord GetItemInfoOf(std::uint32_t handle, Common::DeviceItemInfo* info) = 0;
        virtual Base::ResultWord GetItemSize(std::uint32_t handle, std::uint64_t* size) = 0;

    protected:
        ~StreamCallback() = default;
    };

    explicit ConcatenatedStreams(StreamCallback* callback) : callback_(callback) {}
    ConcatenatedStreams(const ConcatenatedStreams&) = delete;
    ConcatenatedStreams& operator=(const ConcatenatedStreams&) = delete;
    // Closes every joined item still open.
    virtual ~ConcatenatedStreams();

    // Opens the pieces; 1 and the slot, 0 when not even the first piece
    // opens, 512 without an out handle.
    Base::ResultWord Open(std::uint32_t* handle);
    // 0x1000C00 and no count when the read starts at the end; a read that
    // crosses the end gives what it got and 1.
    Base::ResultWord Read(std::uint32_t handle, void* buffer, std::uint32_t count, std::uint32_t* done);
    // Origins 0 from the start, 1 from the position, 2 backward from the end;
    // the target is kept within 0 and the total size.
    Base::ResultWord Seek(std::uint32_t handle, std::uint64_t distance, std::uint32_t origin,
                          std::uint64_t* position);
    Base::ResultWord GetSize(std::uint32_t handle, std::uint64_t* size);
    // The first piece's facts, with the total size.
    Base::ResultWord GetItemInfo(std::uint32_t handle, Common::DeviceItemInfo* info);
    // Closes the pieces and frees the slot; nothing for a bad or free slot.
    void Close(std::uint32_t handle);

    // The pieces of a joined item (for tests and the mail command's view).
    std::uint32_t GetPieceCount(std::uint32_t handle) const;
    // The piece that holds the position of a joined item (0 for a bad or
    // free slot), and the size of piece n of it (0 when there is none).
    std::uint32_t GetCurrentPiece(std::uint32_t handle) const;
    std::uint64_t GetPieceSize(std::uint32_t handle, std::uint32_t piece) const;

private:
    struct Piece {
        std::uint32_t handle;
        std::uint64_t end;  // the size of this piece and all before it
    };
    struct Joined {
        std::vector<Piece> pieces;
        std::uint64_t position = 0;
        std::uint64_t total = 0;
        std::uint32_t current = 0;
    };

    // The record of a slot; `answer` gets the word for a bad handle (512) or
    // a free slot (`freeSlot`).
    Joined* Find(std::uint32_t handle, Base::ResultWord freeSlot, Base::ResultWord& answer) const;
    // The same for an open record with pieces: 0 for a free slot, 0x1000000
    // for a record without pieces.
    Joined* FindWithPieces(std::uint32_t handle, Base::ResultWord& answer) const;

    std::vector<std::unique_ptr<Joined>> joined_;
    StreamCallback* callback_;
};
