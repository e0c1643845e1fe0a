/*
 * Cuts PNG strips into per-command icons and draws them at any size. A strip is found in the
 * resources or given in memory, decoded through WIC into premultiplied 32-bit pixels, and sliced
 * into square or oblong cells that match the command array by position. Each icon owns a normal
 * and a disabled bitmap and is stored under its command and width. Lookups choose among the stored
 * widths, and Draw scales the chosen icon with alpha blending.
 */
#include "compat/ribbon/XtpImageManager.h"

#include <objbase.h>
#include <wincodec.h>

#include <algorithm>
#include <climits>

namespace {

// Holds a COM interface pointer and releases it.
template <typename T>
class ComRef {
public:
    ComRef() = default;
    ~ComRef()
    {
        if (m_p)
            m_p->Release();
    }
    ComRef(const ComRef&) = delete;
    ComRef& operator=(const ComRef&) = delete;
    // Gives COM calls the address to write a new reference to. It does not release a pointer
    // already held, so each ComRef is filled once.
    T** operator&() { return &m_p; }
    T* operator->() const { return m_p; }
    T* get() const { return m_p; }

private:
    T* m_p = nullptr;
};

// COM for the codecs on a thread that may not have set it up itself.
class ComScope {
public:
    ComScope() : m_result(::CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED)) {}
    ~ComScope()
    {
        // Only a successful initialisation is balanced, which includes S_FALSE for a thread
        // already set up. If the thread uses another threading model the call fails, and COM must
        // be left alone.
        if (SUCCEEDED(m_result))
            ::CoUninitialize();
    }
    ComScope(const ComScope&) = delete;
    ComScope& operator=(const ComScope&) = delete;

private:
    HRESULT m_result;
};

// The caller owns the returned bitmap; the bits belong to it and vanish with it. On failure both
// are null.
HBITMAP CreateDib(int width, int height, BYTE** bits)
{
    BITMAPINFO info {};
    info.bmiHeader.biSize = sizeof(info.bmiHeader);
    info.bmiHeader.biWidth = width;
    info.bmiHeader.biHeight = -height;  // top-down
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    void* data = nullptr;
    HBITMAP bitmap = ::CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &data, nullptr, 0);
    *bits = static_cast<BYTE*>(data);
    return bitmap;
}

// Copies one square of the strip into a DIB of its own; the greyed copy
// keeps the shape at half its opacity.
HBITMAP CutIcon(const std::vector<BYTE>& strip, int stripWidth, int left, CSize size, bool grey)
{
    BYTE* bits = nullptr;
    HBITMAP bitmap = CreateDib(size.cx, size.cy, &bits);
    if (!bitmap)
        return nullptr;
    for (int y = 0; y < size.cy; ++y) {
        const BYTE* source = strip.data() + (static_cast<size_t>(y) * stripWidth + left) * 4;
        BYTE* target = bits + static_cast<size_t>(y) * size.cx * 4;
        for (int x = 0; x < size.cx; ++x, source += 4, target += 4) {
            if (!grey) {
                std::copy(source, source + 4, target);
                continue;
            }
            // The bytes are blue, green, red and alpha, and the weights add up to 256, so the
            // shift brings luma back to 0..255. Opaque white has luma 255 and alpha 127, giving
            // min(510 / 4, 127) = 127; opaque black gives 255 / 4 = 63, a mid grey at the same
            // alpha.
            const int luma = (source[0] * 29 + source[1] * 150 + source[2] * 77) >> 8;
            const BYTE alpha = static_cast<BYTE>(source[3] / 2);
            // Premultiplied: a lightened grey that never exceeds its alpha.
            const BYTE value = static_cast<BYTE>(std::min<int>((luma + source[3]) / 4, alpha));
            target[0] = target[1] = target[2] = value;
            target[3] = alpha;
        }
    }
    return bitmap;
}

bool FindPng(UINT resourceId, const void** data, DWORD* bytes)
{
    // The resource module is searched before the program itself, and within each module "PNG"
    // before raw data. The returned pointer needs no freeing and lasts as long as the module stays
    // loaded.
    const HINSTANCE modules[] = { AfxGetResourceHandle(), AfxGetInstanceHandle() };
    const wchar_t* types[] = { L"PNG", MAKEINTRESOURCEW(10) /* RT_RCDATA */ };
    for (HINSTANCE module : modules) {
        for (const wchar_t* type : types) {
            HRSRC found = ::FindResourceW(module, MAKEINTRESOURCEW(resourceId), type);
            if (!found)
                continue;
            HGLOBAL loaded = ::LoadResource(module, found);
            *data = loaded ? ::LockResource(loaded) : nullptr;
            *bytes = ::SizeofResource(module, found);
            if (*data && *bytes)
                return true;
        }
    }
    return false;
}

} // namespace

BOOL XTPDecodePng(const void* data, size_t bytes, std::vector<BYTE>& pixels, int& width, int& height)
{
    // Cleared up front so that every failure leaves an empty result with zero dimensions.
    width = height = 0;
    pixels.clear();
    if (!data || bytes == 0 || bytes > UINT_MAX)
        return FALSE;
    // Must stay declared before the COM pointers: destruction runs in reverse, so they are all
    // released before COM is shut down.
    ComScope com;
    ComRef<IWICImagingFactory> factory;
    if (FAILED(::CoCreateInstance(CLSID_WICImagingFactory, nullptr, CLSCTX_INPROC_SERVER, IID_IWICImagingFactory,
            reinterpret_cast<void**>(&factory))))
        return FALSE;
    // The stream reads the caller's memory without copying it, so the data must stay valid until
    // decoding ends, which is before this function returns.
    ComRef<IWICStream> stream;
    if (FAILED(factory->CreateStream(&stream))
        || FAILED(stream->InitializeFromMemory(static_cast<BYTE*>(const_cast<void*>(data)), static_cast<DWORD>(bytes))))
        return FALSE;
    ComRef<IWICBitmapDecoder> decoder;
    if (FAILED(factory->CreateDecoderFromStream(stream.get(), nullptr, WICDecodeMetadataCacheOnDemand, &decoder)))
        return FALSE;
    ComRef<IWICBitmapFrameDecode> frame;
    if (FAILED(decoder->GetFrame(0, &frame)))
        return FALSE;
    // Premultiplied BGRA is what AlphaBlend expects, and CutIcon relies on the same layout.
    ComRef<IWICFormatConverter> converter;
    if (FAILED(factory->CreateFormatConverter(&converter))
        || FAILED(converter->Initialize(frame.get(), GUID_WICPixelFormat32bppPBGRA, WICBitmapDitherTypeNone, nullptr,
            0.0, WICBitmapPaletteTypeCustom)))
        return FALSE;
    UINT w = 0;
    UINT h = 0;
    // Command strips are small; anything huge is not one.
    if (FAILED(converter->GetSize(&w, &h)) || w == 0 || h == 0 || w > 16384 || h > 16384)
        return FALSE;
    // The size limit also keeps the arithmetic in range: 16384 * 16384 * 4 is 2^30 bytes, which
    // fits the UINT that CopyPixels takes.
    pixels.resize(static_cast<size_t>(w) * h * 4);
    if (FAILED(converter->CopyPixels(nullptr, w * 4, static_cast<UINT>(pixels.size()), pixels.data()))) {
        pixels.clear();
        return FALSE;
    }
    width = static_cast<int>(w);
    height = static_cast<int>(h);
    return TRUE;
}

// Takes ownership of both bitmaps, and the destructor deletes them. Either may be null: without a
// disabled one Draw uses the normal one, and without both it draws nothing.
CXTPImageManagerIcon::CXTPImageManagerIcon(UINT id, HBITMAP normal, HBITMAP disabled, CSize size)
    : m_nID(id), m_normal(normal), m_disabled(disabled), m_size(size)
{
}

CXTPImageManagerIcon::~CXTPImageManagerIcon()
{
    if (m_normal)
        ::DeleteObject(m_normal);
    if (m_disabled)
        ::DeleteObject(m_disabled);
}

void CXTPImageManagerIcon::Draw(HDC dc, CPoint point, CSize size, BOOL disabled) const
{
    HBITMAP bitmap = disabled && m_disabled ? m_disabled : m_normal;
    if (!bitmap)
        return;
    HDC source = ::CreateCompatibleDC(dc);
    HGDIOBJ old = ::SelectObject(source, bitmap);
    // Full constant alpha leaves the blending to each pixel's own premultiplied alpha.
    const BLENDFUNCTION blend { AC_SRC_OVER, 0, 255, AC_SRC_ALPHA };
    const int oldMode = ::SetStretchBltMode(dc, HALFTONE);
    ::GdiAlphaBlend(dc, point.x, point.y, size.cx, size.cy, source, 0, 0, m_size.cx, m_size.cy, blend);
    ::SetStretchBltMode(dc, oldMode);
    ::SelectObject(source, old);
    ::DeleteDC(source);
}

void CXTPImageManagerIcon::SetDisabledBitmap(HBITMAP bitmap)
{
    // Null keeps the present disabled look; any other bitmap becomes owned by the icon and
    // replaces the old one.
    if (!bitmap)
        return;
    if (m_disabled)
        ::DeleteObject(m_disabled);
    m_disabled = bitmap;
}

// The caller must delete the returned bitmap. CLR_NONE starts from fully transparent pixels; any
// other colour gives an opaque ground, so RGB(10, 20, 30) is stored as 30, 20, 10, 255 before the
// icon is blended over it.
HBITMAP CXTPImageManagerIcon::CreateScaledBitmap(CSize size, BOOL disabled, COLORREF background) const
{
    BYTE* bits = nullptr;
    HBITMAP bitmap = CreateDib(size.cx, size.cy, &bits);
    if (!bitmap)
        return nullptr;
    const BYTE ground[4] = { GetBValue(background), GetGValue(background), GetRValue(background), 255 };
    for (size_t pixel = 0; pixel < static_cast<size_t>(size.cx) * size.cy; ++pixel) {
        if (background == CLR_NONE)
            std::fill(bits + pixel * 4, bits + pixel * 4 + 4, BYTE(0));
        else
            std::copy(ground, ground + 4, bits + pixel * 4);
    }
    HDC target = ::CreateCompatibleDC(nullptr);
    HGDIOBJ old = ::SelectObject(target, bitmap);
    Draw(target, CPoint(0, 0), size, disabled);
    ::SelectObject(target, old);
    ::DeleteDC(target);
    return bitmap;
}

CXTPImageManager::~CXTPImageManager() = default;

BOOL CXTPImageManager::SetIcons(UINT resourceId, const UINT* commands, int count, CSize iconSize,
    XTPImageState state)
{
    const void* data = nullptr;
    DWORD bytes = 0;
    if (!FindPng(resourceId, &data, &bytes))
        return FALSE;
    return SetIconsFromPng(data, bytes, commands, count, iconSize, state);
}

BOOL CXTPImageManager::SetIconsFromPng(const void* data, size_t bytes, const UINT* commands, int count,
    CSize iconSize, XTPImageState state)
{
    if (!commands || count <= 0 || iconSize.cx <= 0 || iconSize.cy <= 0)
        return FALSE;
    std::vector<BYTE> pixels;
    int width = 0;
    int height = 0;
    // A taller strip is accepted, but only its top iconSize.cy rows are used.
    if (!XTPDecodePng(data, bytes, pixels, width, height) || height < iconSize.cy)
        return FALSE;
    // Commands beyond the strip's end get no icon: a strip 64 pixels wide with 16-pixel cells
    // serves four commands even if six are listed. A zero command skips its cell without shifting
    // the later ones.
    const int available = std::min<int>(count, width / iconSize.cx);
    for (int index = 0; index < available; ++index) {
        const UINT command = commands[index];
        if (command == 0)
            continue;
        const int left = index * iconSize.cx;
        // Looking up the slot creates it, so a disabled strip without a normal icon leaves an
        // empty entry; the readers below therefore check for null.
        std::unique_ptr<CXTPImageManagerIcon>& icon = m_icons[command][iconSize.cx];
        if (state == xtpImageDisabled) {
            // Only over a normal icon of the same size.
            if (icon)
                icon->SetDisabledBitmap(CutIcon(pixels, width, left, iconSize, false));
            continue;
        }
        if (state != xtpImageNormal)
            continue;  // hot, checked and pressed looks are drawn, not taken from images
        // Replaces the whole icon, including a disabled image set earlier, so the normal strip
        // must be loaded before the disabled one. Pointers obtained from GetImage for this command
        // and width become invalid.
        icon = std::make_unique<CXTPImageManagerIcon>(command, CutIcon(pixels, width, left, iconSize, false),
            CutIcon(pixels, width, left, iconSize, true), iconSize);
    }
    return available > 0;
}

CXTPImageManagerIcon* CXTPImageManager::GetImage(UINT command, int width) const
{
    const auto found = m_icons.find(command);
    if (found == m_icons.end())
        return nullptr;
    CXTPImageManagerIcon* best = nullptr;
    CXTPImageManagerIcon* widest = nullptr;
    // Counts on widths arriving in ascending order: the first one large enough wins, and the last
    // one seen is the widest. With 16 and 32 stored, a request for 20 gives 32, and so does 48 or
    // 0. The manager keeps ownership of the result.
    for (const auto& [size, icon] : found->second) {
        if (!icon)
            continue;
        widest = icon.get();
        if (!best && width > 0 && size >= width)
            best = icon.get();
    }
    return best ? best : widest;
}

// An unknown command gives an empty list.
std::vector<int> CXTPImageManager::GetIconWidths(UINT command) const
{
    std::vector<int> widths;
    if (const auto found = m_icons.find(command); found != m_icons.end()) {
        for (const auto& [size, icon] : found->second) {
            if (icon)
                widths.push_back(size);
        }
    }
    return widths;
}
