/*
 * Presents the numbered pieces as one continuous run of bytes. Opening builds a record whose piece
 * ends are running totals, and reads and seeks turn a position in the whole into a piece and an
 * offset within it by comparing against those ends. The position and the current piece are shared
 * state: reading trusts that the current piece's device position already matches, so every change
 * of piece also seeks the device. Lookups go through two helpers that choose the error word for a
 * bad or free slot. The callback is used until destruction, so it must outlive this object.
 */
#include "commands/ConcatenatedStreams.h"

#include "common/Device.h"

#include <algorithm>

using Base::ResultWord;
namespace Result = Base::Result;

ConcatenatedStreams::~ConcatenatedStreams()
{
    // Slots already closed are null and Close passes over them, so the whole table can be walked.
    for (std::uint32_t slot = 0; slot < joined_.size(); ++slot)
        Close(slot);
}

ConcatenatedStreams::Joined* ConcatenatedStreams::Find(std::uint32_t handle, ResultWord freeSlot,
                                                       ResultWord& answer) const
{
    // On success the answer is left untouched; callers read it only when the returned pointer is
    // null.
    if (handle >= joined_.size()) {
        answer = Result::BadArgument;
        return nullptr;
    }
    if (!joined_[handle]) {
        answer = freeSlot;
        return nullptr;
    }
    return joined_[handle].get();
}

ConcatenatedStreams::Joined* ConcatenatedStreams::FindWithPieces(std::uint32_t handle, ResultWord& answer) const
{
    Joined* record = Find(handle, 0, answer);
    if (record && record->pieces.empty()) {
        answer = Result::NoOpenFile;
        return nullptr;
    }
    return record;
}

ResultWord ConcatenatedStreams::Open(std::uint32_t* handle)
{
    if (!handle)
        return Result::BadArgument;
    // The lowest free slot is reused before the table grows, so a closed handle's number can come
    // back for a different item.
    std::uint32_t slot = 0;
    while (slot < joined_.size() && joined_[slot])
        ++slot;
    if (slot == joined_.size())
        joined_.emplace_back();
    joined_[slot] = std::make_unique<Joined>();
    // The record lives on the heap, so this reference and the other handles stay valid when the
    // table grows.
    Joined& record = *joined_[slot];

    // The piece count doubles as the next item number, so a gap ends the set: with items 0, 1 and
    // 3 present, only 0 and 1 are joined.
    for (;;) {
        const std::uint32_t piece = static_cast<std::uint32_t>(record.pieces.size());
        std::uint32_t pieceHandle = 0;
        if (!Base::IsSuccess(callback_->OpenItem(piece, Common::DeviceOpenRead, &pieceHandle)))
            break;
        std::uint64_t size = 0;
        if (!Base::IsSuccess(callback_->GetItemSize(pieceHandle, &size))) {
            // Nothing will read a piece whose size is unknown.
            callback_->CloseItem(pieceHandle);
            break;
        }
        // Ends are cumulative: pieces of 100 and 50 bytes get the ends 100 and 150, and the last
        // end equals the total.
        record.total += size;
        record.pieces.push_back({pieceHandle, record.total});
    }
    // The slot is freed again and the caller's handle stays unwritten.
    if (record.pieces.empty()) {
        joined_[slot].reset();
        return 0;
    }
    *handle = slot;
    return Result::Success;
}

ResultWord ConcatenatedStreams::Read(std::uint32_t handle, void* buffer, std::uint32_t count, std::uint32_t* done)
{
    if (!buffer)
        return Result::BadArgument;
    ResultWord answer = 0;
    Joined* record = Find(handle, Result::NoOpenFile, answer);
    if (!record)
        return answer;

    // This word survives only if no piece is read or sought, as when the position is already at
    // the total.
    ResultWord result = Result::EndOfData;
    auto* at = static_cast<unsigned char*>(buffer);
    std::uint32_t remaining = count;
    while (remaining > 0 && record->current < record->pieces.size()) {
        // With ends 100 and 150, reading 30 bytes at position 90 takes 10 from piece 0, moves to
        // piece 1, and takes 20 there.
        const Piece& piece = record->pieces[record->current];
        const std::uint64_t left = piece.end > record->position ? piece.end - record->position : 0;
        if (left > 0) {
            const std::uint32_t asked = static_cast<std::uint32_t>(std::min<std::uint64_t>(left, remaining));
            std::uint32_t got = 0;
            result = callback_->ReadItem(piece.handle, at, asked, &got);
            if (!Base::IsSuccess(result))
                break;
            // A count above what was asked would push the position past the piece and make the
            // remaining count wrap around.
            got = std::min(got, asked);
            record->position += got;
            at += got;
            remaining -= got;
            // A short piece read ends the call with what has arrived rather than going on to the
            // next piece, which would leave a hole in the data.
            if (got < asked)
                break;
        } else {
            // The index stays on the last piece at the end, so it is valid for later calls.
            if (record->current + 1 >= record->pieces.size())
                break;
            // The next piece may have been left anywhere by an earlier read or seek, so it is
            // rewound before use. An empty piece is passed the same way, since nothing is left in
            // it.
            ++record->current;
            const ResultWord sought =
                callback_->SeekItem(record->pieces[record->current].handle, 0, Common::DeviceSeekBegin, nullptr);
            if (!Base::IsSuccess(sought)) {
                result = sought;
                break;
            }
        }
    }
    if (Base::IsSuccess(result) && done)
        *done = count - remaining;
    return result;
}

ResultWord ConcatenatedStreams::Seek(std::uint32_t handle, std::uint64_t distance, std::uint32_t origin,
                                     std::uint64_t* position)
{
    ResultWord answer = 0;
    Joined* record = FindWithPieces(handle, answer);
    if (!record)
        return answer;

    std::uint64_t target = record->position;
    switch (origin) {
    case Common::DeviceSeekBegin:
        target = std::min(distance, record->total);
        break;
    case Common::DeviceSeekCurrent:
        target = std::min(record->position + distance, record->total);
        break;
    case Common::DeviceSeekEnd:
        target = distance <= record->total ? record->total - distance : 0;
        break;
    // An unknown origin keeps the target at the present position, so the call merely reports it.
    default:
        break;
    }

    std::uint32_t current = record->current;
    if (target != record->position) {
        // The first piece ending beyond the target holds it. With ends 100 and 150, target 100
        // gives piece 1 at offset 0; target 150 matches none and keeps the last piece, at offset
        // 50.
        current = static_cast<std::uint32_t>(record->pieces.size() - 1);
        for (std::uint32_t i = 0; i < record->pieces.size(); ++i) {
            if (record->pieces[i].end > target) {
                current = i;
                break;
            }
        }
        const std::uint64_t pieceStart = current == 0 ? 0 : record->pieces[current - 1].end;
        const ResultWord sought =
            callback_->SeekItem(record->pieces[current].handle, target - pieceStart, Common::DeviceSeekBegin, nullptr);
        if (!Base::IsSuccess(sought))
            return sought;
    }
    // Stored only after the device seek succeeded, so a failed seek leaves the old position and
    // piece in place.
    record->position = target;
    record->current = current;
    if (position)
        *position = target;
    return Result::Success;
}

ResultWord ConcatenatedStreams::GetSize(std::uint32_t handle, std::uint64_t* size)
{
    if (!size)
        return Result::BadArgument;
    ResultWord answer = 0;
    Joined* record = FindWithPieces(handle, answer);
    if (!record)
        return answer;
    *size = record->total;
    return Result::Success;
}

ResultWord ConcatenatedStreams::GetItemInfo(std::uint32_t handle, Common::DeviceItemInfo* info)
{
    if (!info)
        return Result::BadArgument;
    ResultWord answer = 0;
    Joined* record = FindWithPieces(handle, answer);
    if (!record)
        return answer;
    const ResultWord result = callback_->GetItemInfoOf(record->pieces.front().handle, info);
    // The size is replaced only if the mask marks it as filled in; the other facts remain the
    // first piece's.
    if (Base::IsSuccess(result) && (info->mask & Common::DeviceInfoSize))
        info->size = record->total;
    return result;
}

void ConcatenatedStreams::Close(std::uint32_t handle)
{
    if (handle >= joined_.size() || !joined_[handle])
        return;
    for (const Piece& piece : joined_[handle]->pieces)
        callback_->CloseItem(piece.handle);
    // The slot is emptied but not erased, because erasing would shift the numbers of the handles
    // after it.
    joined_[handle].reset();
}

std::uint32_t ConcatenatedStreams::GetPieceCount(std::uint32_t handle) const
{
    if (handle >= joined_.size() || !joined_[handle])
        return 0;
    return static_cast<std::uint32_t>(joined_[handle]->pieces.size());
}

std::uint32_t ConcatenatedStreams::GetCurrentPiece(std::uint32_t handle) const
{
    if (handle >= joined_.size() || !joined_[handle])
        return 0;
    return joined_[handle]->current;
}

std::uint64_t ConcatenatedStreams::GetPieceSize(std::uint32_t handle, std::uint32_t piece) const
{
    if (handle >= joined_.size() || !joined_[handle] || piece >= joined_[handle]->pieces.size())
        return 0;
    const std::vector<Piece>& pieces = joined_[handle]->pieces;
    // The difference of neighbouring ends gives the size: for ends 100 and 150, piece 1 has 50
    // bytes.
    return pieces[piece].end - (piece == 0 ? 0 : pieces[piece - 1].end);
}
