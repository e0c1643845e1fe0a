// The prompt dialogs' templates and texts exist in English and Korean: the
// same controls in both languages, and every text the dialogs and their
// callers show in both string tables.

#include "platform/ResourceText.h"
#include "platform/tests/DialogTemplates.h"
#include "resources/DialogIds.h"
#include "resources/StringIds.h"

#include <gtest/gtest.h>

#include <windows.h>

namespace {

const LANGID kEnglish = MAKELANGID(LANG_ENGLISH, SUBLANG_ENGLISH_US);
const LANGID kKorean = MAKELANGID(LANG_KOREAN, SUBLANG_KOREAN);

TEST(DialogTemplates, EveryTemplateHasTheSameControlsInEnglishAndKorean)
{
    for (const UINT id : {IDD_CREATE_PASSWORD, IDD_SET_PASSWORD, IDD_QUERY_PASSWORD, IDD_REPLACE, IDD_CANCEL_MSGBOX,
                          IDD_FOUR_WAY_MSGBOX, IDD_CONFIRM, IDD_EXECUTE_NOTIFY, IDD_FIND_ARCHIVE, IDD_VERSION_UPDATE,
                          IDD_USER_SELECTION_PROGRAM, IDD_SUSPICION_WARNING, IDD_FORMAT_WARNING}) {
        SCOPED_TRACE(id);
        const std::vector<DWORD> english = MektoTest::ControlIds(id, kEnglish);
        ASSERT_FALSE(english.empty());
        EXPECT_EQ(english, MektoTest::ControlIds(id, kKorean));
    }
    for (const UINT picture : {IDB_BROWSE_BUTTON, IDB_SAFE_FOLDER})
        EXPECT_NE(nullptr, ::FindResourceW(::GetModuleHandleW(nullptr), MAKEINTRESOURCEW(picture), RT_BITMAP));
}

TEST(DialogTemplates, EveryTextIsInBothStringTables)
{
    const UINT ids[] = {IDS_APP_TITLE, IDS_CRYPT_NONE, IDS_CRYPT_ZIP, IDS_CRYPT_AES128, IDS_CRYPT_AES256,
        IDS_CRYPT_LEA128, IDS_CRYPT_LEA256, IDS_FILTER_ALL_FILES, IDS_PASSWORD_HELP_PAGE, IDS_NOTE_AES, IDS_NOTE_LEA,
        IDS_PASSWORD_TOO_LONG, IDS_PASSWORD_EMPTY, IDS_PASSWORD_MISMATCH, IDS_PASSWORD_NOT_ENGLISH,
        IDS_PASSWORD_INCORRECT, IDS_PASSWORD_QUERY_EMPTY, IDS_FILE_TO_BE_COMPRESSED, IDS_OVERWRITE_ALWAYS,
        IDS_OVERWRITE_WHEN_NEWER, IDS_OVERWRITE_WHEN_OLDER, IDS_RENAME_TO, IDS_ASK_CHANGE, IDS_ASK_LONG_ARCHIVE_NAME,
        IDS_ASK_OVERWRITE_FILE, IDS_ASK_MERGE_FOLDERS, IDS_CONFIRM_DELETE_TEMP_FILES, IDS_MAIL_CLIENT_OPENED,
        IDS_VERSION_DETAILS_PAGE, IDS_VERSION_UPDATE_PAGE, IDS_NO_TEMP_PROGRAM, IDS_SUSPICION_DOUBLE_EXTENSION,
        IDS_SUSPICION_ABNORMAL_PATTERN, IDS_SUSPICION_CONTAINS};
    for (const LANGID language : {kEnglish, kKorean}) {
        Base::SetResourceLanguage(language);
        for (const UINT id : ids)
            EXPECT_FALSE(Base::LoadResourceText(id).empty()) << "string " << id << ", language " << language;
    }
    // The pages are placeholders: nothing reaches a real site.
    for (const UINT id : {IDS_PASSWORD_HELP_PAGE, IDS_VERSION_DETAILS_PAGE, IDS_VERSION_UPDATE_PAGE})
        EXPECT_NE(std::wstring::npos, Base::LoadResourceText(id).find(L".invalid/")) << id;
    Base::SetResourceLanguage(kKorean);
    EXPECT_NE(Base::LoadResourceText(IDS_PASSWORD_EMPTY), L"You must enter a password.");
    Base::SetResourceLanguage(0);
}

} // namespace
