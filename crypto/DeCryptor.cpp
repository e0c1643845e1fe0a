/*
 * Feeds a derived class's Init with byte forms of a UTF-16 password. InitWithPassword runs Init on
 * the first usable form and parks a differing UTF-8 form with the check value and header.
 * TryOtherPasswordForm later reruns Init from that parked state, then wipes it.
 */
#include "crypto/DeCryptor.h"

namespace Common {

DeCryptor::~DeCryptor()
{
    ForgetOtherForm();
}

Bool32 DeCryptor::VerifyTrailer(const std::uint8_t*, std::uint32_t)
{
    return 1;
}

void DeCryptor::SetType(std::uint32_t) {}

Base::ResultWord DeCryptor::Init(const char*, std::uint32_t, std::uint32_t, const std::uint8_t*, std::uint32_t,
                                 std::uint32_t)
{
    return Base::Result::NotHandled;
}

void DeCryptor::Unused() {}

Base::ResultWord DeCryptor::InitWithPassword(const wchar_t* password, std::uint32_t characters,
                                             std::uint32_t checkValue, const std::uint8_t* header,
                                             std::uint32_t headerLength, std::uint32_t flag)
{
    ForgetOtherForm();
    checkSource_ = flag;

    PasswordBytes first;
    const bool haveAnsi = MakeExactAnsiPassword(password, characters, first);
    const bool haveUtf8 = MakeUtf8Password(password, characters, otherForm_);
    if (!haveAnsi && !haveUtf8) {
        // Init is not run here, so state from an earlier password stays in place; this flag makes
        // PasswordUsable answer false.
        passwordRefused_ = true;
        ForgetOtherForm();
        return Base::Result::BadArgument;
    }
    passwordRefused_ = false;

    if (!haveAnsi) {
        first = otherForm_;
        ForgetOtherForm();
    } else if (haveUtf8 && !SamePasswordBytes(first, otherForm_)) {
        otherFormWaiting_ = true;
        checkValue_ = checkValue;
        // Copied because the retry runs after this call has returned.
        if (header)
            header_.assign(header, header + headerLength);
    } else {
        ForgetOtherForm();
    }

    const Base::ResultWord result = Init(first.text, first.length, checkValue, header, headerLength, flag);
    WipeSecret(&first, sizeof(first));
    return result;
}

bool DeCryptor::TryOtherPasswordForm()
{
    if (!otherFormWaiting_)
        return false;
    // Cleared first, so each password gets at most one retry.
    otherFormWaiting_ = false;
    Init(otherForm_.text, otherForm_.length, checkValue_, header_.empty() ? nullptr : header_.data(),
         std::uint32_t(header_.size()), checkSource_);
    ForgetOtherForm();
    return true;
}

void DeCryptor::ForgetOtherForm()
{
    otherFormWaiting_ = false;
    WipeSecret(&otherForm_, sizeof(otherForm_));
    header_.clear();
}

} // namespace Common
