#pragma once

// The information dialogs of the open archive and of one of its entries:
// names, dates, sizes, ratio, encryption and format features, with Set
// Password and the comment editor. Neither changes the archive: the answers
// stay in public members for the main-window controller.

#include "common/ArchiveInfo.h"
#include "common/FileInfo.h"
#include "common/FormatInfo.h"
#include "ui/toolkit/BaseDialog.h"
#include "ui/toolkit/EditControls.h"
#include "ui/toolkit/LabelControls.h"
#include "ui/toolkit/LinkStatic.h"

#include <cstdint>
#include <ctime>
#include <string>

namespace srnd {
class WorkSpace;
}

// What the dialogs read of the open archive through the archive manager:
// its path, the work space's format and archive records and its code page.
struct ArchiveFacts {
    std::wstring path;
    Common::Helper::FormatInfo format;
    Common::Helper::ArchiveInfo archive;
    std::uint32_t codePage = 0;

    static ArchiveFacts FromWorkSpace(const srnd::WorkSpace& space, const std::wstring& archivePath);
    // The archive manager's current work space and path; empty records
    // when there is none.
    static ArchiveFacts Current();

    std::uint32_t Capabilities() const { return format.GetCapabilities(); }
    bool IsSolid() const;
    bool IsSpanned() const;
    // Archive properties 28 and 39: states the format forbids changing.
    bool IsLocked() const;
    // The code page a comment is measured in: UTF-8 when the format stores
    // comments so, else the archive's without its top bit.
    int CommentCodePage() const;
};

// "%Y-%m-%d %p %I:%M:%S": year-month-day, AM/PM, 12-hour clock.
extern const wchar_t ArchivePropertyDateFormat[];

// The name of an entry's crypt type; empty for types without a name here.
std::wstring PropertyCryptTypeName(std::int32_t cryptType);

// The FILETIME's fields, not shifted, read as a local date and time; 0 for
// a year before 1900. A failed conversion stores 0 and answers EINVAL.
errno_t FileTimeToTime64(const FILETIME& fileTime, __time64_t* out);

// "1.40 MB (1,468,006 Bytes)".
std::wstring FormatPropertySize(std::uint64_t size);

class PropertyArchiveDlg : public BaseDialog {
public:
    PropertyArchiveDlg(CWnd* owner, Common::Helper::ArchiveInfo info);

    Common::Helper::ArchiveInfo archiveInfo;
    // The open archive's state; filled from the current work space.
    ArchiveFacts facts;

    CString comment;
    CString password;
    int encryptionIndex = -1;
    int passwordScope = -1;

protected:
    void DoDataExchange(CDataExchange* dx) override;
    void InitControls() override;
    void SetupAnchors() override;

    afx_msg void OnSetPassword();
    afx_msg void OnEditComment();
    afx_msg void OnNameClicked();

    MektoLinkStatic m_nameLink {TRUE, TRUE};
    MektoCommentEdit m_commentEdit;
    TitleGroup m_titles[3];
    BevelLine m_bevel;
    CString m_fileName;
    CString m_location;
    CString m_fileSize;
    CString m_created;
    CString m_modified;
    CString m_format;
    CString m_fileCount;
    CString m_originalSize;
    CString m_archiveSize;
    CString m_ratio;
    CString m_password;
    CString m_others;

    DECLARE_MESSAGE_MAP()
};

class PropertyDlg : public BaseDialog {
public:
    explicit PropertyDlg(Common::Helper::FileInfo info);

    Common::Helper::FileInfo fileInfo;
    ArchiveFacts facts;

    CString comment;
    CString password;
    int encryptionIndex = -1;
    int passwordScope = -1;

protected:
    void DoDataExchange(CDataExchange* dx) override;
    void InitControls() override;
    void SetupAnchors() override;
    void OnApply(BOOL* keepOpen) override;

    afx_msg void OnSetPassword();
    afx_msg void OnChangeComment();

    MektoCommentEdit m_commentEdit;
    TitleGroup m_titles[3];
    BevelLine m_bevel;
    CString m_fileName;
    CString m_fileType;
    CString m_location;
    CString m_modified;
    CString m_method;
    CString m_crc;
    CString m_originalSize;
    CString m_archiveSize;
    CString m_ratio;
    CString m_password;

    DECLARE_MESSAGE_MAP()
};
