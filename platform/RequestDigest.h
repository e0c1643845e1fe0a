#pragma once
// The request digest of the whole suite. A program that hands a request to an
// elevated instance (the shell extension to Kestrix or Mekto, Kestrix to
// itself) writes the request into a registry section below the user's key,
// which any process of the user's own rights may change, and passes the
// section's digest on the command line, which no such process can change. The
// elevated program reads the section once, compares the digest of what it
// read with the one it was given and acts only on a section that matches.
//
// The digest is SHA-256, through the system's own hash provider, over one
// canonical form of the section:
//   the section name as a text,
//   the number of values as a 32-bit little-endian number,
//   then every value, sorted by name (UTF-16 code units; type and data break
//   ties): its name as a text, its registry type as a 32-bit little-endian
//   number and its data as bytes,
// where a text is its UTF-16LE code units and bytes are the data exactly as
// stored, each preceded by its byte count as a 32-bit little-endian number.
// So the order in which the registry lists the values does not count, while
// every name, type and byte does, and no two different sections give the same
// bytes. It is rendered as 64 lower-case hexadecimal digits.

#include <windows.h>

#include <optional>
#include <string>
#include <vector>

namespace Base {

// One value of a request section as it is stored.
struct RequestValue
{
    std::wstring name;
    DWORD type = REG_NONE;
    std::vector<BYTE> data;

    bool operator==(const RequestValue&) const = default;
};

// A REG_SZ value stored without a terminating NUL, as every writer of the
// suite stores its texts.
RequestValue RequestText(const std::wstring& name, const std::wstring& text);
RequestValue RequestDword(const std::wstring& name, DWORD value);
// Each text followed by a NUL, and one more NUL at the end.
RequestValue RequestMultiString(const std::wstring& name, const std::vector<std::wstring>& texts);

// The digest of a section; empty when the system cannot hash.
std::wstring ComputeRequestDigest(const std::wstring& sectionName, std::vector<RequestValue> values);

// Stores the value byte for byte in an open section (opened with
// KEY_SET_VALUE). RegSetValueExW adds the terminator a text seemingly forgot
// when the character after its counted data is a null, so texts are handed
// over from a copy that goes on with a character that is not.
LSTATUS WriteRequestValue(HKEY section, const RequestValue& value);

// Every value of an open section (opened with KEY_QUERY_VALUE), in the order
// the registry lists them. A reader that checks the digest acts on these
// values only and never reads the section again, so nothing changed after
// the check can reach it. ERROR_SUCCESS or the registry's error.
DWORD ReadRequestValues(HKEY section, std::vector<RequestValue>& values);

// True when the digest of what was read equals the one the command line gave.
bool RequestDigestMatches(const std::wstring& expected, const std::wstring& sectionName,
                          const std::vector<RequestValue>& values);

// True when this process runs with rights raised above the user's ordinary
// ones while User Account Control keeps the two apart: then a request named
// on its command line must carry a digest. With User Account Control off
// every process of the user has the same rights, and Wine's processes all run
// so.
bool IsElevatedStart();
// Tests stand in for the token: true or false, or no value for the system's
// answer again.
void SetElevatedStartForTesting(std::optional<bool> elevated);

} // namespace Base
