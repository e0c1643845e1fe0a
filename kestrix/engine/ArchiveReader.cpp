/*
 * Gets the password for encrypted items from the extraction callback and keeps it in the caller's
 * string, so later items are decrypted without asking again.
 */
#include "kestrix/engine/ArchiveReader.h"

#include "crypto/CryptorPassword.h"

namespace NKestrix {

HRESULT AskPassword(const CDecodeContext& context, std::wstring& password)
{
    if (!password.empty())
        return S_OK;
    TComPtr<SevenZip::ICryptoGetTextPassword> prompt;
    if (FAILED(context.callback.QueryInterface(prompt)) || !prompt)
        return S_OK;
    BSTR answer = nullptr;
    const HRESULT asked = prompt->CryptoGetTextPassword(&answer);
    if (answer) {
        // SysStringLen gives the length, so a null character inside the answer does not cut it
        // short.
        password.assign(answer, ::SysStringLen(answer));
        Common::WipeSecret(answer, ::SysStringLen(answer) * sizeof(wchar_t));
        ::SysFreeString(answer);
    }
    if (asked == kCancelled || FAILED(asked) || password.empty()) {
        password.clear();
        return asked == kCancelled ? kCancelled : S_OK;
    }
    return S_OK;
}

void ForgetPassword(std::wstring& password)
{
    // clear() alone would leave the characters in the string's buffer, so they are overwritten
    // first.
    if (!password.empty())
        Common::WipeSecret(password.data(), password.size() * sizeof(wchar_t));
    password.clear();
}

} // namespace NKestrix
